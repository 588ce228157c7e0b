// mptupg --station against several radiosim processes, one per port: radios
// of different kinds upgraded side by side, a radio pulled on one port and
// finished on another, ports where nothing or something strange answers, the
// process serving one port killed, and radios plugged in one after another
// with no key pressed. Each radio must end as the single-radio upgrade leaves
// it (the conversions run in this process on the same radio).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/resume_check.h"
#include "sim/sim_radio.h"
#include "tests/e2e/station_fixture.h"

namespace {

// Two limits: 120 seconds for a wait in which whole upgrades run, 20 seconds for a single change
// of text once its cause is there.
constexpr int UPGRADES_TIMEOUT_MS = 120000;
constexpr int ROW_TIMEOUT_MS = 20000;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The whole screen as text, printed when a wait fails. Screen lines count from 1, so the loop
// includes ROWS itself.
std::string screen_text(const StationBench &bench)
{
    std::string text;
    for (int row = 1; row <= VtScreen::ROWS; ++row) text += bench.station->screen.row_text(row) + "\n";
    return text;
}

// A radio of the given kind with its own serial number. The tests find log lines and backup files
// by that number, so radios on one bench need different ones; those used here are all ten
// characters long.
RadioProfile profile_named(const std::string &kind, const std::string &serial)
{
    RadioProfile p = resume_radio_profile(kind);
    p.internal.serial_number = serial;
    return p;
}

// Works out what the memories should be from the profile and the memories before the upgrade, then
// compares them with what the radio holds. The header time is taken from the result itself,
// because the moment of the upgrade can't be known beforehand; a wrong time would therefore not
// show up here. On a mismatch the difference is printed, since it is compared with an empty
// string.
void expect_upgraded(const StationBench &bench, const RadioProfile &profile, const RadioMemories &before,
                     const RadioMemories &after, const std::string &what)
{
    // Filled in by the conversion and not asserted on: the unconvertible radio goes through this
    // same comparison.
    bool convertible = true;
    const RadioMemories expected = expected_after_upgrade(profile, before, bench.packed, header_time(after), &convertible);
    EXPECT_EQ("", memory_difference(expected, after)) << what;
}

// A file that can't be opened reads as empty text. The check that a finished radio's backup is
// gone rests on this, and a log not yet written simply has no lines.
std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The service log's lines for a serial number.
std::vector<std::string> log_lines_of(const StationBench &bench, const std::string &serial)
{
    std::vector<std::string> lines;
    std::istringstream log(file_text(bench.dir.file("mptupg.log")));
    // The tabs on both sides make the serial number match as a whole field, not as a part of a
    // longer one or of a message.
    for (std::string line; std::getline(log, line);)
        if (has(line, "\t" + serial + "\t")) lines.push_back(line);
    return lines;
}

// The pids of a process's children.
std::vector<pid_t> children_of(pid_t pid)
{
    // Linux lists children under the thread that started them, so this reads those of the main
    // thread, whose id equals the pid. If the process is gone the list is empty.
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (long child; in >> child;) children.push_back(static_cast<pid_t>(child));
    return children;
}

TEST(Station, RadiosOfFourKindsAreUpgradedSideBySideEachAsAloneItWouldBe)
{
    StationBench bench;
    const std::vector<std::string> kinds = {"demo", "rebuilt", "retested", "unconvertible"};
    std::vector<RadioProfile> profiles;
    std::vector<RadioMemories> before;
    // One index ties kind, profile, earlier memories and port together: i = 0 is the demo radio
    // STATION001 on the first port, i = 3 the unconvertible STATION004 on the fourth. The memories
    // are read before the station starts, since the upgrade changes them.
    for (size_t i = 0; i < kinds.size(); ++i) {
        profiles.push_back(profile_named(kinds[i], "STATION00" + std::to_string(i + 1)));
        const std::string file = bench.make_radio(kinds[i], profiles.back());
        before.push_back(memories_of(file));
        bench.add_port(file);
    }
    // The unconvertible radio's warning is taken as read: nobody presses its key.
    bench.start_station({"--accept-default-codeplug"});
    ASSERT_TRUE(bench.wait_rows({0, 1, 2, 3}, "UPGRADED", UPGRADES_TIMEOUT_MS)) << screen_text(bench);
    EXPECT_TRUE(bench.wait_rows({3}, "UPGRADED with the default codeplug (207)", ROW_TIMEOUT_MS)) << bench.row(3);
    // The radio that got the default codeplug counts as upgraded, so the total is 4 and none is
    // refused.
    EXPECT_TRUE(bench.station->wait_for_text("This session: 4 upgraded, 0 refused, 0 part-way", ROW_TIMEOUT_MS));
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_TRUE(has(bench.row(i), "STATION00" + std::to_string(i + 1))) << bench.row(i);
    EXPECT_EQ(0, bench.end_station());

    for (size_t i = 0; i < kinds.size(); ++i) {
        expect_upgraded(bench, profiles[i], before[i], bench.radio_after(i), kinds[i]);
        const std::vector<std::string> lines = log_lines_of(bench, "STATION00" + std::to_string(i + 1));
        // One upgrade without a break leaves exactly one log line; the radio moved between ports
        // below leaves two.
        ASSERT_EQ(1u, lines.size()) << kinds[i];
        EXPECT_TRUE(has(lines[0], "\t" + bench.ports[i].radio->slave_path() + "\t")) << lines[0];
        // Each radio's backup lived by its serial number and is gone now that it is done.
        EXPECT_TRUE(file_text(bench.dir.file("orig_ext-STATION00" + std::to_string(i + 1) + ".img")).empty());
    }
}

// A backup in the directory under this radio's serial number that holds
// another radio's identity: the row puts the question in its own words,
// naming that radio, and the row's key answers it as Enter did on the
// single-radio screen: not continued, the other radio's backup kept and
// nothing in this one changed.
TEST(Station, AnotherRadiosBackupIsAskedOnTheRowAndItsKeyDeclines)
{
    StationBench bench;
    const RadioProfile profile = profile_named("demo", "ASKED00001");
    const std::string file = bench.make_radio("asked", profile);
    const RadioMemories before = memories_of(file);
    std::string backup(8192, '\x5A');
    backup.replace(4, 22, "ASKED00001QX4MI11H7A00");  // the serial and another model number
    const std::string backup_path = bench.dir.file("orig_ext-ASKED00001.img");
    std::ofstream(backup_path, std::ios::binary) << backup;
    bench.add_port(file);
    bench.start_station();
    ASSERT_TRUE(bench.wait_rows({0}, "press 1: another radio's backup here (ASKED00001): keep it, skip radio", UPGRADES_TIMEOUT_MS))
        << screen_text(bench);
    bench.station->send("1");
    ASSERT_TRUE(bench.wait_rows({0}, "NOT UPGRADED 201:", ROW_TIMEOUT_MS)) << screen_text(bench);
    EXPECT_EQ(0, bench.end_station());
    EXPECT_EQ("", memory_difference(before, bench.radio_after(0)));
    EXPECT_EQ(backup, file_text(backup_path));
}

// The warning that the personalisation could not be converted comes once the
// radio is finished: it holds nothing. The row shows it, the log keeps it, and
// no key is asked for; the radio ends as alone it would.
TEST(Station, TheUnconvertibleCodeplugsWarningIsShownOnTheRowAndHoldsNothing)
{
    StationBench bench;
    bench.add_port(bench.make_radio("plain", profile_named("demo", "PLAIN00001")));
    const RadioProfile odd = profile_named("unconvertible", "UNCONV0001");
    const std::string odd_file = bench.make_radio("odd", odd);
    const RadioMemories before = memories_of(odd_file);
    bench.add_port(odd_file);
    bench.start_station();
    ASSERT_TRUE(bench.wait_rows({0, 1}, "UPGRADED", UPGRADES_TIMEOUT_MS)) << screen_text(bench);
    // The screen may be caught half redrawn: wait for the row's words whole.
    EXPECT_TRUE(bench.station->wait_for_text("UPGRADED with the default codeplug (207)", ROW_TIMEOUT_MS))
        << bench.row(1);
    bench.station->send("2");
    EXPECT_TRUE(bench.station->wait_for_text("row 2 asks nothing now", ROW_TIMEOUT_MS)) << screen_text(bench);
    EXPECT_EQ(0, bench.end_station());
    expect_upgraded(bench, odd, before, bench.radio_after(1), "unconvertible");
    const std::vector<std::string> lines = log_lines_of(bench, "UNCONV0001");
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(has(lines[0], "\t207\t")) << lines[0];
    EXPECT_TRUE(has(lines[0], "re-personalise the radio")) << lines[0];
}

TEST(Station, RadioPulledMidUpgradeIsFinishedOnAnotherPort)
{
    StationBench bench;
    const RadioProfile profile = profile_named("demo", "MOVED00001");
    const std::string radio = bench.make_radio("moved", profile);
    const RadioMemories before = memories_of(radio);
    bench.add_port(radio, true, {"--pace"});
    bench.add_port(bench.dir.file("empty.mem"), false);
    bench.start_station({"-BD"});
    ASSERT_TRUE(bench.station->wait_until(
        [](const VtScreen &s) { return s.row_text(5).find("programming FLASH") != std::string::npos; },
        UPGRADES_TIMEOUT_MS))
        << screen_text(bench);
    bench.control(0, "disconnect");
    ASSERT_TRUE(bench.wait_rows({0}, "PART-WAY at step 3 of 6, 29: ", ROW_TIMEOUT_MS))
        << screen_text(bench);
    // The row gives its radio up once nothing answers there any more; the
    // radio stays listed below the rows, and counted.
    ASSERT_TRUE(bench.wait_rows({0}, "waiting for a radio", ROW_TIMEOUT_MS)) << bench.row(0);
    const std::string listed = "Part-way, finish on any port: MOVED00001 at step 3 of 6 since ";
    EXPECT_TRUE(has(bench.station->screen.row_text(8), listed)) << screen_text(bench);
    EXPECT_TRUE(bench.station->wait_for_text("This session: 0 upgraded, 0 refused, 1 part-way", ROW_TIMEOUT_MS))
        << screen_text(bench);

    bench.control(1, "connect " + radio);
    ASSERT_TRUE(bench.wait_rows({1}, "UPGRADED", UPGRADES_TIMEOUT_MS)) << screen_text(bench);
    // One radio, finished: no longer part-way.
    EXPECT_TRUE(bench.station->wait_for_text("This session: 1 upgraded, 0 refused, 0 part-way", ROW_TIMEOUT_MS))
        << screen_text(bench);
    EXPECT_FALSE(has(screen_text(bench), "Part-way, finish")) << screen_text(bench);
    EXPECT_EQ(0, bench.end_station());
    EXPECT_TRUE(has(bench.station->output, "mptupg: station ended. This session: 1 upgraded, 0 refused, 0 part-way"))
        << bench.station->output;
    EXPECT_FALSE(has(bench.station->output, "mptupg: part-way:"));

    bench.ports[0].radio->stop();  // saved the radio as it was pulled
    bench.ports[1].radio->stop();  // then as port 2 finished it
    expect_upgraded(bench, profile, before, memories_of(radio), "moved radio");
    const std::vector<std::string> lines = log_lines_of(bench, "MOVED00001");
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(has(lines[0], "\t" + bench.ports[0].radio->slave_path() + "\t")) << lines[0];
    EXPECT_TRUE(has(lines[1], "\t" + bench.ports[1].radio->slave_path() + "\t")) << lines[1];
}

// The station ended (ESC, or a signal) with a radio left part-way: the
// restored terminal keeps the session's totals and that radio.
TEST(Station, EndingTheStationLeavesThePartWayRadiosOnTheTerminal)
{
    for (const bool by_signal : {false, true}) {
        StationBench bench;
        bench.add_port(bench.make_radio("left", profile_named("demo", "LEFT000001")), true, {"--pace"});
        bench.start_station({"-BD"});
        ASSERT_TRUE(bench.station->wait_until(
            [](const VtScreen &s) { return s.row_text(5).find("programming FLASH") != std::string::npos; },
            UPGRADES_TIMEOUT_MS))
            << screen_text(bench);
        bench.control(0, "disconnect");
        ASSERT_TRUE(bench.wait_rows({0}, "waiting for a radio", ROW_TIMEOUT_MS)) << screen_text(bench);
        if (by_signal) {
            bench.station->signal(SIGTERM);
            bench.station->wait_exit(ROW_TIMEOUT_MS);
        } else {
            EXPECT_EQ(0, bench.end_station());
        }
        const std::string &out = bench.station->output;
        EXPECT_TRUE(has(out, "mptupg: station ended. This session: 0 upgraded, 0 refused, 1 part-way")) << out;
        EXPECT_TRUE(has(out, "mptupg: part-way: LEFT000001 at step 3 of 6 since ")) << out;
        EXPECT_TRUE(has(out, ", last on " + bench.ports[0].radio->slave_path())) << out;
        EXPECT_TRUE(has(out, "mptupg: switch each part-way radio off and on")) << out;
    }
}

// A frame the radio never acknowledges before the upgrade stored anything:
// the row says the attempt failed, not that the radio was refused, and the
// totals count it so.
TEST(Station, ACommunicationsErrorIsAFailureNotARefusal)
{
    StationBench bench;
    bench.add_port(bench.make_radio("deaf", profile_named("demo", "NOACK00001")), true,
                   {"--fault", "no_ack_at_frame=1"});
    bench.start_station();
    ASSERT_TRUE(bench.wait_rows({0}, "FAILED 29: COMUNICATIONS ERROR DETECTED", UPGRADES_TIMEOUT_MS))
        << screen_text(bench);
    EXPECT_TRUE(bench.station->wait_for_text("This session: 0 upgraded, 0 refused, 0 part-way, 1 failed",
                                             ROW_TIMEOUT_MS))
        << screen_text(bench);
    EXPECT_FALSE(has(screen_text(bench), "REFUSED")) << screen_text(bench);
    EXPECT_EQ(0, bench.end_station());
}

// A second station started in the directory of one running is told what to
// do for a station, and ends before it touches anything.
TEST(Station, ASecondStationInTheDirectoryIsToldWhatToDo)
{
    StationBench bench;
    bench.add_port(bench.dir.file("first.mem"), false);
    bench.add_port(bench.dir.file("second.mem"), false);
    bench.start_station();
    ASSERT_TRUE(bench.wait_rows({0}, "waiting for a radio", ROW_TIMEOUT_MS)) << screen_text(bench);
    PtyProcess second(std::string(MPT_BINARY_DIR) + "/mptupg", {"--station", bench.ports[1].radio->slave_path()}, bench.dir.path(),
                      PtyProcess::Environment{});
    EXPECT_EQ(1, second.wait_exit(ROW_TIMEOUT_MS));
    EXPECT_TRUE(has(second.output, "one station serves up to eight ports from one directory")) << second.output;
    EXPECT_TRUE(has(second.output, "start one station with all the ports")) << second.output;
    EXPECT_FALSE(has(second.output, "each port needs its own directory")) << second.output;
    EXPECT_EQ(0, bench.end_station());
}

// Whether another program could take the port now: open it and lock it as
// every program of ours does (the lock holds against root too).
bool port_free_to_take(const std::string &device)
{
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return taken;
}

// A port the station watches stays its own between probes, and from the
// probe that finds a radio into that radio's upgrade: another program
// trying it meanwhile is refused.
TEST(Station, AWatchedPortIsHeldBetweenProbes)
{
    StationBench bench;
    bench.add_port(bench.dir.file("later.mem"), false);
    bench.start_station();
    ASSERT_TRUE(bench.wait_rows({0}, "waiting for a radio", ROW_TIMEOUT_MS)) << bench.row(0);
    bench.station->pause(1200);  // "waiting" comes before the first probe
    const std::string device = bench.ports[0].radio->slave_path();
    int free_seen = 0;
    for (int i = 0; i < 30; ++i) {  // three probe periods
        free_seen += port_free_to_take(device) ? 1 : 0;
        bench.station->pause(100);
    }
    EXPECT_EQ(0, free_seen) << "times the port was free between probes";
    EXPECT_EQ(0, bench.end_station());
}

// MPTUPG_TRACE for a station: a directory, or a name with %p for the port,
// gives one trace per port with the marks of a single radio's trace; a single
// file's name is refused before anything starts.
TEST(Station, EachPortWritesItsOwnTrace)
{
    struct Case {
        const char *setting;  // under the scratch directory
        const char *file;     // port 1's trace, %s for its tag
    };
    const Case cases[] = {{"traces", "traces/mptupg-%s.trace"}, {"wire-%p.txt", "wire-%s.txt"}};
    for (const Case &c : cases) {
        StationBench bench;
        ASSERT_EQ(0, system(("mkdir -p " + bench.dir.file("traces")).c_str()));
        for (int i = 0; i < 2; ++i)
            bench.add_port(bench.make_radio("traced" + std::to_string(i), profile_named("demo", "TRACED000" + std::to_string(i))));
        bench.environment = {{"MPTUPG_TRACE", bench.dir.file(c.setting)}};
        bench.start_station();
        ASSERT_TRUE(bench.wait_rows({0, 1}, "UPGRADED", UPGRADES_TIMEOUT_MS)) << screen_text(bench);
        EXPECT_EQ(0, bench.end_station());
        for (size_t i = 0; i < 2; ++i) {
            const std::string device = bench.ports[i].radio->slave_path();
            std::string tag = device.substr(5);  // "/dev/pts/3": pts_3
            for (char &ch : tag)
                if (ch == '/') ch = '_';
            char name[128];
            std::snprintf(name, sizeof name, c.file, tag.c_str());
            const std::string trace = file_text(bench.dir.file(name));
            EXPECT_TRUE(has(trace, "port " + device + " opened 4114")) << c.setting << " " << name;
            EXPECT_TRUE(has(trace, " attempt begins")) << name;
            EXPECT_TRUE(has(trace, " step state 2: programming FLASH")) << name;
            EXPECT_TRUE(has(trace, " attempt ends: result 0")) << name;
            const std::string other = bench.ports[1 - i].radio->slave_path();
            EXPECT_FALSE(has(trace, "port " + other + " ")) << name << ": the other port's bytes";
        }
    }
}

TEST(Station, ATraceFileOfOneNameIsRefused)
{
    StationBench bench;
    bench.add_port(bench.dir.file("none.mem"), false);
    bench.environment = {{"MPTUPG_TRACE", bench.dir.file("one.trace")}};
    bench.start_station();
    EXPECT_EQ(1, bench.station->wait_exit(ROW_TIMEOUT_MS));
    EXPECT_TRUE(has(bench.station->output, "MPTUPG_TRACE names a directory (one trace per port in it)"))
        << bench.station->output;
}

TEST(Station, SilentAndStrangePortsLeaveTheOthersToTheirUpgrades)
{
    StationBench bench;
    bench.add_port(bench.dir.file("none.mem"), false);  // nothing plugged in
    const std::string odd = bench.make_radio("odd", profile_named("demo", "ODD0000001"));
    bench.add_port(odd, true, {"--fault", "wrong_echo_at=0"});  // answers the probe wrongly
    for (int i = 0; i < 2; ++i)
        bench.add_port(bench.make_radio("good" + std::to_string(i), profile_named("demo", "GOOD00000" + std::to_string(i))));
    bench.start_station();
    ASSERT_TRUE(bench.wait_rows({2, 3}, "UPGRADED", UPGRADES_TIMEOUT_MS)) << screen_text(bench);
    EXPECT_TRUE(bench.wait_rows({0}, "waiting for a radio in bootstrap mode", ROW_TIMEOUT_MS)) << bench.row(0);
    // The row says what came: the odd radio's first answer is no 0xA2, and the
    // probe stops there. A ROM that counts the loader's bytes takes each later
    // probe as more of them, and still answers oddly; one that starts what came
    // after a pause has started the probe's two bytes and is silent since.
    if (sim_default_download_end() == SimDownloadEnd::known_length) {
        EXPECT_TRUE(bench.wait_rows({1}, "port: something answers ", ROW_TIMEOUT_MS)) << bench.row(1);
        EXPECT_NE(std::string::npos, bench.row(1).find("not as a radio in bootstrap mode")) << bench.row(1);
    } else {
        EXPECT_TRUE(bench.wait_rows({1}, "waiting for a radio in bootstrap mode", ROW_TIMEOUT_MS)) << bench.row(1);
    }
    EXPECT_EQ(0, bench.end_station());
    // Probed for the whole session, the odd radio was never started on.
    EXPECT_TRUE(log_lines_of(bench, "ODD0000001").empty());
    const RadioMemories untouched = memories_of(odd);
    bench.ports[1].radio->stop();
    EXPECT_EQ("", memory_difference(untouched, memories_of(odd)));
}

TEST(Station, KilledPortProcessLeavesTheOtherPortsGoingAndIsStartedAgain)
{
    StationBench bench;
    const std::vector<RadioProfile> profiles = {profile_named("demo", "KILLED0001"), profile_named("demo", "OTHER00001")};
    std::vector<RadioMemories> before;
    for (size_t i = 0; i < profiles.size(); ++i) {
        const std::string file = bench.make_radio("radio" + std::to_string(i), profiles[i]);
        before.push_back(memories_of(file));
        bench.add_port(file, true, {"--pace"});
    }
    bench.start_station({"-BD"});
    ASSERT_TRUE(bench.station->wait_until(
        [](const VtScreen &s) {
            return s.row_text(5).find("programming FLASH") != std::string::npos &&
                   s.row_text(7).find("programming FLASH") != std::string::npos;
        },
        UPGRADES_TIMEOUT_MS))
        << screen_text(bench);
    // The first child is the first row's (started in row order).
    const std::vector<pid_t> children = children_of(bench.station->pid());
    ASSERT_EQ(2u, children.size());
    ASSERT_EQ(0, kill(children[0], SIGKILL));
    ASSERT_TRUE(bench.station->wait_for_text("ended by signal 9", ROW_TIMEOUT_MS)) << screen_text(bench);

    // The technician switches the first radio off and on while the other is
    // still being upgraded: its port, served again, finds it in bootstrap mode
    // and finishes the upgrade; the other port's upgrade goes on meanwhile.
    ASSERT_TRUE(bench.wait_rows({0}, "waiting for a radio", ROW_TIMEOUT_MS)) << bench.row(0);
    bench.control(0, "power-cycle");
    ASSERT_TRUE(bench.wait_rows({0, 1}, "UPGRADED", UPGRADES_TIMEOUT_MS)) << screen_text(bench);
    EXPECT_EQ(0, bench.end_station());
    for (size_t i = 0; i < profiles.size(); ++i)
        expect_upgraded(bench, profiles[i], before[i], bench.radio_after(i), profiles[i].internal.serial_number);
}

TEST(Station, RadiosConnectedOneAfterAnotherAreEachUpgradedWithoutAKey)
{
    StationBench bench;
    const std::vector<std::string> kinds = {"demo", "rebuilt", "retested"};
    std::vector<RadioProfile> profiles;
    std::vector<std::string> files;
    std::vector<RadioMemories> before;
    for (size_t i = 0; i < kinds.size(); ++i) {
        profiles.push_back(profile_named(kinds[i], "HANDSFREE" + std::to_string(i)));
        files.push_back(bench.make_radio(kinds[i], profiles.back()));
        before.push_back(memories_of(files.back()));
    }
    bench.add_port(bench.dir.file("bench.mem"), false);
    bench.start_station();
    ASSERT_TRUE(bench.wait_rows({0}, "waiting for a radio", ROW_TIMEOUT_MS)) << bench.row(0);
    // Each round ends by waiting until the row is free again. Without that, the next round's wait
    // could be met by the UPGRADED still shown for the previous radio. The serial number on the
    // row confirms which radio was done.
    for (size_t i = 0; i < kinds.size(); ++i) {
        bench.control(0, "connect " + files[i]);
        ASSERT_TRUE(bench.wait_rows({0}, "UPGRADED", UPGRADES_TIMEOUT_MS)) << kinds[i] << "\n" << screen_text(bench);
        EXPECT_TRUE(has(bench.row(0), profiles[i].internal.serial_number)) << bench.row(0);
        bench.control(0, "disconnect");  // saved to files[i]
        ASSERT_TRUE(bench.wait_rows({0}, "waiting for a radio", ROW_TIMEOUT_MS)) << bench.row(0);
    }
    EXPECT_EQ(0, bench.end_station());
    bench.ports[0].radio->stop();
    // Compared only after the station has ended and the simulator has stopped, each radio from its
    // own file, so a later radio that disturbed an earlier one's file would show here.
    for (size_t i = 0; i < kinds.size(); ++i)
        expect_upgraded(bench, profiles[i], before[i], memories_of(files[i]), kinds[i]);
}


// A radio swapped for the next one at once, before the port has missed the
// first: the next radio comes up in bootstrap mode, and that is a new radio,
// started and logged as its own.
TEST(Station, ARadioSwappedAtOnceForTheNextIsUpgradedAsTheNext)
{
    StationBench bench;
    const RadioProfile first = profile_named("demo", "SWAPPED001");
    const RadioProfile next = profile_named("rebuilt", "SWAPPED002");
    const std::string first_file = bench.make_radio("first", first);
    const std::string next_file = bench.make_radio("next", next);
    const RadioMemories next_before = memories_of(next_file);
    bench.add_port(first_file);
    bench.start_station();
    ASSERT_TRUE(bench.wait_rows({0}, "UPGRADED", UPGRADES_TIMEOUT_MS)) << screen_text(bench);
    bench.control(0, "disconnect");
    bench.control(0, "connect " + next_file);
    ASSERT_TRUE(bench.station->wait_until(
        [](const VtScreen &s) {
            return s.row_text(4).find("SWAPPED002") != std::string::npos &&
                   s.row_text(5).find("UPGRADED") != std::string::npos;
        },
        UPGRADES_TIMEOUT_MS))
        << screen_text(bench);
    EXPECT_TRUE(bench.station->wait_for_text("This session: 2 upgraded", ROW_TIMEOUT_MS)) << screen_text(bench);
    EXPECT_EQ(0, bench.end_station());
    bench.ports[0].radio->stop();
    expect_upgraded(bench, next, next_before, memories_of(next_file), "the next radio");
    EXPECT_EQ(1u, log_lines_of(bench, "SWAPPED001").size());
    EXPECT_EQ(1u, log_lines_of(bench, "SWAPPED002").size());
}

// The power goes mid-upgrade with the cable in (no acknowledgement of a frame):
// the row says PART-WAY, and once the radio is on again, in bootstrap mode, the
// row finishes it with no key pressed.
TEST(Station, ARadioThatLostPowerWithTheCableInIsFinishedOnceItIsBack)
{
    StationBench bench;
    const RadioProfile profile = profile_named("demo", "POWERCUT01");
    const std::string file = bench.make_radio("cut", profile);
    const RadioMemories before = memories_of(file);
    bench.add_port(file, true, {"--fault", "power_cut_at_frame=300"});
    bench.start_station();
    ASSERT_TRUE(bench.wait_rows({0}, "PART-WAY", UPGRADES_TIMEOUT_MS)) << screen_text(bench);
    ASSERT_TRUE(bench.wait_rows({0}, "UPGRADED", UPGRADES_TIMEOUT_MS)) << screen_text(bench);
    EXPECT_TRUE(bench.station->wait_for_text("This session: 1 upgraded", ROW_TIMEOUT_MS)) << screen_text(bench);
    EXPECT_EQ(0, bench.end_station());
    expect_upgraded(bench, profile, before, bench.radio_after(0), "the radio cut short");
    EXPECT_EQ(2u, log_lines_of(bench, "POWERCUT01").size());
}

}  // namespace
