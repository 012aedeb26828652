// payload-software: generates the application software image a description asks for.
//   payload-software --length N DESCRIPTION OUT
// The image is padded with zeros to exactly N bytes; a body that does not fit is an error.
// Errors are one line on stderr and exit status 1 (2 for a wrong command line); OUT is written
// whole or not at all.
#include "GeneratorArgs.h"
#include "SoftwareBody.h"
#include "SoftwareDescription.h"
#include "SoftwareImage.h"

#include <cstdio>

namespace
{

constexpr const char* kProgram = "payload-software";

int Run(const GeneratorArgs& args)
{
    SoftwareDescription description;
    std::string error;
    if (!ReadSoftwareDescription(args.input, description, error))
    {
        return GeneratorFailure(kProgram, error);
    }
    std::vector<std::uint8_t> image;
    if (!payloadformat::MakeSoftwareImage(description.version, MakeSoftwareBody(description),
                                          args.length, image, error))
    {
        return GeneratorFailure(kProgram, Quoted(args.input) + ": " + error);
    }
    return WritePayload(kProgram, args, image);
}

} // namespace

int main(int argc, char** argv)
{
    return RunGenerator(argc, argv, kProgram, {false, false}, "--length N DESCRIPTION OUT", Run);
}
