// Every program answers --help and --version before anything else; mkimage
// alone asks how it is used; --list-ports lists what the machine has;
// radiosim --link gives its terminal a fixed name; cmake --install puts the
// programs and their manual pages where Linux tools go.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial_ports_list.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
const char *const PROGRAMS[] = {"mptupg", "mptcmd", "radiosim", "mkimage", "mptconv"};

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(ProgramHelp, EveryProgramAnswersHelpAndVersionOnStdoutWithStatusZero)
{
    for (const char *program : PROGRAMS) {
        SCOPED_TRACE(program);
        ScratchDir dir(false);
        // Before anything else: behind an argument the program would refuse.
        const ProgramRun help = run_program(BIN + "/" + program, {"--no-such-option", "--help"}, dir.path(), {});
        EXPECT_EQ(0, help.status);
        EXPECT_TRUE(has(help.out, "usage: ")) << help.out;
        EXPECT_EQ("", help.err);
        const ProgramRun version = run_program(BIN + "/" + program, {"--version"}, dir.path(), {});
        EXPECT_EQ(0, version.status);
        EXPECT_EQ(std::string(program) + " " + MPT_RELEASE + "\n", version.out);
        // Nothing else was done: no image file, no log, no temporary file.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

TEST(ProgramHelp, MptupgListsItsEnvironmentAndFilesMptcmdEachCommandTypeAndMptconvItsOptions)
{
    ScratchDir dir(false);
    // With no terminal at all.
    const std::string mptupg = run_program(BIN + "/mptupg", {"-B9", "--help"}, dir.path(), {}).out;
    for (const char *part : {"MPTUPG_COM1", "MPTUPG_COM2", "MPTUPG_TRACE", "mpt_stg4.img", "orig_ext.img",
                             "new_ext.img", "mptupg.log", "--port", "--list-ports", "-B<c>", "-C2", "Exit status"})
        EXPECT_TRUE(has(mptupg, part)) << part;
    const std::string mptcmd = run_program(BIN + "/mptcmd", {"--help"}, dir.path(), {}).out;
    for (const char *example : {"010005", "02F119", "03F119", "0403000000000010", "0502000081FF000103",
                                "0C0100000000VOSK_BTS", "--trace"})
        EXPECT_TRUE(has(mptcmd, example)) << example;
    const std::string mptconv = run_program(BIN + "/mptconv", {"--help"}, dir.path(), {}).out;
    for (const char *part : {"mptconv internal IN.bin OUT.bin", "mptconv external", "  --internal INT.bin ",
                             "  --image FILE ", "  --time YYYY-MM-DDTHH:MM ", "RESULT 207"})
        EXPECT_TRUE(has(mptconv, part)) << part;
}

TEST(ProgramHelp, MkimageWithoutArgumentsPrintsItsUsageAndWritesNothing)
{
    ScratchDir dir(false);
    const ProgramRun run = run_program(BIN + "/mkimage", {}, dir.path(), {});
    EXPECT_EQ(2, run.status);
    EXPECT_TRUE(has(run.err, "usage: mkimage")) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The machine's devices, and the one the options and the environment choose
// marked (or named below them when it is none of them).
TEST(ListPorts, PrintsTheMachinesSerialDevicesAndThePortTheProgramWouldOpen)
{
    const std::vector<SerialPortInfo> ports = find_serial_ports();
    const struct {
        std::vector<std::string> args;
        std::string device, whose;
    } cases[] = {
        {{"--list-ports"}, "/dev/ttyUSB4", "COM1 (MPTUPG_COM1)"},
        {{"--list-ports", "-C2"}, "/dev/ttyUSB5", "COM2 (MPTUPG_COM2)"},
        {{"-c2", "--port", "/dev/ttyS3", "--list-ports"}, "/dev/ttyS3", "COM2 (--port)"},
    };
    for (const char *program : {"mptupg", "mptcmd"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.args.front());
            std::string expected;
            for (const std::string &line : serial_port_lines(ports, c.device, std::string(program) + "'s " + c.whose))
                expected += line + "\n";
            const ProgramRun run = run_program(BIN + "/" + program, c.args, "",
                                               {{"MPTUPG_COM1", "/dev/ttyUSB4"}, {"MPTUPG_COM2", "/dev/ttyUSB5"}});
            EXPECT_EQ(0, run.status);
            EXPECT_EQ(expected, run.out);
        }
    }
}

TEST(RadiosimLink, MakesTheLinkToItsTerminalAndRemovesItAtExit)
{
    ScratchDir dir(false);
    const std::string link = dir.file("radio.tty");
    // One left by a radiosim that was killed is replaced.
    ASSERT_EQ(0, symlink("/dev/pts/999", link.c_str()));
    {
        RadiosimProcess sim(BIN + "/radiosim", {"--link", link}, dir.path());
        ASSERT_FALSE(sim.slave_path().empty());
        char target[PATH_MAX] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(sim.slave_path(), target);
        EXPECT_EQ(0, sim.stop());
    }
    struct stat st {};
    EXPECT_NE(0, lstat(link.c_str(), &st)) << "removed at exit";

    // A file of that name is somebody's: left alone, and no radio.
    std::ofstream(link) << "notes";
    const ProgramRun run = run_program(BIN + "/radiosim", {"--link", link}, dir.path(), {}, 5000);
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(has(run.err, "not a symbolic link")) << run.err;
    std::ifstream kept(link);
    std::string text;
    kept >> text;
    EXPECT_EQ("notes", text);
}

TEST(Install, PutsTheProgramsInBinAndAManualPageEachInShareManMan1)
{
    ScratchDir prefix(false);
    const std::string command = "cmake --install " + BIN + " --prefix " + prefix.path() + " >/dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));
    for (const char *program : PROGRAMS) {
        SCOPED_TRACE(program);
        EXPECT_EQ(0, access((prefix.file("bin/") + program).c_str(), X_OK));
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix.file("share/man/man1/") + program + ".1"));
    }
    std::ifstream page(prefix.file("share/man/man1/mptupg.1"));
    const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    for (const char *section : {".SH OPTIONS", ".SH ENVIRONMENT", ".SH FILES", ".SH EXIT STATUS", ".SH RESULT CODES"})
        EXPECT_TRUE(has(text, section)) << section;
    for (const char *code : {".B 27\n", ".B 36\n", ".B 210\n", "MPTUPG_TRACE", "mptupg.log"})
        EXPECT_TRUE(has(text, code)) << code;
    EXPECT_FALSE(has(text, "@MPT_RELEASE@"));
}

}  // namespace
