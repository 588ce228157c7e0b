// The station's own pieces: the report lines between a port's process and the
// station, the ports it takes, the port's file tag, and the probe that looks
// for a radio in bootstrap mode against simulated radios in each state a port
// can be in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "driver/station.h"
#include "driver/station_port.h"
#include "driver/station_probe.h"
#include "driver/station_reports.h"
#include "sim/sim_radio.h"
#include "tests/sim/pc_line.h"
#include "tests/sim/sim_fixture.h"

namespace {

StationReport report_of(StationReportKind kind)
{
    StationReport r;
    r.kind = kind;
    return r;
}

TEST(StationReports, EveryKindComesBackAsItWasSent)
{
    std::vector<StationReport> reports;
    reports.push_back(report_of(StationReportKind::waiting));
    StationReport r = report_of(StationReportKind::port_failed);
    r.words = "device busy: another program has it open";
    reports.push_back(r);
    reports.push_back(report_of(StationReportKind::started));
    r = report_of(StationReportKind::radio);
    r.serial = "AB 1234567";
    r.model = "QX4MJ08D6A00";
    reports.push_back(r);
    r = report_of(StationReportKind::step);
    r.step = 4;
    r.percent = 57;
    r.seconds_left = 83;
    reports.push_back(r);
    r = report_of(StationReportKind::resumed);
    r.state = 3;
    reports.push_back(r);
    r = report_of(StationReportKind::key);
    r.words = "The radio was successfully upgraded";
    reports.push_back(r);
    r = report_of(StationReportKind::outcome);
    r.result = 29;
    r.logged_result = 29;
    r.state_reached = 2;
    r.words = "COMUNICATIONS ERROR DETECTED";
    reports.push_back(r);
    reports.push_back(report_of(StationReportKind::gone));

    for (const StationReport &sent : reports) {
        const std::string line = format_station_report(sent);
        ASSERT_EQ('\n', line.back());
        StationReport got;
        ASSERT_TRUE(parse_station_report(line.substr(0, line.size() - 1), got)) << line;
        EXPECT_EQ(line, format_station_report(got));
    }
}

TEST(StationReports, ATabOrNewlineInWordsCannotSplitTheLine)
{
    StationReport r = report_of(StationReportKind::outcome);
    r.result = 206;
    r.logged_result = 206;
    r.words = "cannot\tmake\nthe file";
    const std::string line = format_station_report(r);
    EXPECT_EQ(std::string::npos, line.substr(0, line.size() - 1).find('\n'));
    StationReport got;
    ASSERT_TRUE(parse_station_report(line.substr(0, line.size() - 1), got));
    EXPECT_EQ("cannot make the file", got.words);
    EXPECT_EQ(206, got.result);
}

TEST(StationReports, LinesThatAreNoReportAreRefused)
{
    for (const char *line : {"", "hello", "waiting\textra", "step\t4\t57", "step\tfour\t57\t83", "outcome\t1\t2\t3",
                             "resumed\t", "radio\tonly-serial"}) {
        StationReport got;
        EXPECT_FALSE(parse_station_report(line, got)) << line;
    }
}

TEST(StationReports, AFullPipeDropsWhatAnUpgradeSaysAsItGoesAndHoldsTheRest)
{
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_NONBLOCK | O_CLOEXEC));
    const std::string filler(256, 'x');
    while (::write(fds[1], filler.data(), filler.size()) > 0) {}
    // Nothing blocks an upgrade between two frames.
    EXPECT_TRUE(send_station_report(fds[1], report_of(StationReportKind::step)));
    EXPECT_TRUE(send_station_report(fds[1], report_of(StationReportKind::radio)));

    StationReport outcome = report_of(StationReportKind::outcome);
    outcome.words = "the outcome";
    std::thread sender([&] { EXPECT_TRUE(send_station_report(fds[1], outcome)); });
    std::string got;
    char buffer[4096];
    while (got.find("the outcome\n") == std::string::npos) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    EXPECT_EQ(std::string::npos, got.find("step\t")) << "a dropped report came after all";
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(StationSettings, PortsItTakesAndRefuses)
{
    struct Case {
        std::vector<std::string> devices;
        const char *problem;  // part of the words; "" none
    } cases[] = {
        {{"/dev/ttyUSB0"}, ""},
        {{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"}, ""},
        {{}, "at least one port"},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "at most 8 ports"},
        {{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB0"}, "/dev/ttyUSB0 is named twice"},
    };
    for (const Case &c : cases) {
        const std::string problem = station_devices_problem(c.devices);
        if (*c.problem == '\0')
            EXPECT_EQ("", problem);
        else
            EXPECT_NE(std::string::npos, problem.find(c.problem)) << problem;
    }
    EXPECT_EQ("ttyUSB0", station_port_tag("/dev/ttyUSB0"));
    EXPECT_EQ("pts_12", station_port_tag("/dev/pts/12"));
}

// A simulated radio in the state a port may find it in, and the probe on it.
class StationProbe : public ::testing::Test {
protected:
    void start() { ASSERT_EQ(0, radio.open()); radio.start(); }
    ProbeAnswer probe()
    {
        std::string why;
        return probe_for_bootstrap_radio(radio.slave_path(), why);
    }
    SimRadio radio;
};

TEST_F(StationProbe, ARadioInBootstrapModeAnswersAndWaitsForTheRealDownload)
{
    start();
    EXPECT_EQ(ProbeAnswer::bootstrap_radio, probe());
    std::this_thread::sleep_for(std::chrono::milliseconds(PROBE_SETTLE_MS));
    // The one-byte loader was never started: the controller waits for the next 0xFF.
    EXPECT_EQ(SimRadio::Mode::Bootstrap, radio.mode());
    EXPECT_EQ(0, radio.loader_speed());
    EXPECT_TRUE(radio.speed_errors().empty());
}

TEST_F(StationProbe, AControllerThatCannotLockIsFoundByItsEcho)
{
    radio.faults.no_lock = true;
    start();
    EXPECT_EQ(ProbeAnswer::bootstrap_radio, probe());
}

TEST_F(StationProbe, NothingConnectedIsSilence)
{
    ASSERT_EQ(0, radio.open());
    radio.disconnect();
    radio.start();
    EXPECT_EQ(ProbeAnswer::nothing, probe());
    radio.connect();  // plugged in: found at the next probe
    EXPECT_EQ(ProbeAnswer::bootstrap_radio, probe());
}

TEST_F(StationProbe, AWrongAnswerIsNotTakenForARadio)
{
    radio.faults.wrong_echo_at = 0;
    start();
    EXPECT_EQ(ProbeAnswer::other, probe());
}

TEST_F(StationProbe, ARunningLoaderIsNotDisturbed)
{
    constexpr long LOADER_SPEED = 19200;
    radio.start_with_loader_at = LOADER_SPEED;
    radio.internal_ee[0] = 0x5A;
    start();
    EXPECT_EQ(ProbeAnswer::nothing, probe());
    EXPECT_EQ(SimRadio::Mode::Loader, radio.mode());
    // The loader still answers a request, with memory as it was. The probe's
    // bytes are a broken frame to it, dropped once the line has been idle for
    // the frame gap: the station asks again only a second later, and so does
    // this test after twice the gap (a busy machine may see the bytes late).
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * SIM_FRAME_GAP_MS));
    PcLine pc(radio.slave_path(), LOADER_SPEED);
    ASSERT_TRUE(pc.ok());
    pc.send(read_request(0, 0, 1));
    // The acknowledgement, then the reply: seven bytes of header, the byte, its checksum.
    const std::vector<uint8_t> reply = pc.receive(1 + 8 + 1, ANSWER_TIMEOUT_MS);
    ASSERT_EQ(10u, reply.size());
    EXPECT_EQ(0x50, reply[0]);
    EXPECT_EQ(0x5A, reply[8]);
}

TEST(StationProbePort, APortThatDoesNotOpenSaysWhy)
{
    std::string why;
    EXPECT_EQ(ProbeAnswer::port_failed, probe_for_bootstrap_radio("/nonexistent/ttyUSB9", why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
