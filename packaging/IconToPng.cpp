// icon-to-png: turns the program's icon, drawn as an XPM file, into the PNG file that the
// desktop's icon theme takes. Used while building; its input is checked like any other file.
//
//   icon-to-png IN.xpm OUT.png SIZE
//
// The picture must be SIZE x SIZE pixels: the icon theme files it under that size. Errors are
// one line on standard error with exit status 1 (2 for a wrong command line); OUT is written
// whole or not at all.
#include "FileIo.h"

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace
{

bool ParseSize(std::string_view text, int& size)
{
    const char* const end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, size);
    return status == std::errc() && stop == end && size > 0;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "icon-to-png: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    int size = 0;
    if (argc != 4 || !ParseSize(argv[3], size))
    {
        std::fputs("usage: icon-to-png IN.xpm OUT.png SIZE\n", stderr);
        return 2;
    }

    std::vector<std::uint8_t> xpm;
    std::string error;
    if (!fileio::ReadWholeFile(argv[1], xpm, error))
    {
        return Fail(error);
    }
    QImage icon;
    if (!icon.loadFromData(QByteArrayView(xpm.data(), static_cast<qsizetype>(xpm.size())), "XPM"))
    {
        return Fail(std::string(argv[1]) + ": not a picture in XPM form");
    }
    if (icon.width() != size || icon.height() != size)
    {
        return Fail(std::string(argv[1]) + ": " + std::to_string(icon.width()) + " x " +
                    std::to_string(icon.height()) + " pixels, not " + argv[3] + " x " + argv[3]);
    }

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!icon.save(&buffer, "PNG"))
    {
        return Fail("the icon could not be encoded as PNG");
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.data()),
                                              static_cast<std::size_t>(png.size()));
    if (!fileio::WriteFileAtomically(argv[2], bytes, error))
    {
        return Fail(error);
    }
    return 0;
}
