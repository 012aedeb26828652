/*
 * Writes a unit's memory, its last pre-write and the pictures found in its payloads into a folder,
 * and collects an index along the way. PrepareDumpFolder is meant to run first, since
 * WriteMemoryDump neither creates the folder nor checks that it is empty. The first failure ends
 * the dump and leaves the files already written in place.
 */
#include "MemoryDump.h"

#include "PngImage.h"
#include "ReceivedPayloads.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace
{

std::string FileName(const char* kind, uint32_t address)
{
    // Eight padded digits make names sort by address: 0x1000 gives "region-00001000.bin". The
    // longest kind used, "prewrite", needs 22 bytes with the terminator.
    char name[32];
    std::snprintf(name, sizeof name, "%s-%08x.bin", kind, address);
    return name;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
               std::string& error)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a full disk may show only now. Stream errors
    // stick, so the one test below also covers a failed open or write.
    file.close();
    if (!file)
    {
        error = "cannot write '" + path.string() + "'";
        return false;
    }
    return true;
}

std::string IndexLine(const std::string& file, uint32_t address, size_t size)
{
    char start[16];
    std::snprintf(start, sizeof start, "0x%08x", address);
    return file + " " + start + " " + std::to_string(size) + "\n";
}

} // namespace

bool PrepareDumpFolder(const std::filesystem::path& folder, std::string& error)
{
    std::error_code code;
    // An existing directory is not an error here, so a prepared folder can be given again while it
    // is empty.
    std::filesystem::create_directories(folder, code);
    if (code)
    {
        error = "cannot create the dump folder '" + folder.string() + "': " + code.message();
        return false;
    }
    if (!std::filesystem::is_directory(folder, code))
    {
        error = "the dump folder '" + folder.string() + "' is not a directory";
        return false;
    }
    if (!std::filesystem::is_empty(folder, code) || code)
    {
        error =
            "the dump folder '" + folder.string() + "' is not empty; give a new or empty folder";
        return false;
    }
    return true;
}

bool WriteMemoryDump(const CSimulatedUnit& unit, const std::filesystem::path& folder,
                     std::vector<std::string>& verdicts, std::string& error)
{
    verdicts.clear();
    std::string index = "# " + unit.Description() + "\n# file start bytes\n";
    // Regions are disjoint and keyed by start address, so no two get the same file name.
    for (const auto& [start, bytes] : unit.Memory().Regions())
    {
        const std::string name = FileName("region", start);
        if (!WriteFile(folder / name, bytes, error))
        {
            return false;
        }
        index += IndexLine(name, start, bytes.size());
    }
    if (const auto& preWrite = unit.LastPreWrite())
    {
        const std::string name = FileName("prewrite", preWrite->address);
        if (!WriteFile(folder / name, preWrite->bytes, error))
        {
            return false;
        }
        index += IndexLine(name, preWrite->address, preWrite->bytes.size());
    }
    ReceivedPayloads received = InspectReceivedPayloads(unit.Memory());
    for (const ReceivedPicture& picture : received.pictures)
    {
        std::vector<uint8_t> png;
        if (!pngimage::EncodePng(picture.picture, png, error))
        {
            // The right side is built before the assignment, so libpng's reason is kept at the
            // end.
            error = "cannot make '" + picture.fileName + "': " + error;
            return false;
        }
        if (!WriteFile(folder / picture.fileName, png, error))
        {
            return false;
        }
    }
    if (!received.verdicts.empty())
    {
        index += "# what the unit found in the payloads\n";
        for (const std::string& verdict : received.verdicts)
        {
            index += "# " + verdict + "\n";
        }
    }
    verdicts = std::move(received.verdicts);
    // The index goes last, so it exists only when every other file was written. The verdicts are
    // handed over before it and reach the caller even if this write fails.
    return WriteFile(folder / "index.txt", std::vector<uint8_t>(index.begin(), index.end()), error);
}
