/*
 * Looks through a memory map for payloads at a fixed table of addresses and judges each one found
 * by its kind. Pictures are decoded to RGB and must be 800 x 480; fonts and software images are
 * only checked and described. InspectReceivedPayloads walks the table and adds one verdict per
 * region found, and the helpers hand problems back as text, so one bad payload does not stop the
 * look at the rest.
 */
#include "ReceivedPayloads.h"

#include "FontFormat.h"
#include "Rgb565.h"
#include "SoftwareImage.h"
#include "SplashFormat.h"

#include <cstdio>

namespace
{

enum class Kind
{
    Splash,
    Screen,
    Font,
    Software,
};

struct Place
{
    uint32_t address;
    Kind kind;
    const char* what;
    const char* fileName; // pictures only
};

// The order here is the order of the verdicts. Splash and Screen entries need a file name, because
// a std::string is built from it; for the other kinds it stays null and is not read.
constexpr Place kPlaces[] = {
    {0x80000000, Kind::Splash, "splash", "splash.png"},
    {0x80100000, Kind::Font, "system font", nullptr},
    {0x80200000, Kind::Font, "classic font", nullptr},
    {0x80300000, Kind::Screen, "Orvo 200 screen", "screen-orvo-200.png"},
    {0x80400000, Kind::Screen, "Orvo 400 screen", "screen-orvo-400.png"},
    {0x80500000, Kind::Screen, "Orvo 600 screen", "screen-orvo-600.png"},
    {0x00008000, Kind::Software, "software", nullptr},
};

std::string Heading(const Place& place)
{
    // The longest names in the table have 15 characters, which makes a heading of 31, so 64 bytes
    // leave room. A much longer name would be cut by snprintf, not overrun the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%s at 0x%08x: ", place.what, place.address);
    return text;
}

// The picture of a splash or screen region; false with the problem.
bool ReadPicture(const Place& place, const std::vector<uint8_t>& bytes,
                 payloadformat::RgbPicture& picture, std::string& problem)
{
    using namespace payloadformat;
    if (place.kind == Kind::Screen)
    {
        // Raw RGB565 has no header to check, so the byte count decides. At two bytes a pixel, 800
        // x 480 comes to 768000 bytes.
        if (bytes.size() != kScreenPictureBytes)
        {
            problem = std::to_string(bytes.size()) + " bytes; an 800 x 480 screen has " +
                      std::to_string(kScreenPictureBytes);
            return false;
        }
        picture = FromRgb565(bytes, kDisplayWidth, kDisplayHeight);
        return true;
    }
    if (!ReadSplash(bytes, picture, problem))
    {
        return false;
    }
    if (picture.width != kDisplayWidth || picture.height != kDisplayHeight)
    {
        problem = std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                  " pixels; the display is 800 x 480";
        // ReadSplash has already filled the picture, so it is emptied to keep one of the wrong
        // size from reaching the caller along with false.
        picture = {};
        return false;
    }
    return true;
}

std::string FontVerdict(const std::vector<uint8_t>& bytes)
{
    payloadformat::BitmapFont font;
    std::string problem;
    if (!payloadformat::ReadBitmapFont(bytes, font, problem))
    {
        return "DAMAGED: " + problem;
    }
    // Glyphs are summed over the faces: two faces of 95 glyphs each give "2 faces, 190 glyphs".
    std::size_t glyphs = 0;
    for (const auto& face : font.faces)
    {
        glyphs += face.glyphs.size();
    }
    return std::to_string(font.faces.size()) + " faces, " + std::to_string(glyphs) +
           " glyphs, reads back whole";
}

} // namespace

ReceivedPayloads InspectReceivedPayloads(const CMemoryMap& memory)
{
    ReceivedPayloads result;
    for (const Place& place : kPlaces)
    {
        // Only a region listed under exactly this address counts; one that starts elsewhere and
        // merely covers the address is not found.
        const auto region = memory.Regions().find(place.address);
        if (region == memory.Regions().end())
        {
            continue;
        }
        const std::vector<uint8_t>& bytes = region->second;
        switch (place.kind)
        {
        case Kind::Splash:
        case Kind::Screen:
        {
            ReceivedPicture picture{place.fileName, place.address, {}};
            std::string problem;
            if (!ReadPicture(place, bytes, picture.picture, problem))
            {
                result.verdicts.push_back(Heading(place) + "NOT A PICTURE: " + problem);
                // Leaves the switch, not the loop: the verdict is kept, no picture is added and
                // the next place is looked at.
                break;
            }
            result.verdicts.push_back(Heading(place) + "800 x 480 picture, shown in " +
                                      place.fileName);
            result.pictures.push_back(std::move(picture));
            break;
        }
        case Kind::Font:
            result.verdicts.push_back(Heading(place) + FontVerdict(bytes));
            break;
        case Kind::Software:
            result.verdicts.push_back(
                Heading(place) +
                payloadformat::DescribeSoftwareCheck(payloadformat::CheckSoftwareImage(bytes)));
            break;
        }
    }
    return result;
}
