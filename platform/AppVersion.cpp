#include "AppVersion.h"

#include "ReadOnlyFile.h"
#include "VersionNumbers.h"

#include <cstdio>

namespace
{

// The running program's own file, even when it has been moved or deleted since it started.
const char kOwnFile[] = "/proc/self/exe";

// This program's version block. It lives in the same unit as its readers, so every program
// that can ask for its version carries one.
[[gnu::section("lumo_version"), gnu::used]] constexpr std::array<std::uint8_t, kVersionBlockSize>
    g_VersionBlock = MakeVersionBlock(kProductVersionFirst, kProductVersionSecond,
                                      kProductVersionThird, kProductVersionFourth);

} // namespace

VersionStatus ReadVersionFile(const std::filesystem::path& file, ProductVersion& version)
{
    CReadOnlyFile source;
    if (!source.Open(file))
    {
        return VersionStatus::Unreadable;
    }
    return ReadVersionBlock(source, version);
}

bool GetAppVersionInfoFrom(const std::filesystem::path& file, std::uint32_t* high,
                           std::uint32_t* low)
{
    ProductVersion version;
    if (ReadVersionFile(file, version) != VersionStatus::Ok)
    {
        return false;
    }
    if (high != nullptr)
    {
        *high = version.high;
    }
    if (low != nullptr)
    {
        *low = version.low;
    }
    return true;
}

bool GetAppVersionInfo(std::uint32_t* high, std::uint32_t* low)
{
    return GetAppVersionInfoFrom(kOwnFile, high, low);
}

std::string FormatVersionText(std::uint32_t high, std::uint32_t low)
{
    const auto first = static_cast<unsigned>(high >> 16);
    const auto third = static_cast<unsigned>(low >> 16);
    // Room for two five-digit numbers, the point and the terminating zero.
    char text[16] = {};
    std::snprintf(text, sizeof(text), "%u.%.2u", first, third);
    return text;
}

void GetAppVersionStringFrom(const std::filesystem::path& file, std::string& text)
{
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    GetAppVersionInfoFrom(file, &high, &low);
    text = FormatVersionText(high, low);
}

void GetAppVersionString(std::string& text)
{
    GetAppVersionStringFrom(kOwnFile, text);
}
