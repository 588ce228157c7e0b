// The controller's bootstrap mode and the loader's start, over a real
// pseudo-terminal.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

namespace {

constexpr size_t LOADER_SIZE = 240;  // holds the speed code at 222
// Long enough to tell a missing echo, short enough that the download goes on.
constexpr int NO_ECHO_MS = SIM_LOADER_IDLE_MS / 2;

// What a locked controller answers: 0xA2 for the first byte, then the echoes.
std::vector<uint8_t> locked_answers(std::vector<uint8_t> image)
{
    // The image counts 1, 8, 15 and so on, so the expected answers are 0xA2, 8, 15: only the first
    // byte differs from an echo.
    image[0] = 0xA2;
    return image;
}

// Each test against both readings of how the ROM knows that the download has
// ended: after the loader's length, or after a pause on the line.
class SimBootstrapTest : public SimFixture, public ::testing::WithParamInterface<SimDownloadEnd> {
protected:
    SimBootstrapTest() { take_reading(radio); }
    void take_reading(SimRadio &r) const
    {
        r.download_end = GetParam();
        r.loader_length = LOADER_SIZE;
    }
};

std::string reading_name(const ::testing::TestParamInfo<SimDownloadEnd> &info)
{
    return info.param == SimDownloadEnd::known_length ? "KnownLength" : "IdlePause";
}

TEST_P(SimBootstrapTest, SlowStartLocksAt4114AndAnswersTheFirstByteWithA2)
{
    start(4114);
    const std::vector<uint8_t> image = loader_image(LOADER_SIZE, 0x12);
    pc->send({0xFF});
    EXPECT_TRUE(pc->receive(1, SILENCE_MS).empty()) << "the 0xFF must not be echoed";
    pc->send({image[0], image[1]});
    EXPECT_EQ((std::vector<uint8_t>{0xA2, image[1]}), pc->receive(2, ANSWER_TIMEOUT_MS));
    for (size_t i = 2; i < 10; ++i) {
        pc->send({image[i]});
        EXPECT_EQ(std::vector<uint8_t>{image[i]}, pc->receive(1, ANSWER_TIMEOUT_MS)) << "byte " << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 10), radio.received_loader());
    EXPECT_TRUE(radio.speed_errors().empty());
    EXPECT_EQ(SimRadio::Mode::Bootstrap, radio.mode());
}

TEST_P(SimBootstrapTest, NoLockEchoesTheFirstByteAndExpectsTheRestAt3600)
{
    radio.faults.no_lock = true;
    start(4114);
    const std::vector<uint8_t> image = loader_image(LOADER_SIZE, 0x12);
    EXPECT_EQ(image, download(image)) << "every byte echoed, the first one too";
    EXPECT_TRUE(radio.speed_errors().empty());
}

TEST_P(SimBootstrapTest, ByteAtAnotherSpeedThanTheControllersIsGarbledAndRecorded)
{
    radio.faults.no_lock = true;
    start(4114);
    pc->send({0xFF});
    pc->send({0x31, 0x32});
    ASSERT_EQ((std::vector<uint8_t>{0x31, 0x32}), pc->receive(2, ANSWER_TIMEOUT_MS));
    pc->set_speed(3600);
    pc->send({0x33});
    EXPECT_EQ(std::vector<uint8_t>{0x33}, pc->receive(1, ANSWER_TIMEOUT_MS));
    EXPECT_TRUE(radio.speed_errors().empty());

    pc->set_speed(4114);  // the controller still listens at 3600
    pc->send({0x34});
    const std::vector<uint8_t> echo = pc->receive(1, ANSWER_TIMEOUT_MS);
    ASSERT_EQ(1u, echo.size());
    EXPECT_NE(0x34, echo[0]);
    EXPECT_EQ(2u, radio.speed_errors().size()) << "the byte in, and its echo out";
}

struct LoaderSpeedCase {
    uint8_t code;
    long speed;
};

class SimLoaderSpeedTest : public SimFixture, public ::testing::WithParamInterface<LoaderSpeedCase> {
protected:
    SimLoaderSpeedTest() { radio.loader_length = LOADER_SIZE; }
};

// The speed code travels inside the image, so each case downloads a loader of its own and then
// meets it at the speed expected for that code.
TEST_P(SimLoaderSpeedTest, LoaderAnswersPAtTheSpeedOfItsCode)
{
    start(4114);
    const std::vector<uint8_t> image = loader_image(LOADER_SIZE, GetParam().code);
    ASSERT_EQ(locked_answers(image), download(image));
    // The download itself runs at 4114 whatever the code says; only the loader's answer P comes at
    // the new speed.
    pc->set_speed(GetParam().speed);
    EXPECT_EQ(std::vector<uint8_t>{'P'}, pc->receive(1, ANSWER_TIMEOUT_MS));
    EXPECT_EQ(GetParam().speed, radio.loader_speed());
    EXPECT_EQ(SimRadio::Mode::Loader, radio.mode());
    EXPECT_TRUE(radio.speed_errors().empty());

    // From now on the loader speaks the service protocol at that speed.
    EXPECT_EQ(1u + 10u, exchange(read_request(0, 0, 2), 10).size());
}

INSTANTIATE_TEST_SUITE_P(Codes, SimLoaderSpeedTest,
                         ::testing::Values(LoaderSpeedCase{0x12, 19200}, LoaderSpeedCase{0x01, 115200},
                                           LoaderSpeedCase{0x17, 600}));

TEST_P(SimBootstrapTest, PAtAnotherSpeedThanThePcsIsGarbledAndRecorded)
{
    start(4114);
    const std::vector<uint8_t> image = loader_image(LOADER_SIZE, 0x12);
    ASSERT_EQ(locked_answers(image), download(image));
    // The PC stays at 4114 instead of switching to 19200.
    const std::vector<uint8_t> answer = pc->receive(1, ANSWER_TIMEOUT_MS);
    ASSERT_EQ(1u, answer.size());
    EXPECT_NE('P', answer[0]);
    EXPECT_EQ(1u, radio.speed_errors().size());
}

TEST_P(SimBootstrapTest, LoaderTooShortForItsSpeedCodeHangsTheRadioUntilSwitchedOff)
{
    radio.loader_length = 100;
    start(4114);
    const std::vector<uint8_t> image = loader_image(100, 0x12);
    ASSERT_EQ(locked_answers(image), download(image));
    pc->set_speed(19200);
    EXPECT_TRUE(pc->receive(1, DOWNLOAD_ENDING_QUIET_MS).empty());
    EXPECT_TRUE(wait_for_mode(radio, SimRadio::Mode::Hung, ANSWER_TIMEOUT_MS));
    pc->set_speed(4114);
    EXPECT_TRUE(download(image, SILENCE_MS).empty()) << "a hung radio hears nothing";

    radio.power_cycle();
    radio.loader_length = LOADER_SIZE;  // read by the radio's thread only as bytes come
    pc->set_speed(4114);
    const std::vector<uint8_t> good = loader_image(LOADER_SIZE, 0x12);
    ASSERT_EQ(locked_answers(good), download(good));
    pc->set_speed(19200);
    EXPECT_EQ(std::vector<uint8_t>{'P'}, pc->receive(1, ANSWER_TIMEOUT_MS));
}

// A download that stops after its first bytes and starts again from its 0xFF
// a while later: with a known length the new 0xFF is the next loader byte and
// everything after it is shifted by the bytes that came before; after a pause
// the first bytes were started as a loader, and the radio hangs.
TEST_P(SimBootstrapTest, DownloadStoppedShortAndStartedAgain)
{
    start(4114);
    const std::vector<uint8_t> image = loader_image(LOADER_SIZE, 0x12);
    pc->send({0xFF});
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    pc->send({image[0], image[1]});
    ASSERT_EQ(locked_answers({image[0], image[1]}), pc->receive(2, ANSWER_TIMEOUT_MS));
    // A pause that the radio ending its download on a quiet line takes as the
    // end: it starts the two bytes, and hangs.
    if (GetParam() == SimDownloadEnd::idle_pause)
        ASSERT_TRUE(wait_for_mode(radio, SimRadio::Mode::Hung, DOWNLOAD_ENDING_QUIET_MS + ANSWER_TIMEOUT_MS));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(DOWNLOAD_ENDING_QUIET_MS));

    const std::vector<uint8_t> answers = download(image, SILENCE_MS);
    if (GetParam() == SimDownloadEnd::known_length) {
        ASSERT_GE(answers.size(), 3u);
        EXPECT_EQ(0xFF, answers[0]) << "the 0xFF is loader byte 2, and echoed";
        const std::vector<uint8_t> got = radio.received_loader();
        ASSERT_GE(got.size(), 4u);
        EXPECT_EQ((std::vector<uint8_t>{image[0], image[1], 0xFF, image[0]}),
                  std::vector<uint8_t>(got.begin(), got.begin() + 4));
    } else {
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(SimRadio::Mode::Hung, radio.mode());
    }
}

struct EchoFaultCase {
    const char *name;
    // A pointer to a member, so one test body can set either fault and later ask which one it was.
    long SimFaults::*fault;
    // Index in the image, counted from 0. It must be at least 2, since the first two bytes are
    // sent together before the loop, and at + 1 must still be in the image.
    long at;
};

class SimEchoFaultTest : public SimFixture, public ::testing::WithParamInterface<EchoFaultCase> {
protected:
    SimEchoFaultTest() { radio.loader_length = LOADER_SIZE; }
};

TEST_P(SimEchoFaultTest, FaultShowsAtItsByte)
{
    radio.faults.*GetParam().fault = GetParam().at;
    start(4114);
    const std::vector<uint8_t> image = loader_image(LOADER_SIZE, 0x12);
    pc->send({0xFF});
    pc->send({image[0], image[1]});
    ASSERT_EQ(2u, pc->receive(2, ANSWER_TIMEOUT_MS).size());
    for (long i = 2; i < GetParam().at; ++i) {
        pc->send({image[i]});
        ASSERT_EQ(std::vector<uint8_t>{image[i]}, pc->receive(1, ANSWER_TIMEOUT_MS));
    }
    pc->send({image[GetParam().at]});
    // Waits only NO_ECHO_MS, because the download has to go on after a missing echo.
    const std::vector<uint8_t> echo = pc->receive(1, NO_ECHO_MS);
    if (GetParam().fault == &SimFaults::missing_echo_at) {
        EXPECT_TRUE(echo.empty());
    } else {
        ASSERT_EQ(1u, echo.size());
        EXPECT_NE(image[GetParam().at], echo[0]);
    }
    // The next byte is answered as usual.
    pc->send({image[GetParam().at + 1]});
    // Also shows that a missing echo is dropped and not delivered late: it would be read here in
    // place of this byte's own.
    EXPECT_EQ(std::vector<uint8_t>{image[GetParam().at + 1]}, pc->receive(1, ANSWER_TIMEOUT_MS));
}

INSTANTIATE_TEST_SUITE_P(Faults, SimEchoFaultTest,
                         ::testing::Values(EchoFaultCase{"wrong", &SimFaults::wrong_echo_at, 5},
                                           EchoFaultCase{"missing", &SimFaults::missing_echo_at, 7}),
                         [](const auto &case_info) { return std::string(case_info.param.name); });

TEST_P(SimBootstrapTest, NoPAndLateP)
{
    radio.faults.no_p = true;
    start(4114);
    const std::vector<uint8_t> image = loader_image(LOADER_SIZE, 0x12);
    ASSERT_EQ(locked_answers(image), download(image));
    pc->set_speed(19200);
    EXPECT_TRUE(pc->receive(1, SIM_LOADER_IDLE_MS + SILENCE_MS).empty());

    SimRadio late;
    take_reading(late);
    late.faults.late_p_ms = 200;
    ASSERT_EQ(0, late.open());
    late.start();
    pc = std::make_unique<PcLine>(late.slave_path(), 4114);
    ASSERT_EQ(locked_answers(image), download(image));
    pc->set_speed(19200);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(std::vector<uint8_t>{'P'}, pc->receive(1, ANSWER_TIMEOUT_MS));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(200));
    late.stop();
}

TEST_P(SimBootstrapTest, PowerCutDuringTheDownloadSilencesTheRadioUntilTheLineRests)
{
    radio.faults.power_cut_after_bytes = 6;  // 0xFF and the image's bytes 0 to 4
    start(4114);
    const std::vector<uint8_t> image = loader_image(LOADER_SIZE, 0x12);
    const std::vector<uint8_t> answers = download(image, SILENCE_MS);
    EXPECT_EQ(5u, answers.size()) << "0xA2, then the echoes of bytes 1 to 4";
    ASSERT_TRUE(eventually([&] { return radio.mode() == SimRadio::Mode::Bootstrap; }));

    // Back in bootstrap mode, a new download goes through.
    pc->set_speed(4114);
    ASSERT_EQ(locked_answers(image), download(image));
    pc->set_speed(19200);
    EXPECT_EQ(std::vector<uint8_t>{'P'}, pc->receive(1, ANSWER_TIMEOUT_MS));
}

TEST_P(SimBootstrapTest, PacedDownloadTakesTwoCharacterTimesPerByte)
{
    radio.pace_at_line_rate = true;
    start(4114);
    constexpr int BYTES = 40;
    pc->send({0xFF});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < BYTES; ++i) {
        pc->send({static_cast<uint8_t>(i + 0x10)});
        ASSERT_EQ(1u, pc->receive(1, ANSWER_TIMEOUT_MS).size());
    }
    const double elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    const double wire_ms = BYTES * 2 * 10 * 1000.0 / 4114;  // receive and echo, 10 bits each
    EXPECT_GE(elapsed_ms, 0.9 * wire_ms);
    EXPECT_LE(elapsed_ms, 2.0 * wire_ms);
}

}  // namespace

// The technician's power cycle: a loader that hears nothing for a while is
// back in bootstrap mode and takes a new download, RAM lost, EEPROM kept.
TEST_P(SimBootstrapTest, IdleLoaderGoesBackToBootstrapModeAndTakesANewDownload)
{
    radio.power_cycle_after_idle_ms = 200;
    start(4114);
    const std::vector<uint8_t> image = loader_image(LOADER_SIZE, 0x12);
    ASSERT_EQ(locked_answers(image), download(image));
    pc->set_speed(19200);
    ASSERT_EQ(std::vector<uint8_t>{'P'}, pc->receive(1, ANSWER_TIMEOUT_MS));
    EXPECT_EQ(SimRadio::Mode::Loader, radio.mode());
    EXPECT_TRUE(eventually([&] { return radio.mode() == SimRadio::Mode::Bootstrap; }, 2000));

    pc->set_speed(4114);
    EXPECT_EQ(locked_answers(image), download(image));
    pc->set_speed(19200);
    EXPECT_EQ(std::vector<uint8_t>{'P'}, pc->receive(1, ANSWER_TIMEOUT_MS));
}

// A new attempt that starts its bootstrap while the loader still runs (the
// technician switched the radio off and on in between) is taken at once.
TEST_P(SimBootstrapTest, BootstrapStartedWhileTheLoaderRunsFollowsAPowerCycle)
{
    radio.power_cycle_after_idle_ms = 60000;
    start(4114);
    const std::vector<uint8_t> image = loader_image(LOADER_SIZE, 0x12);
    ASSERT_EQ(locked_answers(image), download(image));
    pc->set_speed(19200);
    ASSERT_EQ(std::vector<uint8_t>{'P'}, pc->receive(1, ANSWER_TIMEOUT_MS));

    pc->set_speed(4114);
    EXPECT_EQ(locked_answers(image), download(image));
    pc->set_speed(19200);
    EXPECT_EQ(std::vector<uint8_t>{'P'}, pc->receive(1, ANSWER_TIMEOUT_MS));
    EXPECT_TRUE(radio.speed_errors().empty()) << radio.speed_errors().front();
}

namespace {

INSTANTIATE_TEST_SUITE_P(Readings, SimBootstrapTest,
                         ::testing::Values(SimDownloadEnd::known_length, SimDownloadEnd::idle_pause), reading_name);

}  // namespace
