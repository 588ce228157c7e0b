// The radiosim program: the path on its first line, a radio behind it, its
// memories and transcript saved when it is stopped.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_memory.h"
#include "tests/sim/pc_line.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string RADIOSIM = std::string(MPT_BINARY_DIR) + "/radiosim";

TEST(Radiosim, ServesARadioAndSavesItsMemoriesAndTranscriptOnSigterm)
{
    ScratchDir dir;
    RadiosimProcess sim(RADIOSIM, {"--memory", dir.file("radio.mem"), "--transcript", dir.file("wire.txt")}, "");
    const std::string path = sim.slave_path();
    ASSERT_FALSE(path.empty());
    {
        PcLine pc(path, 4114);
        ASSERT_TRUE(pc.ok());
        pc.send({0xFF});
        pc.send({0x31, 0x32});
        EXPECT_EQ((std::vector<uint8_t>{0xA2, 0x32}), pc.receive(2, 1000));
    }
    EXPECT_EQ(0, sim.stop());

    std::ifstream memory(dir.file("radio.mem"), std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<std::streamoff>(SIM_MEMORY_FILE_SIZE), static_cast<std::streamoff>(memory.tellg()));
    std::ifstream wire(dir.file("wire.txt"));
    std::stringstream text;
    text << wire.rdbuf();
    EXPECT_EQ("> 4114 FF\n> 4114 31\n> 4114 32\n< 4114 A2\n< 4114 32\n", text.str());
}

TEST(Radiosim, UsageErrorsAreReportedWithStatus2)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--fault", "bogus=1"}, {"--memory"}, {"--speed", "9600"}}) {
        RadiosimProcess sim(RADIOSIM, args, "");
        EXPECT_EQ(2, sim.stop()) << args[0];
    }
}

// A memory file or transcript of that name would block the open (a FIFO) or
// fail only at the end of a session (a directory): refused at start, before the
// terminal is printed.
TEST(Radiosim, FilesThatAreNotRegularFilesAreRefusedAtStart)
{
    ScratchDir dir;
    ASSERT_EQ(0, mkdir("folder", 0755));
    ASSERT_EQ(0, mkfifo("pipe", 0644));
    const struct {
        std::vector<std::string> args;
        const char *why;
    } cases[] = {
        {{"--memory", "folder"}, "folder is not a regular file"},
        {{"--memory", "pipe"}, "pipe is not a regular file"},
        {{"--transcript", "folder"}, "folder is not a regular file"},
        {{"--transcript", "pipe"}, "pipe is not a regular file"},
        {{"--link", "folder"}, "folder exists and is not a symbolic link"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramRun run = run_program(RADIOSIM, c.args, dir.path(), {}, 3000);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find(c.why)) << run.err;
    }
    struct stat st {};
    EXPECT_EQ(0, stat("pipe", &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
