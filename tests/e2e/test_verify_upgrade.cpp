// mptupg on a radio that confirms a write it never makes. The EEPROM writes
// (the internal EEPROM, the codeplug, the upgrade record) are read back on
// every upgrade, FLASH only with --verify: where the read-back covers the
// write, code 213 names the byte, the radio's stored state is not advanced,
// and once the radio keeps its writes again the next attempt makes that step
// again and finishes the radio as an uninterrupted upgrade; a dropped FLASH
// write without --verify ends on the success screen over an application that
// is not what was sent. The service log says what was read back, and at what
// speed the link ran.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/e2e/upgrade_bench.h"

namespace {

constexpr int EEPROM = 0;  // memory codes on the wire
constexpr int FLASH = 4;
constexpr uint32_t APPLICATION_BYTE = 0x1000;  // inside every group's application
constexpr int NOT_STORED = 0;                  // record_state of a radio with no valid record

struct DroppedStep {
    const char *name;
    int memory;
    uint32_t address;    // 0: the last byte the internal EEPROM conversion changes
    int state_left;      // the radio's stored state after the 213
    const char *detail;  // how the failure line begins
    bool always;         // read back without --verify too
};

void PrintTo(const DroppedStep &s, std::ostream *os) { *os << s.name; }

// The last internal EEPROM address the conversion changes: written in state
// 3 only (the IRB checksum, written in states 0 and 5, lies at the front).
uint32_t last_internal_change(const UpgradeBench &bench)
{
    const RadioMemories after = expected_after_upgrade(bench.profile, bench.before, bench.packed, LocalTime{});
    for (uint32_t a = static_cast<uint32_t>(after.internal.size()); a-- > 0;)
        if (after.internal[a] != bench.before.internal[a]) return a;
    ADD_FAILURE() << "the conversion changes nothing in the internal EEPROM";
    return 0;
}

void drop_writes(UpgradeBench &bench, const DroppedStep &step)
{
    bench.radio.stop();
    bench.radio.faults.drop_write_memory = step.memory;
    bench.radio.faults.drop_write_at = step.address != 0 ? step.address : last_internal_change(bench);
    bench.radio.start();
}

void keep_writes(UpgradeBench &bench)
{
    bench.radio.stop();
    bench.radio.faults = SimFaults{};
    bench.radio.start();
}


// The named fields of the service log's last line.
std::map<std::string, std::string> last_log_line(const UpgradeBench &bench)
{
    std::ifstream log(bench.file("mptupg.log"));
    std::string header, line, last;
    std::getline(log, header);
    while (std::getline(log, line))
        if (!line.empty()) last = line;
    std::map<std::string, std::string> fields;
    std::istringstream names(header), values(last);
    std::string name, value;
    while (std::getline(names, name, '\t') && std::getline(values, value, '\t')) fields[name] = value;
    return fields;
}

class VerifyUpgrade : public ::testing::TestWithParam<DroppedStep> {
protected:
    // The attempt that meets the dropped write reads it back: 213, the state
    // not advanced; the next, on a radio that keeps its writes, finishes it.
    static void expect_caught_and_redone(UpgradeBench &bench)
    {
        const DroppedStep &step = GetParam();
        const Attempt failed = bench.attempt();
        ASSERT_EQ(213, failed.code) << failed.screen;
        EXPECT_NE(std::string::npos, failed.screen.find("RADIO MEMORY DIFFERS FROM WHAT WAS WRITTEN")) << failed.screen;
        EXPECT_NE(std::string::npos, failed.screen.find(step.detail)) << failed.screen;
        EXPECT_NE(std::string::npos, failed.screen.find(": try again")) << failed.screen;
        EXPECT_EQ(step.state_left, record_state(bench.memories()));

        keep_writes(bench);
        const Attempt next = bench.attempt();
        ASSERT_EQ(0, next.code) << next.screen;
        expect_upgraded(bench, bench.memories());
        EXPECT_EQ(0, bench.exit_program());
        EXPECT_TRUE(bench.radio.speed_errors().empty()) << bench.radio.speed_errors().front();
    }
};

TEST_P(VerifyUpgrade, WithoutItOnlyADroppedFlashWriteEndsOnTheSuccessScreen)
{
    const DroppedStep &step = GetParam();
    UpgradeBench bench(demo_radio_profile());
    ASSERT_TRUE(bench.ready);
    drop_writes(bench, step);
    ASSERT_TRUE(bench.start_program());
    if (step.always) {
        expect_caught_and_redone(bench);
        return;
    }
    const Attempt a = bench.attempt();
    EXPECT_EQ(0, a.code) << a.screen;
    const RadioMemories after = bench.memories();
    EXPECT_NE("", memory_difference(expected_after_upgrade(bench, after), after))
        << "the radio kept every write after all";
    EXPECT_EQ(0, bench.exit_program());
}

TEST_P(VerifyUpgrade, ADroppedWriteStopsTheStepAndTheNextAttemptRedoesIt)
{
    UpgradeBench bench(demo_radio_profile());
    ASSERT_TRUE(bench.ready);
    drop_writes(bench, GetParam());
    ASSERT_TRUE(bench.start_program({"--verify"}));
    expect_caught_and_redone(bench);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, VerifyUpgrade,
    ::testing::Values(DroppedStep{"application", FLASH, APPLICATION_BYTE, 2, "FLASH at 0x01000: expected ", false},
                      DroppedStep{"internal_eeprom", EEPROM, 0, 3, "internal EEPROM at 0x0", true},
                      DroppedStep{"codeplug", EEPROM, HEADER_TIME_ADDRESS, 4, "external EEPROM at 0x0", true},
                      DroppedStep{"state_byte", EEPROM, RECORD_STATE_ADDRESS, NOT_STORED,
                                  "external EEPROM at 0x81FF: expected 01, found ", true}),
    [](const auto &case_info) { return std::string(case_info.param.name); });

// The log line of a whole upgrade names what was read back and found as
// written, and the link's speed; an attempt that ended at a difference names
// only what was found as written before it.
TEST(VerifiedInTheLog, EachAttemptsLineSaysWhatWasReadBackAndTheLinkSpeed)
{
    const struct {
        const char *what;
        std::vector<std::string> args;
        const char *verified;
        const char *speed;
    } cases[] = {
        {"default", {}, "internal EEPROM, codeplug, upgrade record", "19200"},
        {"--verify at -BD", {"--verify", "-BD"}, "FLASH, internal EEPROM, codeplug, upgrade record", "115200"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UpgradeBench bench(demo_radio_profile());
        ASSERT_TRUE(bench.ready);
        ASSERT_TRUE(bench.start_program(c.args));
        const Attempt a = bench.attempt();
        ASSERT_EQ(0, a.code) << a.screen;
        EXPECT_EQ(0, bench.exit_program());
        std::map<std::string, std::string> line = last_log_line(bench);
        EXPECT_EQ(c.verified, line["verified"]);
        EXPECT_EQ(c.speed, line["link_speed"]);
    }

    UpgradeBench bench(demo_radio_profile());
    ASSERT_TRUE(bench.ready);
    drop_writes(bench, DroppedStep{"codeplug", EEPROM, HEADER_TIME_ADDRESS, 4, "", true});
    ASSERT_TRUE(bench.start_program());
    ASSERT_EQ(213, bench.attempt().code);
    EXPECT_EQ(0, bench.exit_program());
    std::map<std::string, std::string> line = last_log_line(bench);
    EXPECT_EQ("213", line["result"]);
    EXPECT_EQ("internal EEPROM, upgrade record", line["verified"]);
}

}  // namespace
