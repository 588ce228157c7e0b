// The service log of a morning's bench as the support engineer receives it,
// written by mptupg on simulated radios: an upgrade cut short by a power cut
// and finished by the next attempt, a radio refused as already upgraded, one
// whose codeplug did not convert (207) and one that holds another group's
// software (204); then mptupg --summary on that log, also while an mptupg is
// at work in the directory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/radio_profile.h"
#include "sim/sim_radio.h"
#include "tests/e2e/upgrade_bench.h"
#include "tests/e2e/upgrade_frames.h"
#include "tests/support/program_runner.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
constexpr const char *PACKED_STAMP = "0x36ED15AE 1999-03-15 14:14:06 UTC";  // mkimage's
constexpr const char *DEMO_SERIAL = "0000000001";

using Line = std::vector<std::string>;

// The log's lines as fields by the header's names.
struct Log {
    explicit Log(const UpgradeBench &bench)
    {
        std::ifstream in(bench.file("mptupg.log"));
        for (std::string text; std::getline(in, text);) {
            Line fields;
            std::stringstream fields_in(text);
            for (std::string f; std::getline(fields_in, f, '\t');) fields.push_back(f);
            if (names.empty())
                names = fields;
            else
                lines.push_back(fields);
        }
    }
    std::string at(size_t line, const std::string &name) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i < lines.at(line).size() ? lines.at(line)[i] : "(missing)";
        return "(no such field)";
    }
    Line names;
    std::vector<Line> lines;
};

// The part number a profile's FLASH holds, as the log shows it (trailing
// blanks dropped).
std::string part_number_of(RadioProfile profile, SimFlash flash)
{
    profile.flash = flash;
    std::string part_number;
    uint32_t address = 0;
    EXPECT_TRUE(profile_part_number(profile, part_number, address));
    return part_number.substr(0, part_number.find_last_not_of(' ') + 1);
}

// A frame half-way through FLASH programming of the demo radio's upgrade.
long middle_flash_frame()
{
    UpgradeBench clean(demo_radio_profile());
    if (!clean.ready || !clean.start_program() || clean.attempt().code != 0) return -1;
    const UpgradeFrameMap map(clean.radio.service_frames());
    EXPECT_EQ("", map.error());
    const std::vector<long> &flash = map.frames(Step::FlashWrite);
    return flash.empty() ? -1 : flash[flash.size() / 2];
}

// Another radio on a port of its own, for mptupg --port.
struct OtherRadio {
    explicit OtherRadio(const RadioProfile &profile)
    {
        EXPECT_EQ("", apply_radio_profile(profile, sim));
        EXPECT_EQ(0, sim.open());
        sim.start();
    }
    ~OtherRadio() { sim.stop(); }
    SimRadio sim;
};

std::vector<std::string> summary_lines(const UpgradeBench &bench)
{
    const ProgramRun run = run_program(BIN + "/mptupg", {"--summary"}, bench.dir.path(), {});
    EXPECT_EQ(0, run.status) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(ServiceLogBench, EveryAttemptTellsWhereFromWhatToWhatAndWhyAndTheSummarySaysWhereEachRadioStands)
{
    const long cut_frame = middle_flash_frame();
    ASSERT_GE(cut_frame, 0);
    const RadioProfile demo = demo_radio_profile();
    const std::string earlier = part_number_of(demo, SimFlash::Earlier);
    const std::string latest = part_number_of(demo, SimFlash::Latest);

    SimFaults cut;
    cut.power_cut_at_frame = cut_frame;
    UpgradeBench bench(demo, cut);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());

    // 1. Cut while FLASH is programmed: the radio is part-way, and so says
    // the summary, read while this mptupg still holds the directory.
    const Attempt interrupted = bench.attempt();
    ASSERT_NE(0, interrupted.code) << interrupted.screen;
    {
        const std::vector<std::string> summary = summary_lines(bench);
        ASSERT_EQ(3u, summary.size());
        EXPECT_TRUE(has(summary[0], DEMO_SERIAL));
        EXPECT_TRUE(has(summary[0], "part-way at step 3 of 6 (FLASH erased): " + std::to_string(interrupted.code)))
            << summary[0];
        EXPECT_EQ("1 radio: 0 upgraded, 1 part-way, 0 not upgraded", summary[1]);
    }
    // 2. The next attempt finishes it; 3. one more is refused.
    ASSERT_EQ(0, bench.attempt().code);
    ASSERT_EQ(210, bench.attempt().code);
    ASSERT_EQ(0, bench.exit_program());

    // 4. A radio whose codeplug does not convert; 5. one with another
    // group's software.
    RadioProfile unconvertible = demo;
    unconvertible.internal.serial_number = "0000000002";
    unconvertible.codeplug.version = 0x35;
    RadioProfile other_software = demo;
    other_software.internal.serial_number = "0000000003";
    other_software.flash = SimFlash::Other;
    std::vector<std::string> ports;
    for (const RadioProfile &profile : {unconvertible, other_software}) {
        OtherRadio radio(profile);
        ports.push_back(radio.sim.slave_path());
        ASSERT_TRUE(bench.start_program({"--port", radio.sim.slave_path()}));
        const Attempt a = bench.attempt();
        EXPECT_EQ(profile.flash == SimFlash::Other ? 204 : 0, a.code) << a.screen;
        ASSERT_EQ(0, bench.exit_program());
    }

    const Log log(bench);
    ASSERT_EQ(5u, log.lines.size());
    ASSERT_EQ(26u, log.names.size());
    for (size_t i = 0; i < log.lines.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(log.names.size(), log.lines[i].size());
        EXPECT_EQ(PACKED_STAMP, log.at(i, "stamp"));
        EXPECT_EQ(i < 3 ? bench.radio.slave_path() : ports[i - 3], log.at(i, "port"));
        EXPECT_EQ(0u, log.at(i, "release").find('R')) << log.at(i, "release");
    }
    struct Expected {
        const char *serial, *flash, *from, *reached, *result, *codeplug, *came_from, *programmed, *from_step,
            *reached_step;
    };
    const std::string cut_code = std::to_string(interrupted.code);
    const std::string other = part_number_of(other_software, SimFlash::Other);
    const Expected expected[] = {
        {DEMO_SERIAL, earlier.c_str(), "0", "2", cut_code.c_str(), "-", earlier.c_str(), "-", "not begun",
         "FLASH erased"},
        // FLASH erased when it resumed: where the radio came from is its first line's.
        {DEMO_SERIAL, "-", "2", "6", "0", "converted", earlier.c_str(), latest.c_str(), "FLASH erased",
         "finished"},
        {DEMO_SERIAL, latest.c_str(), "0", "0", "210", "-", latest.c_str(), "-", "not begun", "not begun"},
        {"0000000002", earlier.c_str(), "0", "6", "207", "default", earlier.c_str(), latest.c_str(), "not begun",
         "finished"},
        {"0000000003", other.c_str(), "0", "0", "204", "-", other.c_str(), "-", "not begun", "not begun"},
    };
    for (size_t i = 0; i < log.lines.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected &e = expected[i];
        EXPECT_EQ(e.serial, log.at(i, "serial"));
        EXPECT_EQ(e.flash, log.at(i, "flash"));
        EXPECT_EQ(e.from, log.at(i, "from"));
        EXPECT_EQ(e.reached, log.at(i, "reached"));
        EXPECT_EQ(e.result, log.at(i, "result"));
        EXPECT_EQ(e.codeplug, log.at(i, "codeplug"));
        EXPECT_EQ(e.came_from, log.at(i, "came_from"));
        EXPECT_EQ(e.programmed, log.at(i, "programmed"));
        EXPECT_EQ(e.from_step, log.at(i, "from_step"));
        EXPECT_EQ(e.reached_step, log.at(i, "reached_step"));
    }
    // Why it failed, in the failure screen's words beyond its heading.
    EXPECT_TRUE(has(log.at(0, "detail"), "cable")) << log.at(0, "detail");
    EXPECT_EQ("-", log.at(1, "detail"));
    EXPECT_EQ("Nothing in the radio was changed", log.at(2, "detail"));
    // The unconvertible codeplug: the block and the reason, and its original kept.
    EXPECT_TRUE(has(log.at(3, "why"), "version 0x35")) << log.at(3, "why");
    EXPECT_TRUE(has(log.at(3, "detail"), log.at(3, "why") + ": re-personalise the radio")) << log.at(3, "detail");
    EXPECT_EQ(0u, log.at(3, "archive").find("codeplugs/0000000002-")) << log.at(3, "archive");
    EXPECT_EQ("FLASH holds no application that this utility upgrades from", log.at(4, "detail"));

    const std::vector<std::string> summary = summary_lines(bench);
    ASSERT_EQ(5u, summary.size());
    EXPECT_TRUE(has(summary[0], DEMO_SERIAL) && has(summary[0], "already upgraded (210)")) << summary[0];
    EXPECT_TRUE(has(summary[1], "0000000002") && has(summary[1], "upgraded with the default codeplug (207)"))
        << summary[1];
    EXPECT_TRUE(has(summary[2], "0000000003") && has(summary[2], "refused: 204 INVALID RADIO APPLICATION DETECTED"))
        << summary[2];
    EXPECT_EQ("3 radios: 2 upgraded, 0 part-way, 1 not upgraded", summary[3]);
    EXPECT_EQ("5 attempts, 0 of them ended before the radio was identified", summary[4]);
}

bool flash_write(const Bytes &frame)
{
    constexpr uint8_t FLASH_MEMORY_CODE = 4;  // in A2's high nibble of a write frame FF 17 L L A2 ...
    return frame.size() > 4 && frame[0] == 0xFF && frame[1] == 0x17 && (frame[4] >> 4) == FLASH_MEMORY_CODE;
}

// SIGQUIT (as a second Ctrl-C) ends the program at once, from its signal
// handler: the attempt still gets its line, saying so.
TEST(ServiceLogBench, AnAttemptEndedAtOnceByASignalStillHasItsLine)
{
    constexpr long FLASH_FRAMES_BEFORE_THE_SIGNAL = 8;
    constexpr int FRAME_TIMEOUT_MS = 60000;
    const struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // the default action of SIGQUIT would leave one
    UpgradeBench bench(demo_radio_profile());
    ASSERT_TRUE(bench.ready);
    // A radio that answers a little slowly, so that the attempt has run for
    // some tenths of a second when the signal comes, however fast the machine.
    bench.radio.faults.reply_delay_ms = 10;
    ASSERT_TRUE(bench.start_program());
    bench.strike_start_key();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FRAME_TIMEOUT_MS);
    for (;;) {
        long writes = 0;
        for (const Bytes &frame : bench.radio.service_frames()) writes += flash_write(frame) ? 1 : 0;
        if (writes >= FLASH_FRAMES_BEFORE_THE_SIGNAL) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << bench.screen();
        bench.watch(1);
    }
    bench.program().signal(SIGQUIT);
    EXPECT_EQ(128 + SIGQUIT, bench.program().wait_exit(5000));

    const Log log(bench);
    ASSERT_EQ(1u, log.lines.size());
    ASSERT_EQ(log.names.size(), log.lines[0].size());
    EXPECT_EQ(DEMO_SERIAL, log.at(0, "serial"));
    EXPECT_EQ("214", log.at(0, "result"));
    EXPECT_EQ("stopped by the operator while programming FLASH, ended at once (a frame may have been cut short)",
              log.at(0, "words"));
    EXPECT_EQ("2", log.at(0, "reached"));
    EXPECT_EQ("FLASH erased", log.at(0, "reached_step"));
    EXPECT_EQ(part_number_of(demo_radio_profile(), SimFlash::Earlier), log.at(0, "came_from"));
    EXPECT_GT(std::stod(log.at(0, "seconds")), 0.0);
    EXPECT_EQ(PACKED_STAMP, log.at(0, "stamp"));
}

// The log named, and one that cannot be read: said, exit status 1.
TEST(ServiceLogBench, SummaryOfALogNamedOrMissing)
{
    ScratchDir dir(false);
    {
        std::ofstream out(dir.file("bench2.log"));
        out << "start\tseconds\tserial\tmodel\ttype\tflash\tfrom\treached\tresult\twords\tcodeplug\tarchive\twhy\n"
               "2026-03-03 09:00:00\t70.0\t0000000007\tQX4MJ08D6A00\t8\t1905000A00-O\t0\t3\t29\t"
               "COMUNICATIONS ERROR DETECTED\t-\t-\t-\n";
    }
    const ProgramRun named = run_program(BIN + "/mptupg", {"--summary", "bench2.log"}, dir.path(), {});
    EXPECT_EQ(0, named.status);
    EXPECT_TRUE(has(named.out, "0000000007  QX4MJ08D6A00  part-way at step 4 of 6 (new application in FLASH): 29 "
                               "COMUNICATIONS ERROR DETECTED  2026-03-03 09:00:00\n"))
        << named.out;
    const ProgramRun missing = run_program(BIN + "/mptupg", {"--summary=none.log"}, dir.path(), {});
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ("", missing.out);
    EXPECT_EQ("mptupg: cannot read the service log none.log: No such file or directory\n", missing.err);
}

}  // namespace
