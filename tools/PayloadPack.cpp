// payload-pack: makes, expands and describes payload containers.
//   payload-pack pack IN OUT     writes a container of IN
//   payload-pack unpack IN OUT   expands the container IN
//   payload-pack info IN         prints its expanded length, coded size and ratio
// Errors are one line on stderr and exit status 1 (2 for a wrong command line); an output file
// is written whole or not at all.
#include "ArithmeticCompression.h"
#include "FileIo.h"
#include "PayloadContainer.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage()
{
    std::fprintf(stderr, "usage: payload-pack pack IN OUT | unpack IN OUT | info IN\n");
    return kUsage;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "payload-pack: %s\n", message.c_str());
    return kFailed;
}

int Pack(const char* in, const char* out)
{
    std::vector<std::uint8_t> input;
    std::string error;
    if (!fileio::ReadWholeFile(in, input, error))
    {
        return Fail(error);
    }
    if (input.size() > std::numeric_limits<std::uint32_t>::max())
    {
        return Fail(std::string("'") + in + "' is too large: a container holds less than 4 GiB");
    }
    auto codec = std::make_unique<CArithmeticCompression>();
    const auto container = payload::Pack(*codec, input);
    if (container.empty())
    {
        return Fail(std::string("cannot compress '") + in + "'");
    }
    if (!fileio::WriteFileAtomically(out, container, error))
    {
        return Fail(error);
    }
    return 0;
}

int Unpack(const char* in, const char* out)
{
    std::vector<std::uint8_t> container;
    std::string error;
    if (!fileio::ReadWholeFile(in, container, error))
    {
        return Fail(error);
    }
    auto codec = std::make_unique<CArithmeticCompression>();
    std::vector<std::uint8_t> expanded;
    const payload::Status status = payload::Unpack(*codec, container, expanded);
    if (status != payload::Status::Ok)
    {
        return Fail(std::string("'") + in + "': " + payload::Describe(status));
    }
    if (!fileio::WriteFileAtomically(out, expanded, error))
    {
        return Fail(error);
    }
    return 0;
}

int Info(const char* in)
{
    std::vector<std::uint8_t> container;
    std::string error;
    if (!fileio::ReadWholeFile(in, container, error))
    {
        return Fail(error);
    }
    payload::View view;
    const payload::Status status = payload::Parse(container, view);
    if (status != payload::Status::Ok)
    {
        return Fail(std::string("'") + in + "': " + payload::Describe(status));
    }
    const double ratio = view.expandedLength == 0 ? 0.0
                                                  : 100.0 * static_cast<double>(view.streamSize) /
                                                        static_cast<double>(view.expandedLength);
    std::printf("expanded length: %" PRIu32 " bytes\n", view.expandedLength);
    std::printf("coded size:      %" PRIu32 " bytes (+%zu header)\n", view.streamSize,
                payload::kHeaderSize);
    std::printf("ratio:           %.1f%% of the expanded size\n", ratio);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        return Usage();
    }
    const std::string command = argv[1];
    if (command == "pack" && argc == 4)
    {
        return Pack(argv[2], argv[3]);
    }
    if (command == "unpack" && argc == 4)
    {
        return Unpack(argv[2], argv[3]);
    }
    if (command == "info" && argc == 3)
    {
        return Info(argv[2]);
    }
    return Usage();
}
