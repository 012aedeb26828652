#include "DigestFile.h"

namespace digestfile
{

std::filesystem::path PathFor(const std::filesystem::path& container)
{
    std::filesystem::path path = container;
    return path += ".sha256";
}

std::string Line(const Sha256Digest& digest, const std::string& name)
{
    std::string escaped;
    for (const char c : name)
    {
        if (c == '\\')
        {
            escaped += "\\\\";
        }
        else if (c == '\n')
        {
            escaped += "\\n";
        }
        else
        {
            escaped += c;
        }
    }
    // sha256sum marks a line whose name holds escapes with a leading backslash.
    const std::string mark = escaped.size() != name.size() ? "\\" : "";
    return mark + Sha256Text(digest) + "  " + escaped + "\n";
}

std::optional<Sha256Digest> Parse(std::string_view text)
{
    if (!text.empty() && text.front() == '\\')
    {
        text.remove_prefix(1);
    }
    constexpr std::size_t kDigits = 2 * std::tuple_size_v<Sha256Digest>;
    // The digest, a space, a space or '*' (text or binary mode), a name, one line feed.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || end + 1 != text.size() || end < kDigits + 3 ||
        text[kDigits] != ' ' || (text[kDigits + 1] != ' ' && text[kDigits + 1] != '*'))
    {
        return std::nullopt;
    }
    return ParseSha256Text(text.substr(0, kDigits));
}

} // namespace digestfile
