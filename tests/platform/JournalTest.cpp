// Telling the journal's stream from any other output: JOURNAL_STREAM must name the very file of
// standard output or standard error, device and inode.
#include "Journal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace
{

TEST(Journal, OnlyTheStreamJournalStreamNamesIsTheJournal)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    struct stat info
    {
    };
    ASSERT_EQ(::fstat(fileno(file), &info), 0);
    const std::string device = std::to_string(info.st_dev);
    const std::string inode = std::to_string(info.st_ino);
    EXPECT_TRUE(IsJournalStream(fileno(file), (device + ":" + inode).c_str()));
    for (const std::string& other :
         {device + ":" + std::to_string(info.st_ino + 1),
          std::to_string(info.st_dev + 1) + ":" + inode, device + ":" + inode + "x", device + inode,
          ":" + inode, std::string(), std::string("junk")})
    {
        EXPECT_FALSE(IsJournalStream(fileno(file), other.c_str())) << other;
    }
    EXPECT_FALSE(IsJournalStream(fileno(file), nullptr)) << "no JOURNAL_STREAM: not the journal";
    std::fclose(file);
}

} // namespace
