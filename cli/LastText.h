// A text made from a key, kept while the key stays the same: rows written one after another
// mostly repeat their neighbours' types and versions.
#pragma once

#include <optional>
#include <string>

// The text of the last key asked for, made again only when the key changes.
template <typename Key> class CLastText
{
public:
    template <typename Make> const std::string& Get(const Key& key, Make make)
    {
        if (!m_key || !(*m_key == key))
        {
            m_key = key;
            m_text = make();
        }
        return m_text;
    }

private:
    std::optional<Key> m_key;
    std::string m_text;
};
