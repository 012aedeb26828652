// payload-pack: makes, expands and describes payload containers.
//   payload-pack pack IN OUT                 writes a container of IN
//   payload-pack unpack [--no-proof] IN OUT  expands the container IN
//   payload-pack info IN                     prints its expanded length, coded size and ratio
// OUT "-" is standard output. Errors are one line on stderr and exit status 1 (2 for a wrong
// command line); an output file is written whole or not at all, and only a regular file is
// replaced. Inputs are read up to fileio::kReadLimit bytes.
//
// The container carries no check value, so unpack proves what it expanded: our containers are
// all made by this compressor, which is deterministic, so compressing the expanded bytes again
// must give the container back byte for byte. Anything else is a damaged container.
#include "ArithmeticCompression.h"
#include "FileIo.h"
#include "PayloadContainer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage()
{
    std::fprintf(stderr, "usage: payload-pack pack IN OUT | unpack [--no-proof] IN OUT | info IN "
                         "(OUT - is standard output)\n");
    return kUsage;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "payload-pack: %s\n", message.c_str());
    return kFailed;
}

std::string Quoted(const char* path)
{
    return std::string("'") + path + "'";
}

bool Output(const char* out, std::span<const std::uint8_t> bytes, std::string& error)
{
    return std::strcmp(out, "-") == 0 ? fileio::WriteToStandardOutput(bytes, error)
                                      : fileio::WriteFileAtomically(out, bytes, error);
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
        return Fail(Quoted(in) + " is too large: a container holds less than 4 GiB");
    }
    auto codec = std::make_unique<CArithmeticCompression>();
    const auto container = payload::Pack(*codec, input);
    if (container.empty())
    {
        return Fail("cannot compress " + Quoted(in));
    }
    if (!Output(out, container, error))
    {
        return Fail(error);
    }
    return 0;
}

int Unpack(const char* in, const char* out, bool prove)
{
    std::vector<std::uint8_t> container;
    std::string error;
    if (!fileio::ReadWholeFile(in, container, error))
    {
        return Fail(error);
    }
    if (container.size() > payload::kHeaderSize && payload::ReadLength(container.data()) == 0)
    {
        return Fail(Quoted(in) + ": container is damaged: its header says it expands to nothing, " +
                    "yet a coded stream follows");
    }
    auto codec = std::make_unique<CArithmeticCompression>();
    std::vector<std::uint8_t> expanded;
    const payload::Status status = payload::Unpack(*codec, container, expanded);
    if (status != payload::Status::Ok)
    {
        return Fail(Quoted(in) + ": " + payload::Describe(status));
    }
    if (prove && payload::Pack(*codec, expanded) != container)
    {
        return Fail(Quoted(in) + ": container is damaged: what it expands to does not compress " +
                    "back to it (--no-proof skips this check)");
    }
    if (!Output(out, expanded, error))
    {
        return Fail(error);
    }
    return 0;
}

int Info(const char* in)
{
    std::uint8_t header[payload::kHeaderSize] = {};
    std::size_t got = 0;
    std::uint64_t size = 0;
    std::string error;
    if (!fileio::ReadHeadAndSize(in, header, got, size, error))
    {
        return Fail(error);
    }
    payload::Status status = payload::Status::Ok;
    const std::uint64_t streamSize = size < payload::kHeaderSize ? 0 : size - payload::kHeaderSize;
    const std::uint32_t length = payload::ReadLength(header);
    if (got < payload::kHeaderSize)
    {
        status = payload::Status::TooShort;
    }
    else if (streamSize > std::numeric_limits<std::uint32_t>::max())
    {
        status = payload::Status::TooLarge;
    }
    else if (!payload::IsPlausibleLength(length, streamSize))
    {
        status = payload::Status::ImplausibleLength;
    }
    if (status != payload::Status::Ok)
    {
        return Fail(Quoted(in) + ": " + payload::Describe(status));
    }
    const double ratio =
        length == 0 ? 0.0 : 100.0 * static_cast<double>(streamSize) / static_cast<double>(length);
    std::printf("expanded length: %" PRIu32 " bytes\n", length);
    std::printf("coded size:      %" PRIu64 " bytes (+%zu header)\n", streamSize,
                payload::kHeaderSize);
    std::printf("ratio:           %.1f%% of the expanded size\n", ratio);
    return 0;
}

int Run(const std::vector<std::string>& args)
{
    if (args.empty())
    {
        return Usage();
    }
    const std::string& command = args[0];
    if (command == "pack" && args.size() == 3)
    {
        return Pack(args[1].c_str(), args[2].c_str());
    }
    if (command == "unpack" && args.size() == 3)
    {
        return Unpack(args[1].c_str(), args[2].c_str(), true);
    }
    if (command == "unpack" && args.size() == 4 && args[1] == "--no-proof")
    {
        return Unpack(args[2].c_str(), args[3].c_str(), false);
    }
    if (command == "info" && args.size() == 2)
    {
        return Info(args[1].c_str());
    }
    return Usage();
}

} // namespace

int main(int argc, char** argv)
{
    try
    {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    }
    catch (const std::bad_alloc&)
    {
        return Fail("out of memory");
    }
}
