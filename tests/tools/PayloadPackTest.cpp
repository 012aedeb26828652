// payload-pack as a person uses it: files in, files out, one-line errors, no half-written files.
#include "FileIo.h"
#include "RunCommand.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Standard error is merged into the output, so the tests can search messages and count their
// lines. The arguments reach the shell unquoted, so paths in them must hold no spaces or shell
// characters.
CommandResult PayloadPack(const std::string& args)
{
    return RunCommand(std::string(PAYLOAD_PACK) + " " + args + " 2>&1");
}

// Gives each test an empty folder, named after the process id and the test, so that test processes
// running side by side do not touch each other's files.
class PayloadPackTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("payload-pack-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed earlier run with the same process id may have left its folder behind, and
        // Files() would list what is in it.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::string error;
        // A failed ASSERT here leaves only this helper; the test that called it goes on, marked as
        // failed.
        ASSERT_TRUE(fileio::WriteFileAtomically(Path(name), bytes, error)) << error;
    }

    void WriteText(const std::string& name, const std::string& text) const
    {
        Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    std::string ReadText(const std::string& name) const
    {
        const std::vector<uint8_t> bytes = Read(name);
        return {bytes.begin(), bytes.end()};
    }

    std::vector<uint8_t> Read(const std::string& name) const
    {
        std::vector<uint8_t> bytes;
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_TRUE(fileio::ReadWholeFile(Path(name), bytes, error)) << error;
        return bytes;
    }

    // Only the files the test made itself: no temporary or partial file left behind.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
        {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives entries in no set order, so they are sorted to compare with the
        // alphabetical lists in the tests.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A file of size bytes that are all zero but the first ones, without taking the disk space.
    void WriteSparse(const std::string& name, const std::vector<uint8_t>& head,
                     std::uintmax_t size) const
    {
        Write(name, head);
        // Growing the file leaves a hole that reads as zeros, so only the head needs to be
        // written.
        fs::resize_file(Path(name), size);
    }

    fs::path m_dir;
};

// A container of bytes that compress to something of a few kilobytes.
std::vector<uint8_t> SomeBytes()
{
    std::vector<uint8_t> bytes(20000);
    std::mt19937 gen(9);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // Every fifth byte is random and the rest change once in 64 bytes, which leaves both
        // matches and literals to code. The fixed seed makes each call return the same bytes, so
        // tests can compare against a fresh call.
        bytes[i] = static_cast<uint8_t>(i % 5 == 0 ? gen() : i / 64);
    }
    return bytes;
}

// Limits of the address space need a process without a sanitizer's shadow memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanLimitMemory = false;
#else
constexpr bool kCanLimitMemory = true;
#endif

TEST_F(PayloadPackTool, PackThenUnpackGivesBackAnyFile)
{
    std::mt19937 gen(5);
    // The edge cases come first: nothing at all, a single byte, and one long run of zeros. The
    // mixed input below adds data that compresses only in part.
    std::vector<std::vector<uint8_t>> inputs = {{}, {'A'}, std::vector<uint8_t>(70000, 0)};
    std::vector<uint8_t> mixed(123457);
    for (std::size_t i = 0; i < mixed.size(); ++i)
    {
        mixed[i] = static_cast<uint8_t>(i % 3 == 0 ? gen() : i / 100);
    }
    inputs.push_back(mixed);

    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        Write("in", inputs[i]);
        ASSERT_EQ(PayloadPack("pack " + Path("in") + " " + Path("c")).status, 0);
        const CommandResult info = PayloadPack("info " + Path("c"));
        EXPECT_EQ(info.status, 0);
        EXPECT_NE(info.output.find("expanded length: " + std::to_string(inputs[i].size())),
                  std::string::npos)
            << info.output;
        ASSERT_EQ(PayloadPack("unpack " + Path("c") + " " + Path("out")).status, 0);
        EXPECT_EQ(Read("out"), inputs[i]) << "input " << i;
    }
    // Each round overwrites the same names, so four files remain however many inputs ran; the
    // fourth is the digest that pack writes beside the container.
    EXPECT_EQ(Files(), (std::vector<std::string>{"c", "c.sha256", "in", "out"}));
}

TEST_F(PayloadPackTool, ErrorsAreOneClearLineAndLeaveOutputsAlone)
{
    Write("short", {1, 0, 0});
    // The first four bytes are the expanded length, lowest byte first. This one claims 0x7FFFFFFF,
    // about 2 GiB, for a stream of two bytes.
    Write("lying", {0xFF, 0xFF, 0xFF, 0x7F, 0xCA, 0x80});
    Write("cut", {0x0C, 0, 0, 0, 0xB0, 0xA8});
    // An output from before, which the failing unpacks below are pointed at and must not touch.
    Write("out", {'o', 'l', 'd'});

    struct Case
    {
        std::string args;
        int status;
        std::string says;
    };
    // Status 1 means the work failed, status 2 that the command line itself was wrong: an argument
    // missing or an unknown verb.
    const Case cases[] = {
        {"unpack " + Path("missing") + " " + Path("out"), 1, "No such file"},
        {"unpack " + Path("short") + " " + Path("out"), 1, "shorter than its 4-byte"},
        {"unpack " + Path("lying") + " " + Path("out"), 1, "cannot come from a coded stream"},
        {"unpack " + Path("cut") + " " + Path("out"), 1, "damaged"},
        {"info " + Path("short"), 1, "shorter than its 4-byte"},
        {"pack " + Path("short") + " " + Path("no/such/folder/c"), 1, "cannot write"},
        {"pack " + Path("short"), 2, "usage"},
        {"squash " + Path("short") + " " + Path("out"), 2, "usage"},
    };
    for (const Case& c : cases)
    {
        const CommandResult run = PayloadPack(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << ": " << run.output;
        // Exactly one newline means one line of error, with no usage text or second message after
        // it.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
    // The old contents show that no failed unpack opened the output for writing too early, and the
    // file list shows that no temporary file or digest was left.
    EXPECT_EQ(Read("out"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"cut", "lying", "out", "short"}));
}

TEST_F(PayloadPackTool, UnpackRefusesContainersThatDoNotProveToBeWhole)
{
    Write("in", SomeBytes());
    ASSERT_EQ(PayloadPack("pack " + Path("in") + " " + Path("good")).status, 0);
    const std::vector<uint8_t> good = Read("good");
    // Keeps the arithmetic below in range: with more than 100 bytes the step of size / 40 is at
    // least 2, so the loops move on, and cutting three bytes leaves the header whole.
    ASSERT_GT(good.size(), 100u);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> container;
    };
    std::vector<Case> cases;
    for (std::size_t cut = 1; cut <= 3; ++cut)
    {
        // Loses one, two or three bytes from the end, while the header still claims the full
        // length.
        cases.push_back({"cut short", {good.begin(), good.end() - static_cast<long>(cut)}});
    }
    std::vector<uint8_t> zeroed = good;
    // The header now claims an empty result although a whole stream follows it.
    std::fill(zeroed.begin(), zeroed.begin() + 4, 0);
    cases.push_back({"length header zeroed", zeroed});
    for (const Case& c : cases)
    {
        Write("bad", c.container);
        const CommandResult run = PayloadPack("unpack " + Path("bad") + " " + Path("out"));
        EXPECT_EQ(run.status, 1) << c.what << " (" << c.container.size() << ")";
        EXPECT_NE(run.output.find("damaged"), std::string::npos) << c.what << ": " << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        // The output has never existed so far in this test, so its absence shows that a refused
        // container writes nothing.
        EXPECT_FALSE(fs::exists(Path("out"))) << c.what;
    }

    // A flipped bit is refused unless it made a container that the compressor itself makes of
    // other bytes: the format has no check value that could tell such a one apart, so what it
    // expands to must at least pack back to exactly it.
    int refused = 0;
    int flips = 0;
    // Starts at 4 to leave the length header alone, and steps so that about 40 places are tried
    // over the whole stream. A container of 4000 bytes gives steps of 100: 4, 104, 204 and so on.
    for (std::size_t at = 4; at < good.size(); at += good.size() / 40)
    {
        // Each round flips one bit at the place itself and one within the last eight bytes, where
        // the end of the stream lies. For at = 13 that is bit 5 of byte 13, then bit 5 of the byte
        // at size - 6.
        for (const std::size_t last : {at, good.size() - 1 - (at % 8)})
        {
            std::vector<uint8_t> flipped = good;
            flipped[last] ^= static_cast<uint8_t>(1u << (at % 8));
            Write("bad", flipped);
            ++flips;
            if (PayloadPack("unpack " + Path("bad") + " " + Path("out")).status != 0)
            {
                ++refused;
                EXPECT_FALSE(fs::exists(Path("out"))) << last;
                continue;
            }
            // Unpack accepted this one, so its output is packed again and must give the flipped
            // container byte for byte.
            ASSERT_EQ(PayloadPack("pack " + Path("out") + " " + Path("again")).status, 0);
            EXPECT_EQ(Read("again"), flipped) << "bit flipped at " << last;
            // Must go before the next round, or the check that a refused container leaves no
            // output would find this one.
            fs::remove(Path("out"));
            fs::remove(Path("again"));
        }
    }
    // At most two of the flips may pass as containers of other bytes; more would mean that the
    // proof had become weaker.
    EXPECT_GE(refused, flips - 2) << flips;

    // With the digest file that pack wrote beside the container, every flip is refused.
    fs::copy_file(Path("good.sha256"), Path("bad.sha256"));
    // The same flips again, now with the digest of the true contents beside the container. This
    // time no exception is allowed, so the status must be 1 for every flip.
    for (std::size_t at = 4; at < good.size(); at += good.size() / 40)
    {
        for (const std::size_t last : {at, good.size() - 1 - (at % 8)})
        {
            std::vector<uint8_t> flipped = good;
            flipped[last] ^= static_cast<uint8_t>(1u << (at % 8));
            Write("bad", flipped);
            EXPECT_EQ(PayloadPack("unpack " + Path("bad") + " " + Path("out")).status, 1) << last;
            EXPECT_FALSE(fs::exists(Path("out"))) << last;
        }
    }
    // Taken away so that the last check below rests on the header alone and not on the digest.
    fs::remove(Path("bad.sha256"));

    // Without the proof an intact container still expands; a zeroed header is refused anyway.
    EXPECT_EQ(PayloadPack("unpack --no-proof " + Path("good") + " " + Path("out")).status, 0);
    EXPECT_EQ(Read("out"), SomeBytes());
    Write("bad", zeroed);
    EXPECT_EQ(PayloadPack("unpack --no-proof " + Path("bad") + " " + Path("out")).status, 1);
}

TEST_F(PayloadPackTool, ReplacesOnlyRegularFilesKeepingTheirModeAndWritesDashToStdout)
{
    Write("in", SomeBytes());
    ASSERT_EQ(PayloadPack("pack " + Path("in") + " " + Path("c")).status, 0);
    const std::vector<uint8_t> container = Read("c");

    // An existing file is replaced and keeps its permission bits.
    Write("kept", {'o', 'l', 'd'});
    // Mode 0640: the owner reads and writes, the group reads.
    fs::permissions(Path("kept"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(PayloadPack("pack " + Path("in") + " " + Path("kept")).status, 0);
    EXPECT_EQ(Read("kept"), container);
    // The mask drops the file type, so that only the permission bits are compared.
    EXPECT_EQ(fs::status(Path("kept")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // What is not a regular file is left as it is.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    // The fifo has no reader, so a plain open for writing would block; the tool has to look at the
    // kind of file before it opens it, or this test would hang.
    fs::create_directory(Path("folder"));
    Write("target", {'t'});
    fs::create_symlink(Path("target"), Path("link"));
    for (const char* name : {"fifo", "folder", "link"})
    {
        const CommandResult run = PayloadPack("pack " + Path("in") + " " + Path(name));
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.output.find("not a regular file"), std::string::npos) << run.output;
    }
    // symlink_status looks at the entry itself. status would follow the link and report the
    // regular file it points to, hiding whether the link had been replaced.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Path("fifo"))));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(Path("folder"))));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("link"))));
    // Nothing was written through the link either.
    EXPECT_EQ(Read("target"), std::vector<uint8_t>{'t'});

    // "-" is standard output, for both directions.
    const CommandResult packed =
        RunCommand(std::string(PAYLOAD_PACK) + " pack " + Path("in") + " - 2>/dev/null");
    // Here the output is the data itself, so standard error is thrown away instead of merged: any
    // message would end up among the bytes compared.
    EXPECT_EQ(packed.status, 0);
    EXPECT_EQ(std::vector<uint8_t>(packed.output.begin(), packed.output.end()), container);
    const CommandResult unpacked =
        RunCommand(std::string(PAYLOAD_PACK) + " unpack " + Path("c") + " - 2>/dev/null");
    EXPECT_EQ(unpacked.status, 0);
    EXPECT_EQ(std::vector<uint8_t>(unpacked.output.begin(), unpacked.output.end()), SomeBytes());
    // Of the packs to a file, only those that succeeded left a digest: there is none for fifo,
    // folder or link, and none for standard output.
    EXPECT_EQ(Files(), (std::vector<std::string>{"c", "c.sha256", "fifo", "folder", "in", "kept",
                                                 "kept.sha256", "link", "target"}));
}

TEST_F(PayloadPackTool, InputsAreBoundedAndLackOfMemoryIsOneLine)
{
    // Beyond the bound an input is refused before it is read.
    WriteSparse("huge", {}, fileio::kReadLimit + 1);
    // The file is one byte over the limit and sparse, so the test needs no 256 MiB of disk.
    CommandResult run = PayloadPack("pack " + Path("huge") + " " + Path("c"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("larger than 256 MiB"), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;

    // The skip comes after the size check, so that part still runs in a sanitizer build.
    if (!kCanLimitMemory)
    {
        GTEST_SKIP() << "address-space limits do not mix with the sanitizers";
    }
    // ulimit -v counts in KiB, so this is about 195 MiB. It is set in the shell that RunCommand
    // starts and passes to the tool, leaving the test process unlimited.
    const std::string limited = "ulimit -v 200000; " + std::string(PAYLOAD_PACK);

    // info reads the header and the size only: a container far larger than the memory allowed.
    WriteSparse("big", {0xE8, 0x03, 0, 0}, 300u << 20);
    // The header bytes E8 03 00 00 are 0x3E8, so 1000. The file is 300 MiB, 314572800 bytes, and
    // without the 4-byte header 314572796 remain. It is also beyond the bound that pack refuses
    // above, which info does not apply.
    run = RunCommand(limited + " info " + Path("big") + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("expanded length: 1000 bytes"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("coded size:      314572796 bytes"), std::string::npos) << run.output;

    // A header that claims nearly 4 GiB for a stream long enough to be believed.
    WriteSparse("claims", {0x00, 0xFF, 0xFF, 0xFF}, 4 + (0xFFFFFF00u / 64));
    // The claimed length is 0xFFFFFF00, 4294967040 bytes, and the stream is a 64th of that,
    // 67108860 bytes. With its header the file is exactly 64 MiB, which fits in the memory
    // allowed, while the expanded bytes cannot.
    run = RunCommand(limited + " unpack " + Path("claims") + " " + Path("out") + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    // Compared whole, so that nothing else, such as a message from the C++ runtime about an
    // uncaught exception, may be printed.
    EXPECT_EQ(run.output, "payload-pack: out of memory\n");
    EXPECT_FALSE(fs::exists(Path("out")));
}

// The Orvo 200 screen's container with bit 6 of byte 37821 flipped is the compressor's own
// container of a picture with 12 bytes changed: the re-compression proof passes it, and only the
// digest that pack records beside the container refuses it.
TEST_F(PayloadPackTool, TheDigestFileRefusesADamagedContainerThatProvesToBeWhole)
{
    // Copies are used because the container is damaged below. The digest file must keep the
    // container's full name with .sha256 added, since that is where unpack looks for it.
    fs::copy_file(ORVO_200_CONTAINER, Path("screen.lzc"));
    fs::copy_file(std::string(ORVO_200_CONTAINER) + ".sha256", Path("screen.lzc.sha256"));
    std::vector<uint8_t> damaged = Read("screen.lzc");
    // Guards the index below: a shorter container would make the flip write past the end of the
    // vector.
    ASSERT_GT(damaged.size(), 37821u);
    damaged[37821] ^= 1u << 6;
    Write("screen.lzc", damaged);

    CommandResult run = PayloadPack("unpack " + Path("screen.lzc") + " " + Path("out"));
    EXPECT_EQ(run.status, 1) << run.output;
    // The message has to name the digest file, so that the reader knows which check failed.
    EXPECT_NE(run.output.find("container is damaged: what it expands to does not match the "
                              "SHA-256 in '" +
                              Path("screen.lzc.sha256") + "'"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_FALSE(fs::exists(Path("out")));

    // Without the digest file it passes, and unpack says plainly that nothing checked the bytes.
    fs::remove(Path("screen.lzc.sha256"));
    // The status is 0 even though the bytes are wrong, so the warning in the output is the only
    // sign that they were not checked against a digest.
    run = PayloadPack("unpack " + Path("screen.lzc") + " " + Path("out"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("'" + Path("screen.lzc.sha256") +
                              "' is not there: the expanded bytes are not checked against their "
                              "SHA-256, only shown to compress back to the container"),
              std::string::npos)
        << run.output;
    // With --no-proof the re-compression is left out too, and the note has to say so. The output
    // of the run before is still there and gets replaced.
    run = PayloadPack("unpack --no-proof " + Path("screen.lzc") + " " + Path("out"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("nothing else proves them"), std::string::npos) << run.output;
}

TEST_F(PayloadPackTool, PackRecordsTheDigestAsSha256sumDoesAndUnpackRefusesABrokenOne)
{
    Write("in", SomeBytes());
    ASSERT_EQ(PayloadPack("pack " + Path("in") + " " + Path("c")).status, 0);
    // sha256sum itself checks the packed file with the digest file.
    const CommandResult check = RunCommand("cd " + m_dir.string() + " && sha256sum -c c.sha256");
    // The digest file names the packed file without its folder, and sha256sum looks names up from
    // the working directory, hence the cd.
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "in: OK\n");
    // With a matching digest unpack prints nothing at all, unlike the runs without a digest file,
    // which warn.
    EXPECT_EQ(PayloadPack("unpack " + Path("c") + " " + Path("out")).output, "");
    EXPECT_EQ(Read("out"), SomeBytes());
    fs::remove(Path("out"));

    // Packed to standard output there is no file beside it.
    EXPECT_EQ(
        RunCommand(std::string(PAYLOAD_PACK) + " pack " + Path("in") + " - >/dev/null").status, 0);
    // The list is unchanged: no digest file was made for the name "-".
    EXPECT_EQ(Files(), (std::vector<std::string>{"c", "c.sha256", "in"}));

    const std::string good = ReadText("c.sha256");
    std::string otherDigest = good;
    // Changes one hex digit, so the text stays well formed and only the value is wrong.
    otherDigest[0] = otherDigest[0] == '0' ? '1' : '0';
    // In order: an empty file, other text, a digest line without its newline, two lines instead of
    // one, a digest of 63 digits instead of 64, and a well-formed digest of other bytes.
    const std::string broken[] = {
        "",
        "not a digest\n",
        good.substr(0, good.size() - 1),
        good + good,
        good.substr(0, 63) + good.substr(64),
        otherDigest,
    };
    for (const std::string& text : broken)
    {
        // The container stays intact throughout, so a broken digest file is enough to refuse it:
        // unpack must not treat it as missing and fall back to the re-compression proof.
        WriteText("c.sha256", text);
        const CommandResult run = PayloadPack("unpack " + Path("c") + " " + Path("out"));
        EXPECT_EQ(run.status, 1) << text;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_FALSE(fs::exists(Path("out"))) << text;
    }
}

TEST_F(PayloadPackTool, StandardOutputClosedIsOneLineAndStatusOne)
{
    // More than a pipe holds, so the write meets the closed end whatever the timing.
    std::vector<uint8_t> big(1u << 20);
    for (std::size_t i = 0; i < big.size(); ++i)
    {
        // The value goes up by one about every 143 bytes and wraps at 256.
        big[i] = static_cast<uint8_t>(i * 7 / 1000);
    }
    Write("in", big);
    ASSERT_EQ(PayloadPack("pack " + Path("in") + " " + Path("c")).status, 0);
    for (const std::string& command : {"unpack " + Path("c"), "pack " + Path("in")})
    {
        // true exits without reading, which closes the pipe under the tool. A pipeline reports the
        // status of its last command, so the tool's own status is saved to a file inside the
        // braces, and its messages go to another.
        const CommandResult run =
            RunCommand("{ " + std::string(PAYLOAD_PACK) + " " + command + " - 2>" + Path("errors") +
                       "; echo $? >" + Path("status") + "; } | true");
        // This is the status of true and says nothing about the tool.
        EXPECT_EQ(run.status, 0);
        // A tool ended by SIGPIPE would show as 141 here, 128 + 13, and print no message; 1 means
        // that it saw the failed write and reported it itself.
        EXPECT_EQ(ReadText("status"), "1\n") << command;
        EXPECT_EQ(ReadText("errors"), "payload-pack: cannot write 'standard output': Broken pipe\n")
            << command;
    }
}

} // namespace
