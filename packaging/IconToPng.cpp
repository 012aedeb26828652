// icon-to-png: turns the program's icon, drawn as an XPM file, into the files that the desktop's
// icon theme takes. Used while building; its input is checked like any other file.
//
//   icon-to-png IN.xpm OUT.png SIZE     a SIZE x SIZE PNG
//   icon-to-png IN.xpm OUT.svg scalable the same pixels as a vector picture
//
// The icon is drawn pixel by pixel on a square. A size that is a whole multiple of its side
// repeats each pixel, so it stays as sharp as drawn; another size is made from the nearest
// whole multiple above it, smoothed down, as the desktop would scale it. The vector picture is
// one rectangle per run of equal pixels, sharp at any size. A size below the drawn side is
// refused. Errors are one line on standard error with exit status 1 (2 for a wrong command
// line); OUT is written whole or not at all.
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

// The vector form of the icon: a viewBox of its pixels, one rectangle per horizontal run of
// one colour (transparent pixels left out).
std::string IconAsSvg(const QImage& icon)
{
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      std::to_string(argb.width()) + " " + std::to_string(argb.height()) +
                      "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < argb.height(); ++y)
    {
        int x = 0;
        while (x < argb.width())
        {
            const QRgb colour = argb.pixel(x, y);
            int end = x + 1;
            while (end < argb.width() && argb.pixel(end, y) == colour)
            {
                ++end;
            }
            if (qAlpha(colour) != 0)
            {
                char fill[64];
                std::snprintf(fill, sizeof fill, "#%02x%02x%02x\" fill-opacity=\"%.3f",
                              qRed(colour), qGreen(colour), qBlue(colour), qAlpha(colour) / 255.0);
                svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                       "\" width=\"" + std::to_string(end - x) + "\" height=\"1\" fill=\"" + fill +
                       "\"/>\n";
            }
            x = end;
        }
    }
    svg += "</svg>\n";
    return svg;
}

// The icon at size x size: each pixel repeated by the nearest whole multiple at or above the
// size, then smoothed down to it where that multiple overshoots.
QImage IconAtSize(const QImage& icon, int size)
{
    const int multiple = (size + icon.width() - 1) / icon.width();
    QImage scaled = icon.convertToFormat(QImage::Format_ARGB32)
                        .scaled(icon.width() * multiple, icon.height() * multiple,
                                Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (scaled.width() != size)
    {
        scaled = scaled.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return scaled;
}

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
    const bool scalable = argc == 4 && std::string_view(argv[3]) == "scalable";
    if (argc != 4 || (!scalable && !ParseSize(argv[3], size)))
    {
        std::fputs("usage: icon-to-png IN.xpm OUT.png SIZE | IN.xpm OUT.svg scalable\n", stderr);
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
    if (icon.width() != icon.height())
    {
        return Fail(std::string(argv[1]) + ": " + std::to_string(icon.width()) + " x " +
                    std::to_string(icon.height()) + " pixels, not a square");
    }
    if (!scalable && size < icon.width())
    {
        return Fail(std::string(argv[1]) + ": drawn at " + std::to_string(icon.width()) + " x " +
                    std::to_string(icon.height()) + " pixels, larger than " + argv[3] + " x " +
                    argv[3]);
    }

    QByteArray encoded;
    if (scalable)
    {
        const std::string svg = IconAsSvg(icon);
        encoded = QByteArray(svg.data(), static_cast<qsizetype>(svg.size()));
    }
    else
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        if (!IconAtSize(icon, size).save(&buffer, "PNG"))
        {
            return Fail("the icon could not be encoded as PNG");
        }
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(encoded.data()),
                                              static_cast<std::size_t>(encoded.size()));
    if (!fileio::WriteFileAtomically(argv[2], bytes, error))
    {
        return Fail(error);
    }
    return 0;
}
