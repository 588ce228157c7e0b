// mptupg --bundle SERIAL as support receives it: the .tar.gz opened with tar
// holds exactly that radio's log lines, traced attempts and archived files,
// and nothing of a radio whose serial begins the same way; an existing -o
// file is never replaced; a serial that looks like a path stays inside.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;

// Radio A's serial is 9 characters (padded with a blank by the radio) and is
// the start of radio B's.
constexpr const char *SERIAL_A = "000000001";
constexpr const char *SERIAL_B = "0000000010";
constexpr const char *HEX_A = "30303030303030303120";  // its ten bytes, as a trace shows them
constexpr const char *HEX_B = "30303030303030303130";

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string log_line(const char *serial, const char *result)
{
    return std::string("2026-03-04 10:22:01\t12\t") + serial + "\tQX4MJ08D6A00\t8\t-\t0\t6\t" + result + "\twords\n";
}

// One attempt of a trace whose identity read answers with serial_hex.
std::string traced_attempt(const std::string &serial_hex, const char *result)
{
    return std::string("1.000000 attempt begins\n1.000100 > 19200 read memory 03 internal EEPROM address 0x000 "
                       "length 26, checksum ok F5000000\n1.000200 < 19200 reply 4E01 4E010000") +
           serial_hex + "5158\n1.000300 attempt ends: result " + result + "\n";
}

std::vector<std::string> listing(const std::string &archive)
{
    const ProgramRun tar = run_program("/bin/tar", {"-tzf", archive}, "", {});
    EXPECT_EQ(0, tar.status) << tar.err;
    std::vector<std::string> names;
    std::istringstream in(tar.out);
    for (std::string line; std::getline(in, line);) names.push_back(line.substr(line.find('/') + 1));
    std::sort(names.begin(), names.end());
    return names;
}

std::string member(const std::string &archive, const std::string &name)
{
    return run_program("/bin/tar", {"-xzOf", archive, "--wildcards", "*/" + name}, "", {}).out;
}

class SupportBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(dir.file("mptupg.log"), "start\tseconds\tserial\tmodel\n" + log_line(SERIAL_A, "33") +
                                               log_line(SERIAL_B, "0") + log_line(SERIAL_A, "0"));
        const std::string header = "# wire trace begun 2026-03-04 10:22:01 local time\n";
        write_file(dir.file("both.trace"), header + traced_attempt(HEX_B, "0") + traced_attempt(HEX_A, "33"));
        write_file(dir.file("b-only.trace"), header + traced_attempt(HEX_B, "0"));
        write_file(dir.file("elsewhere.txt"), "not a trace " + std::string(HEX_A));
        ASSERT_EQ(0, mkdir(dir.file("codeplugs").c_str(), 0755));
        for (const char *name : {"000000001_20-20260304-102201.img", "000000001_20-20260304-102201-internal.img",
                                 "0000000010-20260304-102300.img"})
            write_file(dir.file("codeplugs/") + name, std::string(8192, 'C'));
        write_file(dir.file("mpt_stg4.img"), std::string("\x36\xED\x15\xAE", 4));
    }

    ProgramRun bundle(const std::vector<std::string> &args)
    {
        std::vector<std::string> all = {"--bundle"};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(BIN + "/mptupg", all, dir.path(), {});
    }

    ScratchDir dir{false};
};

TEST_F(SupportBundle, HoldsExactlyThatRadiosFilesAndNothingOfARadioWhoseSerialItBegins)
{
    const ProgramRun run = bundle({SERIAL_A, "-o", "a.tar.gz"});
    ASSERT_EQ(0, run.status) << run.err;
    const std::string archive = dir.file("a.tar.gz");
    EXPECT_EQ((std::vector<std::string>{"codeplugs/000000001_20-20260304-102201-internal.img",
                                        "codeplugs/000000001_20-20260304-102201.img", "manifest.txt", "mptupg.log",
                                        "traces/both.trace"}),
              listing(archive));

    const std::string log = member(archive, "mptupg.log");
    EXPECT_EQ("start\tseconds\tserial\tmodel\n" + log_line(SERIAL_A, "33") + log_line(SERIAL_A, "0"), log);
    const std::string trace = member(archive, "traces/both.trace");
    EXPECT_NE(std::string::npos, trace.find(HEX_A));
    EXPECT_EQ(std::string::npos, trace.find(HEX_B)) << "radio B's attempt is cut out: " << trace;
    EXPECT_EQ(0u, trace.find("# wire trace begun ")) << "the trace's header stays";

    const std::string manifest = member(archive, "manifest.txt");
    for (const char *line : {"serial: 000000001\n", "release: mptupg R", "host: ",
                             "image file: mpt_stg4.img 0x36ED15AE 1999-03-15 14:14:06 UTC\n",
                             "traces/both.trace: from both.trace, 1 of its 2 attempts"})
        EXPECT_NE(std::string::npos, manifest.find(line)) << line << " in\n" << manifest;
}

TEST_F(SupportBundle, AnExistingOutputIsLeftAsItIsAndTheDefaultNameIsNew)
{
    write_file(dir.file("taken.tar.gz"), "keep me");
    const ProgramRun refused = bundle({SERIAL_B, "-o", "taken.tar.gz"});
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("taken.tar.gz exists; it is left as it is")) << refused.err;
    std::ifstream kept(dir.file("taken.tar.gz"));
    EXPECT_EQ("keep me", std::string(std::istreambuf_iterator<char>(kept), {}));

    const ProgramRun made = bundle({SERIAL_B});
    ASSERT_EQ(0, made.status) << made.err;
    const size_t at = made.out.find("wrote bundle-0000000010-");
    ASSERT_NE(std::string::npos, at) << made.out;
    const std::string name = made.out.substr(at + 6, made.out.find(' ', at + 6) - at - 6);
    EXPECT_EQ((std::vector<std::string>{"codeplugs/0000000010-20260304-102300.img", "manifest.txt", "mptupg.log",
                                        "traces/b-only.trace", "traces/both.trace"}),
              listing(dir.file(name)));
}

TEST_F(SupportBundle, ASerialThatLooksLikeAPathOrHoldsNothingWritesNoFileOutside)
{
    for (const char *serial : {"../x", "/etc", "a/b"}) {
        const ProgramRun run = bundle({serial});
        EXPECT_EQ(1, run.status) << serial << ": nothing of such a radio here";
        EXPECT_NE(std::string::npos, run.err.find("no bundle written")) << run.err;
    }
    const ProgramRun too_long = bundle({"00000000001"});
    EXPECT_EQ(2, too_long.status);
    // A serial with a '/' that has an archived file: its name in the bundle is escaped.
    write_file(dir.file("codeplugs/a_2Fb_20_20_20_20_20_20_20-20260304-102201.img"), "x");
    const ProgramRun run = bundle({"a/b", "-o", "slash.tar.gz"});
    ASSERT_EQ(0, run.status) << run.err;
    for (const std::string &name : listing(dir.file("slash.tar.gz")))
        EXPECT_EQ(std::string::npos, name.find("..")) << name;
    const ProgramRun tar = run_program("/bin/tar", {"-tzf", dir.file("slash.tar.gz")}, "", {});
    EXPECT_EQ(0u, tar.out.find("bundle-a_2Fb_20_20")) << tar.out;
}

}  // namespace
