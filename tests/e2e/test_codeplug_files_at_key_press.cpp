// The files of the codeplug step looked at when the technician starts the
// upgrade: a name taken by what the step cannot use (a link, a directory, a
// FIFO, a file with a second name elsewhere) ends the attempt with 206 and
// words that name the file, before anything in the radio changed. And the
// files written in place in the directory (the service log, the lock) never
// write through a second name into a file elsewhere.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/e2e/resume_check.h"
#include "tests/e2e/station_fixture.h"
#include "tests/e2e/upgrade_bench.h"

namespace {

constexpr const char *KEPT = "the customer's own file";

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A directory beside the bench's, with a file that must keep its bytes.
struct Elsewhere {
    ScratchDir dir{false};
    std::string file() const { return dir.file("kept.dat"); }
    Elsewhere() { std::ofstream(file()) << KEPT; }
};

using Setup = std::function<int(const std::string &name, const Elsewhere &elsewhere)>;

int make_folder(const std::string &name, const Elsewhere &) { return mkdir(name.c_str(), 0755); }
int make_fifo(const std::string &name, const Elsewhere &) { return mkfifo(name.c_str(), 0644); }
int make_plain_file(const std::string &name, const Elsewhere &)
{
    std::ofstream(name) << "not a folder";
    return 0;
}
int link_to_file(const std::string &name, const Elsewhere &e) { return symlink(e.file().c_str(), name.c_str()); }
int link_to_folder(const std::string &name, const Elsewhere &e) { return symlink(e.dir.path().c_str(), name.c_str()); }
int hard_link(const std::string &name, const Elsewhere &e) { return link(e.file().c_str(), name.c_str()); }

struct RefusedCase {
    const char *what;
    const char *name;
    Setup setup;
    const char *detail;  // the failure screen's extra line, and the service log's words
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.what; }

const RefusedCase REFUSED[] = {
    {"archive_link", "codeplugs", link_to_folder,
     "codeplugs: a symbolic link: the archive must be a folder of this directory"},
    {"archive_file", "codeplugs", make_plain_file, "codeplugs: a file, not the archive folder: move it aside"},
    {"archive_fifo", "codeplugs", make_fifo, "codeplugs: not a folder: move it aside"},
    {"backup_folder", "orig_ext.img", make_folder, "orig_ext.img: a directory, not a file: move it aside"},
    {"backup_fifo", "orig_ext.img", make_fifo, "orig_ext.img: a FIFO, not a file: remove it"},
    {"backup_link", "orig_ext.img", link_to_file,
     "orig_ext.img: a symbolic link: put the file itself here"},
    {"transfer_folder", "new_ext.img", make_folder, "new_ext.img: a directory, not a file: move it aside"},
    {"transfer_fifo", "new_ext.img", make_fifo, "new_ext.img: a FIFO, not a file: remove it"},
    {"transfer_link", "new_ext.img", link_to_file,
     "new_ext.img: a symbolic link: remove it"},
    {"transfer_hard_link", "new_ext.img", hard_link, "new_ext.img: a hard link to a file elsewhere: remove it"},
};

class RefusedAtKeyPress : public ::testing::TestWithParam<RefusedCase> {};

// Made after mptupg's start (the start-up sweep of a leftover transfer file
// has passed), as a name taken while the program waits at the idle screen.
TEST_P(RefusedAtKeyPress, WithWordsThatNameTheFileAndTheRadioUntouched)
{
    const RefusedCase &c = GetParam();
    UpgradeBench bench(demo_radio_profile());
    ASSERT_TRUE(bench.ready);
    Elsewhere elsewhere;
    ASSERT_TRUE(bench.start_program({"-BD"}));
    ASSERT_EQ(0, c.setup(bench.file(c.name), elsewhere));

    const Attempt refused = bench.attempt();
    ASSERT_EQ(206, refused.code) << refused.screen;
    EXPECT_NE(std::string::npos, refused.screen.find(c.detail)) << refused.screen;
    EXPECT_EQ("", memory_difference(bench.before, bench.memories())) << "the radio was written to";
    EXPECT_EQ(KEPT, contents(elsewhere.file()));
    const std::string log = contents(bench.file("mptupg.log"));
    EXPECT_NE(std::string::npos, log.find(std::string("\t206\t")) ) << log;
    EXPECT_NE(std::string::npos, log.find(c.detail)) << log;
    EXPECT_EQ(0, bench.exit_program());
    struct stat st {};
    EXPECT_EQ(0, lstat(bench.file(c.name).c_str(), &st)) << "left for the technician to see";
    EXPECT_FALSE(std::ifstream(elsewhere.dir.file("codeplugs")).good());
}

INSTANTIATE_TEST_SUITE_P(EachName, RefusedAtKeyPress, ::testing::ValuesIn(REFUSED),
                         [](const ::testing::TestParamInfo<RefusedCase> &each) { return std::string(each.param.what); });

// The service log and the lock file made second names of a file elsewhere:
// the radio is upgraded, that file keeps its bytes, and the technician reads
// why the attempt's line is not in the log.
TEST(FilesWrittenInPlace, NeverWriteThroughASecondNameIntoAFileElsewhere)
{
    for (const char *name : {"mptupg.log", "mptupg.lck"}) {
        SCOPED_TRACE(name);
        UpgradeBench bench(demo_radio_profile());
        ASSERT_TRUE(bench.ready);
        Elsewhere elsewhere;
        ASSERT_EQ(0, hard_link(bench.file(name), elsewhere));
        ASSERT_TRUE(bench.start_program({"-BD"}));
        const Attempt upgraded = bench.attempt();
        ASSERT_EQ(0, upgraded.code) << upgraded.screen;
        expect_upgraded(bench, bench.memories());
        EXPECT_EQ(KEPT, contents(elsewhere.file()));
        if (std::string(name) == "mptupg.log") {
            EXPECT_NE(std::string::npos,
                      upgraded.screen.find("The service log mptupg.log was not written: a hard link to a file elsew"))
                << upgraded.screen;
        } else {
            EXPECT_NE(std::string::npos, contents(bench.file("mptupg.log")).find("\t0\t")) << "logged";
        }
        EXPECT_EQ(0, bench.exit_program());
        EXPECT_EQ(KEPT, contents(elsewhere.file()));
    }
}

// In a station the backup is named by the radio's serial number: a directory
// of that name is found before the radio is written to, and the service log
// names it.
TEST(StationFilesAtKeyPress, ABackupNameTakenByADirectoryIsRefusedBeforeTheRadioIsWritten)
{
    constexpr int ROW_TIMEOUT_MS = 60000;
    StationBench bench;
    RadioProfile profile = resume_radio_profile("demo");
    profile.internal.serial_number = "DIRCHK0001";
    const std::string radio = bench.make_radio("radio", profile);
    const RadioMemories before = memories_of(radio);
    const std::string backup = "orig_ext-DIRCHK0001.img";
    ASSERT_EQ(0, mkdir(bench.dir.file(backup).c_str(), 0755));
    bench.add_port(radio);
    bench.start_station({"-BD"});
    ASSERT_TRUE(bench.wait_rows({0}, "FAILED 206", ROW_TIMEOUT_MS)) << bench.row(0);
    EXPECT_EQ(0, bench.end_station());
    EXPECT_EQ("", memory_difference(before, bench.radio_after(0))) << "the radio was written to";
    const std::string log = contents(bench.dir.file("mptupg.log"));
    EXPECT_NE(std::string::npos, log.find(backup + ": a directory, not a file: move it aside")) << log;
}

}  // namespace
