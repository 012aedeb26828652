/*
 * Makes a uniquely named folder under the system's temporary directory, fills it with files on
 * request and deletes it when its object is destroyed. Failures to create or write throw, which
 * stops a test before it works on missing data, whereas clean-up and reading back stay silent.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

CTempFolder::CTempFolder()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lumo-platform-XXXXXX").string();
    // mkdtemp replaces the six X in the pattern itself, so the real path is known only after this
    // call.
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_path = pattern;
}

CTempFolder::~CTempFolder()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path CTempFolder::Write(const std::string& name,
                                         std::span<const std::uint8_t> bytes) const
{
    const std::filesystem::path path = m_path / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
    {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

std::filesystem::path CTempFolder::Write(const std::string& name, const std::string& text) const
{
    return Write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
