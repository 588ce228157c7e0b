// The demo of ./run.sh (scripts/demo.sh on the programs of this build) as a
// newcomer runs it in a terminal: the simulated radio keeps its memory between
// runs, so an upgrade cut short by Ctrl-C or by the radio switched off goes on
// at the next run, an upgraded radio is refused with 210, and --fresh brings a
// new old radio; --station N upgrades N simulated radios at once. Only the start of an upgrade runs at the line rate; every
// whole upgrade here is unpaced (--fast).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
const std::string DEMO_SCRIPT = std::string(MPT_SOURCE_DIR) + "/scripts/demo.sh";
constexpr int SCREEN_TIMEOUT_MS = 20000;
constexpr int EXIT_TIMEOUT_MS = 10000;
// A key struck while a screen's tone plays is thrown away, as a technician's
// would be.
constexpr int TONE_PAUSE_MS = 1200;
constexpr char CTRL_C[] = "\x03";
constexpr char ESC[] = "\x1b";
// Two cells of the upgrading screen's bar: state 2 (FLASH erased) is being
// stored in the radio; a moment later the application is being programmed,
// for more than two minutes at the line rate.
constexpr char TWO_FULL_CELLS[] = "\xDB\xDB";
constexpr int STATE_STORED_MS = 3000;

bool idle_screen_shown(const VtScreen &s)
{
    return s.contains("Press any key to start the upgrade or ESC to exit utility");
}

bool result_screen_shown(const VtScreen &s)
{
    return s.contains("Press any key to continue");
}

std::string radiosim_pid(const ScratchDir &dir)
{
    std::string pid;
    std::ifstream(dir.file("radiosim.pid")) >> pid;
    return pid;
}

// One ./run.sh in the demo directory dir, on a terminal of 80 x 25.
struct DemoRun {
    DemoRun(const ScratchDir &dir, const std::vector<std::string> &flags)
        : process("/bin/bash", with_script(flags), dir.path(),
                  // No real radio: the demo starts the simulated one.
                  {{"MPT_BIN", BIN}, {"MPT_DEMO_DIR", dir.path()}, {"MPTUPG_COM1", ""}}),
          dir_(dir)
    {
    }
    // A script killed by a failing test leaves its radio running, in a session
    // of its own: it goes too.
    ~DemoRun()
    {
        const int pid = std::atoi(radiosim_pid(dir_).c_str());
        if (pid > 0) ::kill(pid, SIGTERM);
    }
    DemoRun(const DemoRun &) = delete;
    DemoRun &operator=(const DemoRun &) = delete;
    static std::vector<std::string> with_script(std::vector<std::string> flags)
    {
        flags.insert(flags.begin(), DEMO_SCRIPT);
        return flags;
    }
    void press(const std::string &keys)
    {
        process.pause(TONE_PAUSE_MS);
        process.send(keys);
    }
    // From the idle screen: one attempt, its result screen's text, back to idle.
    std::string upgrade()
    {
        EXPECT_TRUE(process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) << process.output;
        press(" ");
        process.forget_output();
        EXPECT_TRUE(process.wait_until(result_screen_shown, SCREEN_TIMEOUT_MS)) << process.output;
        std::string text;
        for (int row = 1; row <= VtScreen::ROWS; ++row) text += process.screen.row_text(row) + "\n";
        press(" ");
        EXPECT_TRUE(process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
        return text;
    }
    int leave()
    {
        press(ESC);
        return process.wait_exit(EXIT_TIMEOUT_MS);
    }
    PtyProcess process;

private:
    const ScratchDir &dir_;
};

// A whole unpaced run: one attempt, then ESC; the attempt's result screen.
std::string run_once(const ScratchDir &dir, const std::vector<std::string> &flags)
{
    DemoRun run(dir, flags);
    const std::string screen = run.upgrade();
    EXPECT_EQ(0, run.leave()) << run.process.output;
    EXPECT_NE(std::string::npos, run.process.output.find("its memory is kept in")) << run.process.output;
    return screen;
}

bool file_exists(const std::string &path)
{
    return std::ifstream(path).good();
}

// The service log's last line, field by field, named by the header.
std::string last_logged(const ScratchDir &dir, const std::string &field)
{
    std::ifstream log(dir.file("mptupg.log"));
    std::string header, line, last;
    std::getline(log, header);
    while (std::getline(log, line)) last = line;
    auto split = [](const std::string &text) {
        std::vector<std::string> fields;
        std::stringstream in(text);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        return fields;
    };
    const std::vector<std::string> names = split(header), values = split(last);
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (names[i] == field) return values[i];
    return "(no " + field + " in the log)";
}

}  // namespace

TEST(DemoScript, KeepsTheRadioBetweenRunsAndFreshStartsFromAnOldRadio)
{
    ScratchDir dir(false);
    EXPECT_NE(std::string::npos, run_once(dir, {"--fast"}).find("Upgrade successfully completed."));
    EXPECT_TRUE(file_exists(dir.file("demo.mem")));
    EXPECT_FALSE(file_exists(dir.file("radiosim.pid")));

    EXPECT_NE(std::string::npos, run_once(dir, {"--fast"}).find("Error Code : 210"));

    EXPECT_NE(std::string::npos, run_once(dir, {"--fast", "--fresh"}).find("Upgrade successfully completed."));
    EXPECT_EQ("0", last_logged(dir, "from"));
}

// The interruptions of the README's walk-through, and the terminal closed, at
// the same point: the application on its way into FLASH, the radio paced at
// the line rate.
enum class Cut { CtrlC, TerminalClosed, RadioSwitchedOff };

struct Interruption {
    const char *name;
    Cut cut;
    int exit_status;
};

class DemoInterrupted : public ::testing::TestWithParam<Interruption> {};

TEST_P(DemoInterrupted, TheNextRunGoesOnWhereTheRadioStopped)
{
    const Interruption &how = GetParam();
    ScratchDir dir(false);
    {
        DemoRun run(dir, {});
        ASSERT_TRUE(run.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) << run.process.output;
        run.press(" ");
        ASSERT_TRUE(run.process.wait_until([](const VtScreen &s) { return s.contains(TWO_FULL_CELLS); },
                                           SCREEN_TIMEOUT_MS))
            << run.process.output;
        run.process.pause(STATE_STORED_MS);
        if (how.cut == Cut::RadioSwitchedOff) {
            const std::string pid = radiosim_pid(dir);
            ASSERT_FALSE(pid.empty());
            ::kill(std::stoi(pid), SIGTERM);
            ASSERT_TRUE(run.process.wait_until(result_screen_shown, SCREEN_TIMEOUT_MS)) << run.process.output;
            EXPECT_TRUE(run.process.screen.contains("Error Code : "));
            run.press(" ");
            EXPECT_TRUE(run.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
            EXPECT_EQ(how.exit_status, run.leave());
        } else {
            // A closing terminal hangs up its whole foreground group: the
            // script and mptupg, not the radio in a session of its own.
            if (how.cut == Cut::CtrlC) run.process.send(CTRL_C);
            else ::kill(-run.process.pid(), SIGHUP);
            EXPECT_EQ(how.exit_status, run.process.wait_exit(EXIT_TIMEOUT_MS)) << run.process.output;
            EXPECT_EQ("214", last_logged(dir, "result"));
        }
        EXPECT_EQ("2", last_logged(dir, "reached"));
        EXPECT_NE(std::string::npos, run.process.output.find("its memory is kept in")) << run.process.output;
    }
    EXPECT_TRUE(file_exists(dir.file("demo.mem")));
    EXPECT_FALSE(file_exists(dir.file("radiosim.pid")));

    EXPECT_NE(std::string::npos, run_once(dir, {"--fast"}).find("Upgrade successfully completed."));
    EXPECT_EQ("2", last_logged(dir, "from"));
    EXPECT_EQ("6", last_logged(dir, "reached"));
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoInterrupted,
                         ::testing::Values(Interruption{"CtrlC", Cut::CtrlC, 128 + SIGINT},
                                           Interruption{"TerminalClosed", Cut::TerminalClosed, 128 + SIGHUP},
                                           Interruption{"RadioSwitchedOff", Cut::RadioSwitchedOff, 0}),
                         [](const ::testing::TestParamInfo<Interruption> &param) { return param.param.name; });

// ./run.sh --station 2: two new radios of different kinds upgraded side by
// side; ESC ends the station and the script switches both radios off (each
// removes its port's link as it stops).
TEST(DemoScript, StationUpgradesItsRadiosAndSwitchesThemOffAtTheEnd)
{
    ScratchDir dir(false);
    DemoRun run(dir, {"--station", "2", "--fast"});
    ASSERT_TRUE(run.process.wait_until([](const VtScreen &s) { return s.contains("This session: 2 upgraded"); },
                                       SCREEN_TIMEOUT_MS))
        << run.process.output;
    EXPECT_TRUE(run.process.screen.contains("DEPOT00001"));
    EXPECT_TRUE(run.process.screen.contains("DEPOT00002"));
    EXPECT_EQ(0, run.leave()) << run.process.output;
    struct stat info;
    for (const char *link : {"station/port1", "station/port2"})
        EXPECT_NE(0, ::lstat(dir.file(link).c_str(), &info)) << link << " outlived its radio";
    // Each port's line names its own port, not the single radio's COM1.
    EXPECT_EQ(0u, last_logged(dir, "port").rfind("station/port", 0)) << last_logged(dir, "port");
    EXPECT_EQ("0", last_logged(dir, "result"));
}
