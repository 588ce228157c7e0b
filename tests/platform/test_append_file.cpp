// The service log's file: every record appended, the first line once, never
// through a symbolic link.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/append_file.h"
#include "tests/support/scratch_dir.h"

namespace {

// Appends records with append_durably in a scratch directory and compares the whole text of each
// file afterwards, so that a repeated first line, a lost record or a write through a link would
// show.
std::string contents(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AppendDurably, PutsTheFirstLineInANewFileOnlyAndKeepsEveryRecord)
{
    ScratchDir dir;
    const std::string log = dir.file("service.log");
    ASSERT_EQ(0, append_durably(log.c_str(), "header\n", "one\n"));
    ASSERT_EQ(0, append_durably(log.c_str(), "header\n", "two\n"));
    EXPECT_EQ("header\none\ntwo\n", contents(log));

    // A file that is there but empty still gets the first line: what counts is that nothing is in
    // it yet, not that the call made it.
    std::ofstream(dir.file("empty.log")).close();
    ASSERT_EQ(0, append_durably(dir.file("empty.log").c_str(), "header\n", "one\n"));
    EXPECT_EQ("header\none\n", contents(dir.file("empty.log")));
}

TEST(AppendDurably, RefusesASymbolicLinkAndADirectory)
{
    ScratchDir dir;
    std::ofstream(dir.file("elsewhere")) << "keep";
    ASSERT_EQ(0, symlink(dir.file("elsewhere").c_str(), dir.file("link.log").c_str()));
    // An error alone would not do: the bytes could have gone through the link before it, so the
    // target is read too.
    EXPECT_NE(0, append_durably(dir.file("link.log").c_str(), "header\n", "one\n"));
    EXPECT_EQ("keep", contents(dir.file("elsewhere")));
    EXPECT_NE(0, append_durably(dir.path().c_str(), "header\n", "one\n"));
}

}  // namespace
