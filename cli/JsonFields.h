// Fields of the console's JSON documents that may hold nothing: null, never an empty text or a
// made-up number, so that a reader tells "not known" from a value. Json is the document's type:
// nlohmann::json, or nlohmann::ordered_json where objects keep their fields in order.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The text, or null when it is empty.
template <typename Json = nlohmann::json> Json NullWhenEmpty(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

// The value, or null when there is none.
template <typename Json = nlohmann::json, typename T>
Json NullWhenAbsent(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// The value as show gives it (a version word as its text), or null when there is none.
template <typename Json = nlohmann::json, typename T, typename Show>
Json NullWhenAbsent(const std::optional<T>& value, Show show)
{
    return value ? Json(show(*value)) : Json(nullptr);
}
