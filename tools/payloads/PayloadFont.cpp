// payload-font: renders the font a description names into a font payload.
//   payload-font [--depfile FILE] --length N DESCRIPTION OUT
// The payload is padded with zeros to exactly N bytes; a font that does not fit is an error.
// --depfile writes the files the payload was made from (the description and the font files)
// for the build. Errors are one line on stderr and exit status 1 (2 for a wrong command line);
// OUT is written whole or not at all.
#include "FileIo.h"
#include "FontDescription.h"
#include "FontFormat.h"
#include "FontRasterizer.h"
#include "GeneratorArgs.h"

#include <cstdio>

namespace
{

constexpr const char* kProgram = "payload-font";

// A make rule: spaces in names are escaped with a backslash.
std::string DepfileName(const std::filesystem::path& path)
{
    std::string out;
    for (const char c : std::filesystem::absolute(path).string())
    {
        if (c == ' ' || c == '#' || c == '\\')
        {
            out += '\\';
        }
        out += c;
    }
    return out;
}

int Run(const GeneratorArgs& args)
{
    FontDescription description;
    std::string error;
    if (!ReadFontDescription(args.input, description, error))
    {
        return GeneratorFailure(kProgram, error);
    }
    payloadformat::BitmapFont font;
    if (!RasterizeFont(description, font, error))
    {
        return GeneratorFailure(kProgram, error);
    }
    std::vector<std::uint8_t> payload;
    if (!payloadformat::WriteBitmapFont(font, args.length, payload, error))
    {
        return GeneratorFailure(kProgram, Quoted(args.input) + ": " + error);
    }
    if (const int status = WritePayload(kProgram, args, payload); status != 0)
    {
        return status;
    }
    if (!args.depfile.empty())
    {
        std::string rule = DepfileName(args.output);
        rule.append(":").append(" ").append(DepfileName(args.input));
        for (const FontStyleSource& style : description.styles)
        {
            rule.append(" ").append(DepfileName(style.file));
        }
        rule.append("\n");
        const std::vector<std::uint8_t> bytes(rule.begin(), rule.end());
        if (!fileio::WriteFileAtomically(args.depfile, bytes, error))
        {
            return GeneratorFailure(kProgram, error);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return RunGenerator(argc, argv, kProgram, {false, true},
                        "[--depfile FILE] --length N DESCRIPTION OUT", Run);
}
