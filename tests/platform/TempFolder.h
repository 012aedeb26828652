// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

class CTempFolder
{
public:
    CTempFolder();
    ~CTempFolder();

    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Writes a file of the folder and gives its path.
    std::filesystem::path Write(const std::string& name, std::span<const std::uint8_t> bytes) const;
    std::filesystem::path Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

// The whole contents of a file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);
