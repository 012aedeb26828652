/*
 * Converts between PNG bytes in memory and packed 8-bit RGB through libpng's simplified API. Both
 * directions keep libpng's state in a CImage, so each return frees it, and turn a zero result from
 * libpng into one line of error text. Decoding reads the header first, so the size is checked
 * before the pixels are allocated.
 */
#include "PngImage.h"

#include <png.h>

namespace pngimage
{

namespace
{

// Releases libpng's state on every path (releasing twice is harmless).
class CImage
{
public:
    // libpng refuses a png_image whose version is not set, so this comes before any call.
    CImage() { m_image.version = PNG_IMAGE_VERSION; }
    ~CImage() { png_image_free(&m_image); }
    // A copy would share libpng's internal pointer and free it a second time.
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    png_image& Get() { return m_image; }
    std::string Message() const
    {
        return m_image.message[0] != '\0' ? m_image.message : "libpng gave no reason";
    }

private:
    png_image m_image{};
};

} // namespace

bool DecodePng(std::span<const std::uint8_t> png, payloadformat::RgbPicture& picture,
               std::string& error)
{
    picture = {};
    CImage image;
    if (png_image_begin_read_from_memory(&image.Get(), png.data(), png.size()) == 0)
    {
        error = "not a readable PNG file: " + image.Message();
        return false;
    }
    const std::uint32_t width = image.Get().width;
    const std::uint32_t height = image.Get().height;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    {
        error = "a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is larger than a picture may be";
        return false;
    }
    image.Get().format = PNG_FORMAT_RGB;
    // Zeroed because, with no background given, libpng composes transparent pixels onto what the
    // buffer already holds.
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image.Get()), 0);
    if (png_image_finish_read(&image.Get(), nullptr, rgb.data(), 0, nullptr) == 0)
    {
        error = "the PNG file is damaged: " + image.Message();
        return false;
    }
    picture = {width, height, std::move(rgb)};
    return true;
}

bool EncodePng(const payloadformat::RgbPicture& picture, std::vector<std::uint8_t>& png,
               std::string& error)
{
    png.clear();
    // Row stride 0 below means packed rows, so libpng reads width * height * 3 bytes, 12 for 2 x
    // 2; a shorter buffer would be overrun.
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgb.size() != std::size_t{picture.width} * picture.height * 3 ||
        picture.width > kMaxSide || picture.height > kMaxSide)
    {
        error = "the picture's size and pixels do not agree";
        return false;
    }
    CImage image;
    image.Get().width = picture.width;
    image.Get().height = picture.height;
    image.Get().format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // This pass stores nothing and only yields the encoded size, which the buffer for the second
    // pass needs.
    if (png_image_write_get_memory_size(image.Get(), size, 0, picture.rgb.data(), 0, nullptr) == 0)
    {
        error = "libpng cannot encode the picture: " + image.Message();
        return false;
    }
    std::vector<std::uint8_t> out(size);
    if (png_image_write_to_memory(&image.Get(), out.data(), &size, 0, picture.rgb.data(), 0,
                                  nullptr) == 0)
    {
        error = "libpng cannot encode the picture: " + image.Message();
        return false;
    }
    out.resize(size);
    png = std::move(out);
    return true;
}

} // namespace pngimage
