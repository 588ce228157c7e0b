// The radiosim program: the path on its first line, a radio behind it, its
// memories and transcript saved when it is stopped.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/radio_profile.h"
#include "sim/radiosim_options.h"
#include "sim/sim_faults.h"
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

// The help lists exactly the options the parser takes, and explains every
// fault it knows.
TEST(Radiosim, HelpListsEveryOptionTheParserTakesAndExplainsEveryFault)
{
    const ProgramRun help = run_program(RADIOSIM, {"--help"}, "", {});
    ASSERT_EQ(0, help.status);
    std::set<std::string> listed;
    const std::regex option_word("(^|[ ,])(--[a-z][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option_word); it != std::sregex_iterator();
         ++it)
        listed.insert((*it)[2]);
    std::set<std::string> taken = {"--help", "--version"};
    for (const SimOptionName &option : radiosim_option_names()) taken.insert(option.name);
    EXPECT_EQ(taken, listed);

    std::istringstream names(sim_fault_names());
    std::string name;
    int faults = 0;
    while (names >> name) {
        SCOPED_TRACE(name);
        ++faults;
        const size_t at = help.out.find("\n  " + name + "=");
        ASSERT_NE(std::string::npos, at);
        // NAME=VALUE, then what the fault does.
        const std::string entry = help.out.substr(at + 1, help.out.find('\n', at + 1) - at - 1);
        EXPECT_TRUE(std::regex_search(entry, std::regex("=[A-Z0-9]+( +[a-z]|$)"))) << entry;
    }
    EXPECT_GT(faults, 0);
    EXPECT_EQ(std::string::npos, help.out.find("(not explained)"));
}

// Each profile option of the table is one the profile's parser knows.
TEST(Radiosim, TheProfileOptionsTableIsTheProfileParsers)
{
    for (const SimOptionName &option : profile_option_names()) {
        RadioProfile profile;
        bool known = false;
        parse_profile_option(option.name, option.takes_value ? "1" : "", profile, &known);
        EXPECT_TRUE(known) << option.name;
    }
}

}  // namespace
