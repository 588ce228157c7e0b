// The station's own pieces: the report lines between a port's process and the
// station, the ports it takes, the port's file tag, and the probe that looks
// for a radio in bootstrap mode against simulated radios in each state a port
// can be in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "radio/service_protocol.h"
#include "station/station.h"
#include "station/station_port.h"
#include "station/station_probe.h"
#include "station/station_reports.h"
#include "command/radio_link.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/serial_port.h"
#include "sim/sim_radio.h"
#include "tests/command/bootstrap_fixture.h"
#include "tests/sim/pc_line.h"
#include "tests/support/scratch_dir.h"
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

// A simulated radio in the state a port may find it in, and the probe on it,
// against both readings of how its ROM knows that the download has ended.
class StationProbe : public ::testing::TestWithParam<SimDownloadEnd> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        loader = make_test_loader();
        std::string error;
        ASSERT_TRUE(write_packed_file_with_loader(loader, error)) << error;
        radio.download_end = GetParam();
        ASSERT_EQ(0, radio.open());
        link.settings.device_path = radio.slave_path();
    }
    void TearDown() override
    {
        link.close_protocol();
        radio.stop();
        for (int slot = 0; slot < IMAGE_TABLE_SLOTS; ++slot) link.images().delete_table_entry(slot);
    }
    void start() { radio.start(); }
    ProbeAnswer probe()
    {
        why.clear();
        return probe_for_bootstrap_radio(link, why);
    }
    // The loader as the radio must have it: the link speed's code at 222.
    std::vector<uint8_t> loader_sent() const
    {
        std::vector<uint8_t> expected = loader;
        expected[222] = link.settings.link_speed.loader_code;
        return expected;
    }
    ScratchDir scratch;
    RadioLink link{start_up_link_settings(), service_link_makers()};
    SimRadio radio;
    std::vector<uint8_t> loader;
    std::string why;
};

TEST_P(StationProbe, ARadioInBootstrapModeIsFoundAndItsDownloadGoesOnAtOnce)
{
    for (const bool no_lock : {false, true}) {
        SCOPED_TRACE(no_lock ? "a controller that cannot lock, found by its echo" : "locked");
        radio.stop();
        radio.power_cycle();
        radio.faults.no_lock = no_lock;
        const size_t before = radio.transcript().size();
        start();
        ASSERT_EQ(ProbeAnswer::bootstrap_radio, probe()) << why;
        ASSERT_NE(nullptr, link.protocol()) << "the port stays open for the download";
        EXPECT_EQ(0, link.bootstrap("VOSK_BTS"));
        EXPECT_EQ(SimRadio::Mode::Loader, radio.mode());
        EXPECT_EQ(loader_sent(), radio.received_loader()) << "one download, not shifted";
        EXPECT_EQ(link.settings.link_speed.bits_per_second, radio.loader_speed());
        EXPECT_TRUE(radio.speed_errors().empty());
        long leading = 0;
        const std::vector<SimTranscriptEntry> line = radio.transcript();
        for (size_t k = before; k < line.size(); ++k) leading += line[k].from_pc && line[k].byte == 0xFF ? 1 : 0;
        EXPECT_EQ(1 + std::count(loader.begin(), loader.end(), 0xFF), leading) << "one 0xFF only";
        link.close_protocol();
    }
}

// The one-byte probe this station once used, then the real download after a
// quiet line: neither reading of the ROM survives it.
TEST_P(StationProbe, AProbeThatStopsAfterItsFirstByteSpoilsTheDownload)
{
    start();
    {
        PcLine pc(radio.slave_path(), 4114);
        ASSERT_TRUE(pc.ok());
        pc.send({0xFF});
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        pc.send({0x00});
        EXPECT_EQ(std::vector<uint8_t>{0xA2}, pc.receive(1, ANSWER_TIMEOUT_MS));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its settling time
    // The radio that ends a download on a quiet line starts the one byte
    // once the line has been quiet long enough.
    const auto quiet_enough = std::chrono::steady_clock::now() + std::chrono::milliseconds(SIM_DOWNLOAD_IDLE_MS + 1000);
    while (GetParam() == SimDownloadEnd::idle_pause && radio.mode() != SimRadio::Mode::Hung &&
           std::chrono::steady_clock::now() < quiet_enough)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int result = link.bootstrap("VOSK_BTS");
    if (GetParam() == SimDownloadEnd::known_length) {
        EXPECT_EQ(RESULT_ECHO_WRONG, result) << "the probe's byte is loader byte 0";
    } else {
        EXPECT_EQ(RESULT_ECHO_MISSING, result);
        EXPECT_EQ(SimRadio::Mode::Hung, radio.mode()) << "the one byte was started as a loader";
    }
}

TEST_P(StationProbe, NothingConnectedIsSilenceAndThePortIsHeld)
{
    radio.disconnect();
    start();
    EXPECT_EQ(ProbeAnswer::nothing, probe());
    ASSERT_NE(nullptr, link.protocol()) << "the port is held between probes";
    radio.connect();  // plugged in: found at the next probe
    EXPECT_EQ(ProbeAnswer::bootstrap_radio, probe());
    EXPECT_EQ(0, link.bootstrap("VOSK_BTS"));
}

TEST_P(StationProbe, AWrongAnswerIsNotTakenForARadioAndIsShown)
{
    radio.faults.wrong_echo_at = 0;  // 0xA3 for 0xA2
    start();
    EXPECT_EQ(ProbeAnswer::other, probe());
    EXPECT_NE(std::string::npos, why.find("A3")) << why;
    EXPECT_NE(nullptr, link.protocol()) << "the port is held between probes";
}

TEST_P(StationProbe, ARunningLoaderIsNotDisturbed)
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

TEST_P(StationProbe, APortThatDoesNotOpenSaysWhy)
{
    link.settings.device_path = "/nonexistent/ttyUSB9";
    EXPECT_EQ(ProbeAnswer::port_failed, probe());
    EXPECT_FALSE(why.empty());
}

INSTANTIATE_TEST_SUITE_P(Readings, StationProbe,
                         ::testing::Values(SimDownloadEnd::known_length, SimDownloadEnd::idle_pause),
                         [](const ::testing::TestParamInfo<SimDownloadEnd> &reading) {
                             return std::string(reading.param == SimDownloadEnd::known_length ? "KnownLength"
                                                                                           : "IdlePause");
                         });

}  // namespace
