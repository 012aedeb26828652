// payload-pack as a person uses it: files in, files out, one-line errors, no half-written files.
#include "FileIo.h"
#include "RunCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

CommandResult PayloadPack(const std::string& args)
{
    return RunCommand(std::string(PAYLOAD_PACK) + " " + args + " 2>&1");
}

class PayloadPackTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("payload-pack-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::string error;
        ASSERT_TRUE(fileio::WriteFileAtomically(Path(name), bytes, error)) << error;
    }

    std::vector<uint8_t> Read(const std::string& name) const
    {
        std::vector<uint8_t> bytes;
        std::string error;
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
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
};

TEST_F(PayloadPackTool, PackThenUnpackGivesBackAnyFile)
{
    std::mt19937 gen(5);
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
    EXPECT_EQ(Files(), (std::vector<std::string>{"c", "in", "out"}));
}

TEST_F(PayloadPackTool, ErrorsAreOneClearLineAndLeaveOutputsAlone)
{
    Write("short", {1, 0, 0});
    Write("lying", {0xFF, 0xFF, 0xFF, 0x7F, 0xCA, 0x80});
    Write("cut", {0x0C, 0, 0, 0, 0xB0, 0xA8});
    Write("out", {'o', 'l', 'd'});

    struct Case
    {
        std::string args;
        int status;
        std::string says;
    };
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
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
    EXPECT_EQ(Read("out"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"cut", "lying", "out", "short"}));
}

} // namespace
