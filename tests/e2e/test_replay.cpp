// A field failure replayed: the wire trace of an upgrade that failed on a
// simulated radio with a fault, answered back by radiosim --replay, takes
// mptupg to the same failure screen and code; an mptupg that asks for other
// bytes than the traced one did is told apart at the first differing byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/radio_profile.h"
#include "tests/e2e/upgrade_bench.h"
#include "tests/support/program_runner.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
constexpr int EXIT_REPLAY_DIFFERED = 3;
constexpr long FLASH_BLOCK_ADDRESS = 0xC600;  // an address the application's programming writes
constexpr long FRAME_IN_FLASH = 60;           // a frame while the application goes into FLASH

std::string read_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The screen without the rows that name the port: the traced radio and its
// replay are on terminals of their own.
std::string screen_without_port(const std::string &screen)
{
    std::istringstream rows(screen);
    std::string kept;
    for (std::string row; std::getline(rows, row);)
        if (row.find("pts/") == std::string::npos) kept += row + "\n";
    return kept;
}

struct FieldRun {
    int code = Attempt::NO_END;
    std::string screen;
    std::string trace;  // its path
};

// One attempt on a radio with the fault, traced, as in the field.
FieldRun field_failure(UpgradeBench &bench, const std::vector<std::string> &args)
{
    FieldRun run;
    run.trace = bench.file("field.trace");
    EXPECT_TRUE(bench.start_program(args, {{"MPTUPG_TRACE", run.trace}}));
    const Attempt attempt = bench.attempt();
    run.code = attempt.code;
    run.screen = attempt.screen;
    EXPECT_EQ(0, bench.exit_program());
    return run;
}

struct ReplayCase {
    const char *name;
    std::vector<std::string> args;
    SimFaults faults;
    int code;
};

SimFaults refused_flash_write()
{
    SimFaults faults;
    faults.refuse_write_at = FLASH_BLOCK_ADDRESS;
    return faults;
}

SimFaults power_cut_in_flash()
{
    SimFaults faults;
    faults.power_cut_at_frame = FRAME_IN_FLASH;
    return faults;
}

class Replay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(Replay, TheTracedFailureEndsOnTheSameScreenWithTheSameCode)
{
    const ReplayCase &c = GetParam();
    UpgradeBench field(demo_radio_profile(), c.faults);
    ASSERT_TRUE(field.ready);
    const FieldRun traced = field_failure(field, c.args);
    ASSERT_EQ(c.code, traced.code) << traced.screen;

    // The support engineer's bench: the same image file, no radio but the replay.
    UpgradeBench support(RadioProfile{});
    ASSERT_TRUE(support.ready);
    const std::string errors = support.file("radiosim.err");
    RadiosimProcess replay(BIN + "/radiosim", {"--replay", traced.trace}, support.dir.path(), errors);
    ASSERT_FALSE(replay.slave_path().empty());
    ASSERT_TRUE(support.start_program(c.args, {{"MPTUPG_COM1", replay.slave_path()}}));
    const Attempt replayed = support.attempt();
    EXPECT_EQ(c.code, replayed.code);
    EXPECT_EQ(screen_without_port(traced.screen), screen_without_port(replayed.screen));
    EXPECT_EQ(0, support.exit_program());
    EXPECT_EQ(0, replay.stop()) << read_text(errors);
    EXPECT_EQ(std::string::npos, read_text(errors).find("differs")) << read_text(errors);
}

INSTANTIATE_TEST_SUITE_P(
    FieldFailures, Replay,
    ::testing::Values(ReplayCase{"RefusedFlashWriteAt115200", {"-BD"}, refused_flash_write(), 31},
                      ReplayCase{"PowerCutInFlashAt19200", {}, power_cut_in_flash(), 29},
                      ReplayCase{"PowerCutInFlashAt9600", {"-B7"}, power_cut_in_flash(), 29}),
    [](const ::testing::TestParamInfo<ReplayCase> &p) { return std::string(p.param.name); });

// The trace was made at 115200 bits/s; this mptupg asks the loader for 57600:
// the speed code in the loader's download is the first byte that differs.
TEST(ReplayDifference, ARequestThatDiffersIsNamedWithItsLineAndByteAndTheExitStatusSaysSo)
{
    UpgradeBench field(demo_radio_profile(), refused_flash_write());
    ASSERT_TRUE(field.ready);
    const FieldRun traced = field_failure(field, {"-BD"});
    ASSERT_EQ(31, traced.code);

    UpgradeBench support(RadioProfile{});
    ASSERT_TRUE(support.ready);
    const std::string errors = support.file("radiosim.err");
    RadiosimProcess replay(BIN + "/radiosim", {"--replay", traced.trace}, support.dir.path(), errors);
    ASSERT_TRUE(support.start_program({"-BA"}, {{"MPTUPG_COM1", replay.slave_path()}}));
    const Attempt replayed = support.attempt();
    EXPECT_NE(31, replayed.code) << "the replay stops answering once the requests differ";
    EXPECT_EQ(0, support.exit_program());
    EXPECT_EQ(EXIT_REPLAY_DIFFERED, replay.stop());

    const std::string said = read_text(errors);
    EXPECT_NE(std::string::npos, said.find("radiosim: the PC's request differs from the trace at line ")) << said;
    EXPECT_NE(std::string::npos, said.find("= 4114 echoed 256 ")) << "the download's line: " << said;
    // The download's first line begins at the loader's byte 2 (0xFF and two
    // bytes went before it): byte 220 is the speed code at loader address 222.
    EXPECT_NE(std::string::npos, said.find("byte 220 of that line is 0x")) << said;
}

}  // namespace
