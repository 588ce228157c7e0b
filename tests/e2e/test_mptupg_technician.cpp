// mptupg as the technician and the support engineer meet it: its exit status,
// the window that is too small or resized, --port, the failure screen's extra
// line, and the service log of every attempt.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/radio_profile.h"
#include "sim/sim_radio.h"
#include "tests/support/mptupg_screens.h"
#include "tests/support/pty_process.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
const std::string MPTUPG = BIN + "/mptupg";
// These limits are budgets for a wait, not sleeps the tests count on: an upgrade gets 60 s, a
// plain screen 10 s and an exit 5 s, so a loaded machine has room before a test fails.
constexpr int SCREEN_TIMEOUT_MS = 10000;
constexpr int UPGRADE_TIMEOUT_MS = 60000;
constexpr int EXIT_TIMEOUT_MS = 5000;
// Keys struck while a screen's tone plays are thrown away: wait it out.
constexpr int IDLE_TONE_MS = 150;
constexpr int SUCCESS_TONE_MS = 450;
constexpr int WARNING_TONE_MS = 750;
// Added to the tone's own length before a key is sent, so that a program running a little late
// does not drop the key.
constexpr int TONE_MARGIN_MS = 400;

// Has to return void because ASSERT_EQ leaves by a bare return. That return ends only this helper:
// the calling test goes on without an image, and its later waits then fail as well.
void make_packed_image(const ScratchDir &dir)
{
    const std::string command = BIN + "/mkimage --pattern -o " + dir.file("mpt_stg4.img") + " >/dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));
}

// A simulated radio described as radiosim's options describe it.
struct Radio {
    // Checks with EXPECT because ASSERT cannot be used in a constructor. A bad option is therefore
    // reported with its name, and the test still carries on with the radio as far as it was set
    // up.
    explicit Radio(const std::vector<std::pair<std::string, std::string>> &profile_options = {})
    {
        RadioProfile profile;
        for (const auto &[option, value] : profile_options) {
            bool known = false;
            EXPECT_EQ("", parse_profile_option(option, value, profile, &known)) << option;
        }
        // Without options the simulator keeps its own defaults, which the tests use as the blank
        // radio.
        if (!profile_options.empty()) {
            EXPECT_EQ("", apply_radio_profile(profile, sim));
        }
        // Opened here but not started: tests set faults, pacing or a power cycle on sim first and
        // then call start(), and they pass slave_path() to the program.
        EXPECT_EQ(0, sim.open());
    }
    SimRadio sim;
};

// The upgradable radio of the log tests: its layout 33 codeplug is one that can be converted, so a
// full attempt ends with "converted" in the log.
const std::vector<std::pair<std::string, std::string>> OLD_RADIO = {
    {"--model-type", "8"}, {"--m8", "absent"}, {"--flash", "earlier"}, {"--codeplug", "33"},
    {"--codeplug-entries", "2"}};

struct App {
    // The default environment names a device that does not exist, so a test that gives no --port
    // cannot reach a real serial port of the machine it runs on. A size of 80 x 25 is enough for
    // the full screen; 80 x 24 is refused.
    App(const ScratchDir &dir, const std::vector<std::string> &args, int columns = 80, int rows = 25,
        PtyProcess::Environment env = {{"MPTUPG_COM1", "/nonexistent/ttyS9"}})
        : process(MPTUPG, args, dir.path(), env, columns, rows) {}
    // The tone passed in is that of the screen now showing, not of the one the key leads to. On
    // the idle screen the key goes out after 150 + 400 = 550 ms, on a failure screen after 750 +
    // 400 = 1150 ms.
    void press(const std::string &keys, int tone_ms)
    {
        process.pause(tone_ms + TONE_MARGIN_MS);
        process.send(keys);
    }
    // One key on the idle screen, and the result screen of the attempt.
    bool attempt(bool expect_success)
    {
        if (!process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) return false;
        press(" ", IDLE_TONE_MS);
        // Drops the text of earlier attempts, so that the next wait can only be met by this
        // attempt's "UPGRADING RADIO".
        process.forget_output();
        // The outcome of this wait is not checked; the result screen alone decides what is
        // returned.
        process.wait_for_output("UPGRADING RADIO", SCREEN_TIMEOUT_MS);
        return process.wait_until(expect_success ? success_screen_shown : failure_screen_shown, UPGRADE_TIMEOUT_MS);
    }
    PtyProcess process;
};

// Fields of a service log line (servicelog/service_log.h).
constexpr size_t LOG_FIELDS = 26;
constexpr size_t LOG_WHY = 12;

// A missing log gives no lines, so the callers' size checks fail before anything is indexed. Empty
// fields between tabs are kept, but one after the last tab is not: "a\t\tb" gives three fields,
// "a\t" gives one.
std::vector<std::vector<std::string>> log_lines(const ScratchDir &dir)
{
    std::ifstream in(dir.file("mptupg.log"));
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream fields_in(line);
        for (std::string f; std::getline(fields_in, f, '\t');) fields.push_back(f);
        lines.push_back(fields);
    }
    return lines;
}

// The fields of a log line that do not depend on the clock: from the serial
// number to the codeplug's outcome (the archive's name holds a time).
std::vector<std::string> untimed(const std::vector<std::string> &fields)
{
    constexpr size_t ARCHIVE = 11;
    // Keeps fields 2 to 10, nine in all, so result[0] is fields[2] and the last is the codeplug's
    // outcome, fields[10]. A line too short for that comes back whole, so the comparison fails and
    // prints what was really there.
    return fields.size() > ARCHIVE ? std::vector<std::string>(fields.begin() + 2, fields.begin() + ARCHIVE) : fields;
}

TEST(MptupgExitStatus, IsOneForAStartUpFailureAndZeroAfterEsc)
{
    ScratchDir dir(false);
    {
        // Standard output is not a terminal: refused before anything is drawn.
        const ProgramRun run = run_program(MPTUPG, {}, dir.path(), {});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find("not a terminal")) << run.err;
    }
    {
        // A command line error has its own status, 2, apart from the 1 of a start-up failure.
        const ProgramRun run = run_program(MPTUPG, {"--port"}, dir.path(), {});
        EXPECT_EQ(2, run.status) << "a long option without its value";
    }
    make_packed_image(dir);
    App app(dir, {});
    ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) << app.process.output;
    app.press("\x1b", IDLE_TONE_MS);
    EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
}

TEST(MptupgWindow, TooSmallSaysSoInOneLineUntilItGrowsOrEscLeaves)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    {
        App app(dir, {}, 60, 20);
        ASSERT_TRUE(app.process.wait_for_output("The window is 60 x 20", SCREEN_TIMEOUT_MS)) << app.process.output;
        EXPECT_EQ(std::string::npos, app.process.output.find("VARDELIN")) << "no garbled screen";
        // Growing the window is enough: the same process goes on to the idle screen, and ESC there
        // gives 0 as in a normal run.
        app.process.resize(80, 25);
        ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) << app.process.output;
        app.press("\x1b", IDLE_TONE_MS);
        EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
    }
    // One row short of 25, with the width right: the height alone is enough to refuse the window.
    App app(dir, {}, 80, 24);
    ASSERT_TRUE(app.process.wait_for_output("The window is 80 x 24", SCREEN_TIMEOUT_MS)) << app.process.output;
    app.process.send("\x1b");
    // The idle screen was never reached, so leaving counts as a failed start, unlike the window
    // above that grew first.
    EXPECT_EQ(1, app.process.wait_exit(EXIT_TIMEOUT_MS)) << "a start-up failure";
}

TEST(MptupgWindow, AResizeRedrawsTheScreenAndTooSmallShowsTheLineMeanwhile)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    App app(dir, {});
    ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) << app.process.output;

    app.process.forget_output();
    app.process.resize(70, 25);
    ASSERT_TRUE(app.process.wait_for_output("The window is 70 x 25", SCREEN_TIMEOUT_MS)) << app.process.output;
    // From here the output holds only what follows the second resize, which the check on a fresh
    // screen below depends on.
    app.process.forget_output();
    app.process.resize(100, 30);
    ASSERT_TRUE(app.process.wait_for_output("CAUTION", SCREEN_TIMEOUT_MS)) << app.process.output;
    // A new screen fed only with the bytes since the resize. The process's own screen could still
    // hold parts of the first drawing and hide an incomplete redraw.
    VtScreen redrawn;
    redrawn.feed(app.process.output);
    EXPECT_TRUE(idle_screen_shown(redrawn)) << "the whole screen again, from a clear screen";
    // The title is looked for at column 30 though the window is now 100 wide, where centring its
    // 20 characters would start it near column 40: the layout keeps its 80-column place.
    EXPECT_EQ("VARDELIN QX40 SERIES", redrawn.text_at(30, 4, 20));
    app.process.send("\x1b");
    EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
}

TEST(MptupgPort, PortNamesTheDeviceInPlaceOfTheEnvironment)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    Radio radio;  // blank: it bootstraps and is then refused as inconsistent (202)
    radio.sim.start();
    // The environment still names the device that does not exist, so reaching this radio at all
    // shows that --port took precedence.
    App app(dir, {"--port", radio.sim.slave_path()});
    ASSERT_TRUE(app.attempt(false)) << app.process.output;
    EXPECT_EQ("Error Code : 202", app.process.screen.text_at(33, 16, 16));
    EXPECT_TRUE(radio.sim.extension_running());
    // The first ESC leaves the failure screen and the second leaves the program from the idle
    // screen. A failed attempt does not change the exit status, which stays 0.
    app.press("\x1b", WARNING_TONE_MS);
    app.press("\x1b", IDLE_TONE_MS);
    EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
}

TEST(MptupgFailureLine, APortThatDoesNotOpenShowsItsPathAndWhy)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    App app(dir, {"--port", "ttyUSB7"});
    ASSERT_TRUE(app.attempt(false)) << app.process.output;
    const VtScreen &s = app.process.screen;
    EXPECT_EQ("COMPUTER SERIAL COMMS PORT ERROR DETECTED", s.text_at(20, 14, 41));
    EXPECT_EQ("Error Code : 27", s.text_at(33, 16, 15));
    const std::string line = "ttyUSB7: no such device: check the cable and --list-ports";
    // The length comes from the expected text itself, so the whole line is compared and not just
    // its beginning.
    EXPECT_EQ(line, s.text_at(5, 20, static_cast<int>(line.size())));
}

TEST(ServiceLog, EveryAttemptLeavesALineWithWhatItFoundAndDid)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    Radio radio(OLD_RADIO);
    // Idle after the upgrade, the radio is switched off and on: ready to be
    // bootstrapped again.
    radio.sim.power_cycle_after_idle_ms = 300;
    radio.sim.start();
    {
        App app(dir, {"-BD", "--port", radio.sim.slave_path()});
        ASSERT_TRUE(app.attempt(true)) << app.process.output;
        app.press(" ", SUCCESS_TONE_MS);
        // The same radio again: already upgraded, refused.
        ASSERT_TRUE(app.attempt(false)) << app.process.output;
        EXPECT_EQ("Error Code : 210", app.process.screen.text_at(33, 16, 16));
        app.press(" ", WARNING_TONE_MS);
        app.press("\x1b", IDLE_TONE_MS);
        EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
    }
    const auto lines = log_lines(dir);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("start", lines[0][0]);
    ASSERT_EQ(LOG_FIELDS, lines[1].size());
    EXPECT_EQ(19u, lines[1][0].size()) << "YYYY-MM-DD HH:MM:SS";
    EXPECT_EQ((std::vector<std::string>{"0000000001", "QX4MJ08D6A00", "8", "1905000A00-O", "0", "6", "0",
                                        "Upgrade successfully completed.", "converted"}),
              untimed(lines[1]));
    EXPECT_EQ(0u, lines[1][11].rfind("codeplugs/0000000001-", 0)) << lines[1][11];
    EXPECT_EQ("-", lines[1][12]);
    EXPECT_EQ((std::vector<std::string>{"0000000001", "QX4MJ08D6A00", "8", "1916413K03-O", "0", "0", "210",
                                        "RADIO IS ALREADY UPGRADED", "-"}),
              untimed(lines[2]));
    EXPECT_EQ((std::vector<std::string>{"-", "-"}),
              std::vector<std::string>(lines[2].begin() + 11, lines[2].begin() + LOG_WHY + 1));
    // The depot's columns at the end: the start's UTC offset, this PC, its user.
    const std::string &offset = lines[1][LOG_FIELDS - 3];
    ASSERT_EQ(6u, offset.size()) << offset;
    EXPECT_TRUE((offset[0] == '+' || offset[0] == '-') && offset[3] == ':') << offset;
    char host[256] = {};
    ASSERT_EQ(0, gethostname(host, sizeof host - 1));
    EXPECT_EQ(host, lines[1][LOG_FIELDS - 2]);
    EXPECT_NE("-", lines[1][LOG_FIELDS - 1]);
    // The report of this directory: the radio once, found upgraded at the second attempt.
    const ProgramRun report = run_program(MPTUPG, {"--report", "--format", "csv"}, dir.path(), {});
    ASSERT_EQ(0, report.status) << report.err;
    EXPECT_NE(std::string::npos, report.out.find("\r\n0000000001,QX4MJ08D6A00,already_upgraded,210,")) << report.out;
    EXPECT_EQ(std::string::npos, report.out.find("0000000001", report.out.find("0000000001") + 1)) << report.out;
}

TEST(ServiceLog, TellsWhetherTheCodeplugWasConvertedRebuiltOrReplacedByTheDefault)
{
    const struct { const char *what; std::vector<std::pair<std::string, std::string>> extra; const char *codeplug; }
        cases[] = {
            {"layout 0x33", {{"--codeplug", "33"}}, "converted"},
            {"layout 0x30", {{"--codeplug", "30"}}, "rebuilt"},
            {"layout 0x35, unconvertible", {{"--codeplug", "35"}}, "default"},
        };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir(false);
        make_packed_image(dir);
        std::vector<std::pair<std::string, std::string>> profile = {{"--model-type", "8"}, {"--flash", "earlier"}};
        // The codeplug option is added for each case, which is why OLD_RADIO, with its fixed
        // layout 33, is not used here.
        profile.insert(profile.end(), c.extra.begin(), c.extra.end());
        Radio radio(profile);
        radio.sim.start();
        App app(dir, {"-BD", "--port", radio.sim.slave_path()});
        ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
        app.press(" ", IDLE_TONE_MS);
        // The personalisation-lost warning waits for a key.
        ASSERT_TRUE(app.process.wait_until(
            [](const VtScreen &s) { return success_screen_shown(s) || s.contains("re-personalise"); },
            UPGRADE_TIMEOUT_MS)) << app.process.output;
        // Only the run that falls back to the default codeplug should stop at this warning; the
        // other two are on the success screen already, and the next wait is met at once.
        if (app.process.screen.contains("re-personalise")) app.press(" ", WARNING_TONE_MS);
        ASSERT_TRUE(app.process.wait_until(success_screen_shown, UPGRADE_TIMEOUT_MS)) << app.process.output;
        // Read while the program is still running: the attempt's line must be in the file by the
        // time the success screen shows.
        const auto lines = log_lines(dir);
        ASSERT_EQ(2u, lines.size());
        ASSERT_EQ(LOG_FIELDS, lines[1].size());
        // The default codeplug put in is 207, though the screen after the
        // warning is the success screen.
        EXPECT_EQ(std::string(c.codeplug) == "default" ? "207" : "0", lines[1][8]);
        EXPECT_EQ(c.codeplug, lines[1][10]);
        // The original is archived whatever became of it; why it did not
        // convert is told.
        EXPECT_EQ(0u, lines[1][11].rfind("codeplugs/0000000001-", 0)) << lines[1][11];
        EXPECT_EQ(std::string(c.codeplug) == "default" ? "HDR at 0x0200: layout version 0x35 has no conversion" : "-",
                  lines[1][12]);
    }
}

TEST(ServiceLog, APowerCutLeavesTheStateReachedAndTheCode)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    Radio radio(OLD_RADIO);
    // Must be set before start(), so that the fault is in place from the first frame.
    radio.sim.faults.power_cut_at_frame = 60;  // while the application goes into FLASH
    radio.sim.start();
    {
        App app(dir, {"--port", radio.sim.slave_path()});
        ASSERT_TRUE(app.attempt(false)) << app.process.output;
    }
    const auto lines = log_lines(dir);
    ASSERT_EQ(2u, lines.size());
    // The version was read before the cut, so it is logged even though the attempt failed. State 2
    // is the last one reached and 29 the code on the failure screen.
    EXPECT_EQ((std::vector<std::string>{"0000000001", "QX4MJ08D6A00", "8", "1905000A00-O", "0", "2", "29",
                                        "COMUNICATIONS ERROR DETECTED", "-"}),
              untimed(lines[1]));
}

// Frames the radio saw in a whole upgrade of an old radio.
long frames_of_a_whole_upgrade()
{
    ScratchDir dir(false);
    make_packed_image(dir);
    Radio radio(OLD_RADIO);
    radio.sim.start();
    App app(dir, {"-BD", "--port", radio.sim.slave_path()});
    // EXPECT, since ASSERT cannot be used in a function that returns a value. If the upgrade
    // fails, the count comes out short, and the caller checks it before use.
    EXPECT_TRUE(app.attempt(true)) << app.process.output;
    // Stopped before the frames are counted, so the number can no longer change.
    radio.sim.stop();
    return static_cast<long>(radio.sim.service_frames().size());
}

// An attempt cut short and the attempt that finishes the radio: the second
// line tells where it went on from, and whether it converted the codeplug.
TEST(ServiceLog, TheAttemptThatResumesTellsItsStartingStateAndWhatItDid)
{
    const long frames = frames_of_a_whole_upgrade();
    ASSERT_GT(frames, 10);
    const struct { const char *what; long cut_at; std::string from; const char *codeplug; } cases[] = {
        // The last frames: the codeplug's programming and its read-back,
        // the record cleared (state 5), the root block's checksum restored,
        // each of these two writes followed by its one-frame read-back.
        {"cut while the codeplug goes in", frames - 5, "4", "converted"},
        {"cut at the checksum's restore", frames - 2, "0", "-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir(false);
        make_packed_image(dir);
        Radio radio(OLD_RADIO);
        radio.sim.faults.power_cut_at_frame = c.cut_at;
        radio.sim.start();
        App app(dir, {"-BD", "--port", radio.sim.slave_path()});
        ASSERT_TRUE(app.attempt(false)) << app.process.output;
        app.press(" ", WARNING_TONE_MS);
        ASSERT_TRUE(app.attempt(true)) << app.process.output;
        const auto lines = log_lines(dir);
        ASSERT_EQ(3u, lines.size());
        ASSERT_EQ(LOG_FIELDS, lines[2].size());
        EXPECT_EQ(c.from, lines[2][6]);
        EXPECT_EQ("6", lines[2][7]);
        EXPECT_EQ("0", lines[2][8]);
        EXPECT_EQ(c.codeplug, lines[2][10]);
    }
}

TEST(ServiceLog, AKillDuringAnAttemptLeavesTheLogAsItWas)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    Radio blank;  // refused at once: a first line in the log
    blank.sim.start();
    {
        App app(dir, {"--port", blank.sim.slave_path()});
        ASSERT_TRUE(app.attempt(false)) << app.process.output;
    }
    std::ifstream first(dir.file("mptupg.log"));
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string before((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(before.empty());

    Radio slow(OLD_RADIO);
    slow.sim.pace_at_line_rate = true;  // the bootstrap takes seconds at 4114 bits/s
    slow.sim.start();
    App app(dir, {"--port", slow.sim.slave_path()});
    ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
    app.press(" ", IDLE_TONE_MS);
    ASSERT_TRUE(app.process.wait_for_output("UPGRADING RADIO", SCREEN_TIMEOUT_MS));
    app.process.pause(300);
    // SIGKILL cannot be caught, so the program gets no chance to finish or tidy up its log entry.
    app.process.signal(SIGKILL);
    // Death by a signal is reported as a shell does it: 128 + 9 = 137.
    EXPECT_EQ(128 + SIGKILL, app.process.wait_exit(EXIT_TIMEOUT_MS));
    std::ifstream after_file(dir.file("mptupg.log"));
    const std::string after((std::istreambuf_iterator<char>(after_file)), std::istreambuf_iterator<char>());
    // Byte for byte the same: neither starting the program a second time nor the attempt cut off
    // may have added or damaged anything.
    EXPECT_EQ(before, after);
}

}  // namespace
