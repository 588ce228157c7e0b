// Every file a program is given, or finds in its directory, as a directory and
// as a FIFO where an open would wait for the other end: each program says what
// is wrong with it and ends cleanly, within a time limit, so that a hang or an
// abort fails here.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/radio_profile.h"
#include "sim/sim_radio.h"
#include "tests/support/mptupg_screens.h"
#include "tests/support/pty_process.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
constexpr int QUICK_MS = 5000;  // a refusal takes milliseconds; a hang is killed here
constexpr int SCREEN_TIMEOUT_MS = 10000;
constexpr int UPGRADE_TIMEOUT_MS = 60000;
constexpr int TONE_WAIT_MS = 1200;  // the longest screen tone and a margin

constexpr const char *FOLDER = "folder";
constexpr const char *PIPE = "pipe";

// A scratch directory with a sound packed image file, a saved internal EEPROM
// and codeplug of the demo radio, a directory and a FIFO.
class FileArgumentsDir {
public:
    FileArgumentsDir()
    {
        EXPECT_EQ(0, run_program(BIN + "/mkimage", {"--pattern", "-o", "mpt_stg4.img"}, dir.path(), {}).status);
        SimRadio radio;
        RadioProfile demo;
        bool known = false;
        EXPECT_EQ("", parse_profile_option("--demo", "", demo, &known));
        EXPECT_EQ("", apply_radio_profile(demo, radio));
        const std::vector<uint8_t> internal = radio.peek(0, 0, 512);
        const std::vector<uint8_t> codeplug = radio.peek(0, 0x200, 8192);
        std::ofstream(dir.file("int.bin"), std::ios::binary)
            .write(reinterpret_cast<const char *>(internal.data()), static_cast<std::streamsize>(internal.size()));
        std::ofstream(dir.file("old.bin"), std::ios::binary)
            .write(reinterpret_cast<const char *>(codeplug.data()), static_cast<std::streamsize>(codeplug.size()));
        make(FOLDER, true);
        make(PIPE, false);
    }
    // name made a directory (folder) or a FIFO.
    void make(const std::string &name, bool folder) const
    {
        const std::string path = dir.file(name);
        EXPECT_EQ(0, folder ? mkdir(path.c_str(), 0755) : mkfifo(path.c_str(), 0644)) << path;
    }
    ScratchDir dir{false};
};

// --- The programs that run to their end without a terminal --------------------

struct ToolCase {
    const char *what;
    std::string program;
    std::vector<std::string> args;
    std::string said;  // in what the program prints, standard output or error
};

std::vector<ToolCase> tool_cases()
{
    std::vector<ToolCase> cases;
    for (const std::string f : {FOLDER, PIPE}) {
        const std::vector<ToolCase> each = {
            {"mptconv internal IN", "mptconv", {"internal", f, "out.bin"}, f + " is not a regular file"},
            {"mptconv internal OUT", "mptconv", {"internal", "int.bin", f}, f + " exists and is not a regular file"},
            {"mptconv external --internal", "mptconv", {"external", "--internal", f, "old.bin", "out.bin"},
             f + " is not a regular file"},
            {"mptconv external --image", "mptconv",
             {"external", "--internal", "int.bin", "--image", f, "old.bin", "out.bin"},
             f + " is not a regular file; the packed image file is a file of 1902597 bytes"},
            {"mptconv external OLD", "mptconv", {"external", "--internal", "int.bin", f, "out.bin"},
             f + " is not a regular file"},
            {"mptconv external OUT", "mptconv", {"external", "--internal", "int.bin", "old.bin", f},
             f + " exists and is not a regular file"},
            {"mkimage NAME=FILE", "mkimage", {"-o", "out.img", "VOSK_BTS=" + f},
             f + ": " + (f == FOLDER ? "Is a directory" : "not a regular file")},
            {"mkimage -o", "mkimage", {"-o", f}, f + " exists and is not a regular file"},
            {"radiosim --memory", "radiosim", {"--memory", f}, f + " is not a regular file"},
            {"radiosim --transcript", "radiosim", {"--transcript", f}, f + " is not a regular file"},
            {"radiosim --link", "radiosim", {"--link", f}, f + " exists and is not a symbolic link"},
            {"mptcmd --trace", "mptcmd", {"--port", "radio", "--trace", f, "010005"},
             "cannot write the trace to " + f + ": " + (f == FOLDER ? "Is a directory" : "not a regular file")},
        };
        cases.insert(cases.end(), each.begin(), each.end());
    }
    return cases;
}

TEST(FileArguments, EveryToolSaysWhatIsWrongWithADirectoryOrAFifoAndEnds)
{
    FileArgumentsDir files;
    for (const ToolCase &c : tool_cases()) {
        SCOPED_TRACE(std::string(c.what) + " " + c.args.back() + " / " + c.said);
        const ProgramRun run = run_program(BIN + "/" + c.program, c.args, files.dir.path(), {}, QUICK_MS);
        EXPECT_EQ(1, run.status) << "a clean exit with a failure, not a signal or a hang";
        EXPECT_NE(std::string::npos, (run.out + run.err).find(c.said)) << run.out << run.err;
        EXPECT_FALSE(std::ifstream(files.dir.file("out.bin")).good());
        EXPECT_FALSE(std::ifstream(files.dir.file("out.img")).good());
    }
    struct stat st {};
    EXPECT_EQ(0, stat(files.dir.file(PIPE).c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "never replaced";
}

// mptcmd's images: an S-record file named in a command, and the packed image
// file of the list names in the current directory.
TEST(FileArguments, MptcmdRefusesAnImageThatIsADirectoryOrAFifo)
{
    FileArgumentsDir files;
    SimRadio radio;
    ASSERT_EQ(0, radio.open());
    radio.start();
    for (const std::string f : {FOLDER, PIPE}) {
        SCOPED_TRACE(f);
        const ProgramRun srecord = run_program(BIN + "/mptcmd", {"--port", radio.slave_path(), "010005", "0C0100000000" + f},
                                               files.dir.path(), {}, QUICK_MS);
        EXPECT_EQ(1, srecord.status);
        EXPECT_NE(std::string::npos, srecord.out.find("RESULT 20 0C0100000000" + f)) << srecord.out;

        ScratchDir elsewhere(false);
        const std::string packed = elsewhere.file("mpt_stg4.img");
        ASSERT_EQ(0, f == FOLDER ? mkdir(packed.c_str(), 0755) : mkfifo(packed.c_str(), 0644));
        const ProgramRun listed = run_program(BIN + "/mptcmd", {"--port", radio.slave_path(), "010005", "0C0100000000VOSK_BTS"},
                                              elsewhere.path(), {}, QUICK_MS);
        EXPECT_EQ(1, listed.status);
        const std::string why = f == FOLDER ? "a directory, not a file" : "not a regular file";
        EXPECT_NE(std::string::npos,
                  listed.out.find("RESULT 40 0C0100000000VOSK_BTS IMAGE FILE NOT PRESENT: mpt_stg4.img: " + why))
            << listed.out;
    }
    radio.stop();
}

// --- mptupg, whose files are in its directory -----------------------------------

struct MptupgCase {
    const char *what;
    const char *name;        // the file of mptupg's directory made a directory or a FIFO
    bool folder;
    int code;                // the failure screen's code; 0: the success screen
    bool at_start_up;        // the failure screen comes before the idle screen
    const char *extra_line;  // expected on the screen, or ""
};

const MptupgCase MPTUPG_CASES[] = {
    {"packed_image_folder", "mpt_stg4.img", true, 40, true, "mpt_stg4.img: a directory, not a file"},
    {"packed_image_fifo", "mpt_stg4.img", false, 40, true, "mpt_stg4.img: not a regular file"},
    {"backup_folder", "orig_ext.img", true, 206, false, ""},
    {"backup_fifo", "orig_ext.img", false, 206, false, ""},
    {"transfer_file_folder", "new_ext.img", true, 206, false, ""},
    {"transfer_file_fifo", "new_ext.img", false, 206, false, ""},
    {"service_log_folder", "mptupg.log", true, 0, false, ""},
    {"service_log_fifo", "mptupg.log", false, 0, false, ""},
};

class MptupgFiles : public ::testing::TestWithParam<MptupgCase> {};

TEST_P(MptupgFiles, EndsTheAttemptWithAClearResultAndTheProgramCleanly)
{
    const MptupgCase &c = GetParam();
    FileArgumentsDir files;
    const std::string path = files.dir.file(c.name);
    if (std::string(c.name) == "mpt_stg4.img") {
        ASSERT_EQ(0, std::remove(path.c_str()));
    }
    files.make(c.name, c.folder);
    SimRadio radio;
    RadioProfile demo;
    bool known = false;
    ASSERT_EQ("", parse_profile_option("--demo", "", demo, &known));
    ASSERT_EQ("", apply_radio_profile(demo, radio));
    ASSERT_EQ(0, radio.open());
    radio.start();

    PtyProcess app(BIN + "/mptupg", {"-BD", "--port", radio.slave_path()}, files.dir.path(), {});
    if (c.at_start_up) {
        ASSERT_TRUE(app.wait_until(failure_screen_shown, SCREEN_TIMEOUT_MS)) << app.output;
    } else {
        ASSERT_TRUE(app.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) << app.output;
        app.pause(TONE_WAIT_MS);
        app.send(" ");
        ASSERT_TRUE(app.wait_until(c.code == 0 ? success_screen_shown : failure_screen_shown, UPGRADE_TIMEOUT_MS))
            << app.output;
    }
    if (c.code != 0) {
        EXPECT_TRUE(app.screen.contains("Error Code : " + std::to_string(c.code)));
    }
    if (*c.extra_line != '\0') {
        EXPECT_TRUE(app.screen.contains(c.extra_line));
    }
    app.pause(TONE_WAIT_MS);
    app.send(" ");
    if (!c.at_start_up) {
        ASSERT_TRUE(app.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) << app.output;
        app.pause(TONE_WAIT_MS);
        app.send("\x1b");
    }
    EXPECT_EQ(c.at_start_up ? 1 : 0, app.wait_exit(QUICK_MS));
    radio.stop();

    // Never replaced by a file; the transfer file's name is removed at the end
    // of the attempt, whatever it named.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        EXPECT_EQ(c.folder ? S_IFDIR : S_IFIFO, st.st_mode & S_IFMT);
    } else {
        EXPECT_STREQ("new_ext.img", c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(EachFile, MptupgFiles, ::testing::ValuesIn(MPTUPG_CASES),
                         [](const ::testing::TestParamInfo<MptupgCase> &each) { return std::string(each.param.what); });

// A wire trace asked for in the environment that cannot be written ends mptupg
// at start-up with the reason.
TEST(FileArguments, MptupgRefusesATraceThatIsADirectoryOrAFifo)
{
    FileArgumentsDir files;
    for (const std::string f : {FOLDER, PIPE}) {
        SCOPED_TRACE(f);
        PtyProcess app(BIN + "/mptupg", {}, files.dir.path(), {{"MPTUPG_TRACE", f}});
        EXPECT_EQ(1, app.wait_exit(QUICK_MS));
        const std::string why = f == FOLDER ? "Is a directory" : "not a regular file";
        EXPECT_NE(std::string::npos, app.output.find("cannot write the trace to " + f + ": " + why)) << app.output;
    }
}

}  // namespace
