// Every program answers --help and --version before anything else; mkimage
// alone asks how it is used; --list-ports lists what the machine has;
// radiosim --link gives its terminal a fixed name; cmake --install puts the
// programs and their manual pages where Linux tools go.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codeplug/memory_copies.h"
#include "platform/serial_ports_list.h"
#include "radio/memory_ops.h"
#include "upgrade/state_machine.h"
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
                             "new_ext.img", "mptupg.log", "mptupg.lck", "codeplugs/", "--port", "--list-ports", "--verify",
                             "--accept-default-codeplug", "-B<c>", "-C2",
                             "Exit status"})
        EXPECT_TRUE(has(mptupg, part)) << part;
    const std::string mptcmd = run_program(BIN + "/mptcmd", {"--help"}, dir.path(), {}).out;
    for (const char *example : {"010005", "02F119", "03F119", "0403000000000010", "0502000040000001A5",
                                "0C0100000000VOSK_BTS", "--trace"})
        EXPECT_TRUE(has(mptcmd, example)) << example;
    const std::string mptconv = run_program(BIN + "/mptconv", {"--help"}, dir.path(), {}).out;
    for (const char *part : {"mptconv internal (IN.bin | --memory FILE) [OUT.bin | -]", "mptconv external",
                             "  --internal INT.bin ", "  --memory FILE ", "  --image FILE ", "  --time YYYY-MM-DDTHH:MM\n",
                             "RESULT 207"})
        EXPECT_TRUE(has(mptconv, part)) << part;
}

// A mistyped long option used to be ignored and the default port used: it is
// a usage error on stderr, before anything in the directory is touched.
TEST(ProgramUsage, MptupgAndMptcmdRefuseALongOptionTheyDoNotKnow)
{
    const struct { const char *program; std::vector<std::string> args; const char *named; } cases[] = {
        {"mptupg", {"--prot", "/dev/ttyUSB0"}, "--prot"},
        {"mptupg", {"-B9", "--verbose"}, "--verbose"},
        {"mptupg", {"--trace", "t.txt"}, "--trace"},
        {"mptcmd", {"--prot", "/dev/ttyUSB0", "010005"}, "--prot"},
        {"mptcmd", {"010005", "--tarce=t.txt"}, "--tarce=t.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.named);
        ScratchDir dir(false);
        const std::string leftover = dir.file("TMP00001.$$$");
        std::ofstream(leftover) << "an image converted by a run that was stopped";
        const ProgramRun run =
            run_program(BIN + "/" + c.program, c.args, dir.path(), {{"MPTUPG_COM1", "/nonexistent/ttyS9"}});
        EXPECT_EQ(2, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_TRUE(has(run.err, std::string(c.program) + ": unknown option " + c.named + "\n")) << run.err;
        EXPECT_TRUE(has(run.err, "usage: ")) << run.err;
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()),
                                   std::filesystem::directory_iterator()))
            << "nothing made, nothing swept";
    }
}

// The write commands a technician is shown as examples (the README's by-hand
// session, mptcmd --help, the manual page), taken from the text: every word of
// 16 or more hex digits that starts with 05.
std::vector<std::string> example_writes(const std::string &text)
{
    std::vector<std::string> writes;
    std::string word;
    auto take = [&] {
        if (word.size() >= 16 && word.compare(0, 2, "05") == 0 &&
            word.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
            writes.push_back(word);
        word.clear();
    };
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) word += c;
        else take();
    }
    take();
    return writes;
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A by-hand write into what the upgrade keeps in the radio changes what the
// next mptupg does: a state byte written into the upgrade record made it skip
// programming FLASH and show success. The examples write only external EEPROM
// that no upgrade reads or writes.
TEST(ProgramHelp, ExampleWritesTouchNothingAnUpgradeUses)
{
    const std::string readme = file_text(MPT_SOURCE_DIR "/README.md");
    const size_t by_hand = readme.find("## Talking to a radio by hand");
    ASSERT_NE(by_hand, std::string::npos);
    const std::string session = readme.substr(by_hand, readme.find("\n## ", by_hand + 1) - by_hand);
    ScratchDir dir(false);
    const std::string help = run_program(BIN + "/mptcmd", {"--help"}, dir.path(), {}).out;
    const std::string manual = file_text(MPT_SOURCE_DIR "/man/mptcmd.1.in");

    struct Range {
        const char *what;
        unsigned first, end;  // end exclusive
    };
    const Range used[] = {
        {"the codeplug", EXT_EE_BASE, EXT_EE_END},
        {"the upgrade record", UPGRADE_RECORD_ADDRESS, UPGRADE_RECORD_ADDRESS + UPGRADE_RECORD_SIZE},
    };
    for (const auto &[where, text] : {std::pair<const char *, std::string>{"README", session},
                                      {"mptcmd --help", help}, {"mptcmd.1", manual}}) {
        SCOPED_TRACE(where);
        const std::vector<std::string> writes = example_writes(text);
        EXPECT_FALSE(writes.empty()) << "no write example found";
        for (const std::string &w : writes) {
            SCOPED_TRACE(w);
            EXPECT_EQ(w.substr(2, 2), "02") << "only external EEPROM is free of the upgrade";
            const unsigned address = static_cast<unsigned>(std::stoul(w.substr(6, 6), nullptr, 16));
            const unsigned length = static_cast<unsigned>(std::stoul(w.substr(12, 4), nullptr, 16));
            EXPECT_LE(address + length, EEPROM_TOP_ADDRESS + 1);
            for (const Range &r : used)
                EXPECT_TRUE(address + length <= r.first || address >= r.end) << "writes into " << r.what;
        }
    }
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
