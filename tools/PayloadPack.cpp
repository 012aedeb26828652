// payload-pack: makes, expands and describes payload containers (kHelp below says how).
// Errors are one line on stderr and exit status 1 (2 for a wrong command line); an output file is
// written whole or not at all, and only a regular file is replaced. Inputs are read up to
// fileio::kReadLimit bytes.
//
// The container carries no check value. Two things prove what unpack expanded:
// - The digest file beside the container (DigestFile.h), written by pack: the SHA-256 of the
//   bytes that were packed. When it is there, the expanded bytes must match it; this proves
//   them. When it is not, unpack says so.
// - The re-compression proof: our compressor is deterministic, so compressing the expanded bytes
//   again must give the container back byte for byte. It catches a container cut short, a
//   zeroed header and most flipped bits, but not damage that happens to turn the container into
//   the compressor's own output for other bytes.
#include "ArithmeticCompression.h"
#include "DigestFile.h"
#include "FileIo.h"
#include "PayloadContainer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace
{

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr char kUsageLine[] = "usage: payload-pack pack IN OUT | unpack [--no-proof] IN OUT | "
                              "info IN | --help (OUT - is standard output)\n";

constexpr char kHelp[] =
    "  pack IN OUT      write a container of IN to OUT, and the SHA-256 of IN to OUT.sha256\n"
    "                   in the format of sha256sum (none when OUT is -)\n"
    "  unpack IN OUT    expand the container IN to OUT; refused when IN.sha256 is there and\n"
    "                   the expanded bytes do not match it, or when they do not compress back\n"
    "                   to IN (--no-proof skips this re-compression); says so when IN.sha256\n"
    "                   is not there\n"
    "  info IN          print its expanded length, coded size and ratio\n"
    "The re-compression proof refuses a container cut short, a zeroed header and most flipped\n"
    "bits, but passes damage that happens to make the compressor's own container of other\n"
    "bytes. Only the SHA-256 in IN.sha256 proves the expanded bytes.\n";

int Usage()
{
    std::fputs(kUsageLine, stderr);
    return kUsage;
}

int Help()
{
    std::fputs(kUsageLine, stdout);
    std::fputs(kHelp, stdout);
    return 0;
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
    if (std::strcmp(out, "-") == 0)
    {
        return 0;
    }
    const auto digest = Sha256Of(input);
    if (!digest)
    {
        return Fail("cannot compute the SHA-256 of " + Quoted(in));
    }
    const std::string line =
        digestfile::Line(*digest, std::filesystem::path(in).filename().string());
    if (!fileio::WriteFileAtomically(
            digestfile::PathFor(out),
            {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}, error))
    {
        return Fail(error);
    }
    return 0;
}

// The digest recorded beside the container, if there is such a file. False with one line in
// error when there is one that cannot be read or is not a digest line.
bool RecordedDigest(const std::filesystem::path& path, std::optional<Sha256Digest>& digest,
                    std::string& error)
{
    digest.reset();
    std::error_code missing;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing)))
    {
        return true;
    }
    // One line of a digest and a file name: a few hundred bytes, a few KiB with a long name.
    constexpr std::uint64_t kDigestFileLimit = 8192;
    std::vector<std::uint8_t> text;
    if (!fileio::ReadWholeFile(path, text, error, kDigestFileLimit))
    {
        return false;
    }
    digest = digestfile::Parse({reinterpret_cast<const char*>(text.data()), text.size()});
    if (!digest)
    {
        error = "'" + path.string() +
                "' is not one line of a SHA-256 digest and a file name as sha256sum writes it";
        return false;
    }
    return true;
}

int Unpack(const char* in, const char* out, bool prove)
{
    std::vector<std::uint8_t> container;
    std::string error;
    if (!fileio::ReadWholeFile(in, container, error))
    {
        return Fail(error);
    }
    const std::filesystem::path digestPath = digestfile::PathFor(in);
    std::optional<Sha256Digest> recorded;
    if (!RecordedDigest(digestPath, recorded, error))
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
    if (recorded && Sha256Of(expanded) != recorded)
    {
        return Fail(Quoted(in) + ": container is damaged: what it expands to does not match " +
                    "the SHA-256 in " + Quoted(digestPath.c_str()));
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
    if (!recorded)
    {
        std::fprintf(stderr,
                     "payload-pack: %s is not there: the expanded bytes are not checked "
                     "against their SHA-256, %s\n",
                     Quoted(digestPath.c_str()).c_str(),
                     prove ? "only shown to compress back to the container"
                           : "and nothing else proves them (--no-proof)");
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
    if ((command == "--help" || command == "-h") && args.size() == 1)
    {
        return Help();
    }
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
