// A regular file opened for reading, as a byte source.
#pragma once

#include "ByteSource.h"
#include "UniqueFd.h"

#include <filesystem>

class CReadOnlyFile final : public IByteSource
{
public:
    // False when the file cannot be opened or is not a regular file (a folder, a pipe or a
    // device is refused without waiting on it).
    bool Open(const std::filesystem::path& path);

    // The size the file had when it was opened.
    std::uint64_t Size() const override { return m_size; }

    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    CUniqueFd m_fd;
    std::uint64_t m_size = 0;
};
