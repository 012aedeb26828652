// payload-picture: turns an 800 x 480 PNG into a display picture payload.
//   payload-picture [--splash] --length N IN.png OUT
// Without --splash the payload is the picture's pixels in the unit's format (RGB565
// little-endian); with it, the splash header comes first. N is the length the payload must
// have. Errors are one line on stderr and exit status 1 (2 for a wrong command line); OUT is
// written whole or not at all.
#include "FileIo.h"
#include "GeneratorArgs.h"
#include "PngImage.h"
#include "Rgb565.h"
#include "SplashFormat.h"

#include <cstdio>

namespace
{

constexpr const char* kProgram = "payload-picture";

int Run(const GeneratorArgs& args)
{
    std::vector<std::uint8_t> png;
    std::string error;
    if (!fileio::ReadWholeFile(args.input, png, error))
    {
        return GeneratorFailure(kProgram, error);
    }
    payloadformat::RgbPicture picture;
    if (!pngimage::DecodePng(png, picture, error))
    {
        return GeneratorFailure(kProgram, Quoted(args.input) + ": " + error);
    }
    if (picture.width != payloadformat::kDisplayWidth ||
        picture.height != payloadformat::kDisplayHeight)
    {
        return GeneratorFailure(kProgram, Quoted(args.input) + " is " +
                                              std::to_string(picture.width) + " x " +
                                              std::to_string(picture.height) +
                                              " pixels; a display picture is 800 x 480");
    }
    const std::vector<std::uint8_t> payload =
        args.splash ? payloadformat::MakeSplash(picture) : payloadformat::ToRgb565(picture);
    return WritePayload(kProgram, args, payload);
}

} // namespace

int main(int argc, char** argv)
{
    return RunGenerator(argc, argv, kProgram, {true, false}, "[--splash] --length N IN.png OUT",
                        Run);
}
