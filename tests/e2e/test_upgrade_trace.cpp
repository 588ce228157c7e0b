// The wire trace of whole upgrades of the demo radio through mptupg, as a
// support engineer receives it: small enough to send, the story of each
// attempt in its marks (begun, each step, ended with the result), the frames
// with the memories named as mptcmd's command strings name them, the stale
// bytes thrown away and the time-out that ended an attempt, and the bytes of
// the line given back exactly as the radio saw them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/radio_profile.h"
#include "tests/e2e/resume_check.h"
#include "tests/e2e/upgrade_bench.h"
#include "tests/e2e/upgrade_frames.h"
#include "tests/support/wire_trace.h"

namespace {

constexpr size_t TRACE_LIMIT = 1000000;  // bytes: one whole upgrade fits an e-mail
constexpr int ACK_TIMEOUT_MS = 500;      // what the PC waits for an acknowledgement

const std::vector<std::string> UPGRADE_STEPS = {
    "step: starting the radio's loader", "step: identifying the radio", "step state 0: starting the upgrade",
    "step state 1: erasing FLASH", "step state 2: programming FLASH", "step state 3: converting the internal EEPROM",
    "step state 4: converting the codeplug", "step state 5: restoring the IRB checksum",
};

std::vector<TracedByte> transcript_bytes(const SimRadio &radio)
{
    std::vector<TracedByte> seen;
    for (const SimTranscriptEntry &e : radio.transcript()) seen.push_back({e.from_pc, e.byte, e.pc_line_speed});
    return seen;
}

// The marks of the trace, in order: attempts and steps.
std::vector<std::string> marks(const WireTrace &trace)
{
    std::vector<std::string> found;
    for (const std::string &line : trace.lines)
        if (line.rfind("attempt ", 0) == 0 || line.rfind("step", 0) == 0) found.push_back(line);
    return found;
}

std::vector<std::string> attempt_marks(const std::vector<std::string> &steps, const std::string &end)
{
    std::vector<std::string> all = {"attempt begins"};
    all.insert(all.end(), steps.begin(), steps.end());
    all.push_back(end);
    return all;
}

class UpgradeTrace : public ::testing::Test {
protected:
    // One upgrade run on bench with the trace on, up to the program's exit.
    WireTrace traced_run(UpgradeBench &bench, std::vector<int> &codes, int attempts)
    {
        const std::string path = bench.file("wire.trace");
        EXPECT_TRUE(bench.start_program({}, {{"MPTUPG_TRACE", path}}));
        for (int i = 0; i < attempts; ++i) codes.push_back(bench.attempt().code);
        EXPECT_EQ(0, bench.exit_program());
        return read_wire_trace(path);
    }
};

TEST_F(UpgradeTrace, AWholeUpgradeIsUnderAMegabyteTellsItsStepsAndGivesBackItsBytes)
{
    UpgradeBench bench(demo_radio_profile());
    ASSERT_TRUE(bench.ready);
    std::vector<int> codes;
    const WireTrace trace = traced_run(bench, codes, 1);
    ASSERT_EQ(std::vector<int>{0}, codes);

    EXPECT_LE(trace.size, TRACE_LIMIT);
    EXPECT_TRUE(trace.well_formed);
    EXPECT_TRUE(trace.times_grow);
    EXPECT_EQ(transcript_bytes(bench.radio), trace.bytes);
    EXPECT_EQ(attempt_marks(UPGRADE_STEPS, "attempt ends: result 0 (Upgrade successfully completed.)"), marks(trace));
    // The frames of each memory, named as the command strings name them.
    for (const char *frame : {"> 19200 write memory 00 RAM address 0x2000 length 512, checksum ok ",
                              "> 19200 read memory 03 internal EEPROM address 0x000 length 255, checksum ok ",
                              "> 19200 read memory 02 external EEPROM address 0x81F5 length 11, checksum ok ",
                              "> 19200 raw F215 length 4 (erase FLASH), checksum ok F21540B8",
                              "> 19200 write memory 05 FLASH address ", "< 19200 acknowledgement 50",
                              "< 19200 status F4 length 6, checksum ok ", "= 4114 echoed "})
        EXPECT_TRUE(trace.has(frame)) << frame;
    EXPECT_FALSE(trace.has("timeout")) << "nothing was waited for in vain";
    EXPECT_FALSE(trace.has("discarded"));
}

// A stale answer left waiting, then a frame that gets no acknowledgement: the
// trace shows the bytes thrown away, the time-out with the time waited, the
// attempt's end with its code, and the next attempt resuming at the codeplug.
TEST_F(UpgradeTrace, ADiscardedAnswerAndATimeOutEndTheAttemptAndTheResumeFollows)
{
    const long answered_twice = recorded_frame("demo", Step::CodeplugWrite, 0);
    ASSERT_GE(answered_twice, 0);
    SimFaults faults;
    faults.duplicate_reply_at_frame = answered_twice;
    faults.no_ack_at_frame = answered_twice + 1;
    UpgradeBench bench(demo_radio_profile(), faults);
    ASSERT_TRUE(bench.ready);
    std::vector<int> codes;
    const WireTrace trace = traced_run(bench, codes, 2);
    ASSERT_EQ((std::vector<int>{29, 0}), codes);

    EXPECT_TRUE(trace.well_formed);
    EXPECT_EQ(transcript_bytes(bench.radio), trace.bytes) << "discarded bytes are on their < line only";
    // The first attempt ends in the codeplug's step, before the last.
    const std::vector<std::string> cut(UPGRADE_STEPS.begin(), UPGRADE_STEPS.end() - 1);
    std::vector<std::string> expected = attempt_marks(cut, "attempt ends: result 29 (");
    const std::vector<std::string> resumed = {"step: starting the radio's loader", "step: identifying the radio",
                                              "step state 4: converting the codeplug",
                                              "step state 5: restoring the IRB checksum"};
    const std::vector<std::string> second =
        attempt_marks(resumed, "attempt ends: result 0 (Upgrade successfully completed.)");
    expected.insert(expected.end(), second.begin(), second.end());
    std::vector<std::string> found = marks(trace);
    ASSERT_EQ(expected.size(), found.size()) << ::testing::PrintToString(found);
    const size_t first_end = cut.size() + 1;
    EXPECT_EQ(expected[first_end], found[first_end].substr(0, expected[first_end].size()));
    found[first_end] = expected[first_end];
    EXPECT_EQ(expected, found);

    // In the first attempt: the duplicate thrown away before the next frame,
    // which goes out and is waited for in vain.
    const size_t discarded = trace.find("discarded ");
    ASSERT_NE(std::string::npos, discarded);
    EXPECT_EQ(0u, trace.lines[discarded].find("discarded 7 bytes unread 50F4")) << trace.lines[discarded];
    EXPECT_EQ(0u, trace.lines[discarded + 1].find("> 19200 write memory 02 external EEPROM address "))
        << trace.lines[discarded + 1];
    const std::string &timeout = trace.lines[discarded + 2];
    int waited = 0;
    ASSERT_EQ(1, std::sscanf(timeout.c_str(), "timeout after %d ms awaiting 1 byte, 0 came", &waited)) << timeout;
    EXPECT_GE(waited, ACK_TIMEOUT_MS);
    EXPECT_EQ(0u, trace.lines[discarded + 3].find("attempt ends: result 29")) << trace.lines[discarded + 3];
}

}  // namespace
