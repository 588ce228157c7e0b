// The bootstrap download over a real pseudo-terminal against the simulated
// radio: the loader reaches the radio byte for byte, the radio's loader answers
// at the speed the options chose, and each fault of the radio gives its code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command/radio_link.h"
#include "command/link_settings.h"
#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "driver/options.h"
#include "platform/serial_port.h"
#include "sim/sim_radio.h"
#include "tests/command/bootstrap_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// Runs the bootstrap download from command text to the loader's answer. The fixture writes a
// packed file holding a test loader, opens a simulated radio on a pseudo-terminal and puts its
// slave path in place of COM1. A test then sets a link speed or a fault and calls bootstrap(),
// which starts the radio and sends the open and program commands. Afterwards the result code, the
// radio's transcript and the loader it collected are compared with what the protocol should have
// sent. Speeds and faults have to be set before bootstrap().
constexpr const char *OPEN_BOOTSTRAP = "010005";
// Fixed form: type 0C, then twelve characters in all before the image name, here all zero after
// the type.
constexpr const char *PROGRAM_LOADER = "0C0000000000VOSK_BTS";

class BootstrapLoopback : public ::testing::Test {
protected:
    RadioLink link;  // the radio's port and protocol, its settings as the options leave them

    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        loader = make_test_loader();
        std::string error;
        ASSERT_TRUE(write_packed_file_with_loader(loader, error)) << error;
        ASSERT_EQ(radio.open(), 0);
        com1 = std::make_unique<Com1Override>(radio.slave_path());
    }
    void TearDown() override
    {
        link.close_protocol();
        radio.stop();
        for (int slot = 0; slot < IMAGE_TABLE_SLOTS; ++slot) link.images().delete_table_entry(slot);
    }

    // As the option -B<c> sets them.
    void choose_speed(char option) { ASSERT_TRUE(apply_speed_option(option, link.settings)) << option; }

    int bootstrap()
    {
        // Started here and not in SetUp, so that a test can still change the faults first. The
        // program command goes out only after a successful open, so the code returned is that of
        // the first command that failed.
        radio.start();
        int result = process_command(link, OPEN_BOOTSTRAP);
        if (result == RESULT_OK) result = process_command(link, PROGRAM_LOADER);
        return result;
    }

    std::vector<SimTranscriptEntry> from_radio()
    {
        // Copies the matching entries in transcript order, so front() and back() are the first and
        // last byte in that direction.
        std::vector<SimTranscriptEntry> out;
        for (const SimTranscriptEntry &e : radio.transcript())
            if (!e.from_pc) out.push_back(e);
        return out;
    }
    std::vector<SimTranscriptEntry> from_pc()
    {
        std::vector<SimTranscriptEntry> out;
        for (const SimTranscriptEntry &e : radio.transcript())
            if (e.from_pc) out.push_back(e);
        return out;
    }

    ScratchDir scratch;
    SimRadio radio;
    std::unique_ptr<Com1Override> com1;
    std::vector<uint8_t> loader;
};

class LoaderAtEachLinkSpeed : public BootstrapLoopback, public ::testing::WithParamInterface<char> {};

TEST_P(LoaderAtEachLinkSpeed, ArrivesByteExactAndTheLoaderAnswersAtTheChosenSpeed)
{
    choose_speed(GetParam());
    ASSERT_EQ(bootstrap(), RESULT_OK);
    radio.stop();

    std::vector<uint8_t> expected = loader;
    expected[222] = link.settings.link_speed.loader_code;
    EXPECT_EQ(radio.received_loader(), expected);
    EXPECT_EQ(radio.loader_speed(), link.settings.link_speed.bits_per_second);
    EXPECT_TRUE(radio.speed_errors().empty());
    EXPECT_EQ(radio.mode(), SimRadio::Mode::Loader);

    const std::vector<SimTranscriptEntry> sent = from_pc();
    ASSERT_EQ(sent.size(), TEST_LOADER_SIZE + 1);
    EXPECT_EQ(sent[0].byte, 0xFF);
    for (const SimTranscriptEntry &e : sent) ASSERT_EQ(e.pc_line_speed, 4114);

    const std::vector<SimTranscriptEntry> answers = from_radio();
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.front().byte, 0xA2) << "locked at 4114 bits/s";
    EXPECT_EQ(answers.back().byte, 'P');
    EXPECT_EQ(answers.back().pc_line_speed, uart_effective_speed(link.settings.link_speed.bits_per_second));

    // The object stays at its own speed for the next command.
    ASSERT_NE(link.protocol(), nullptr);
    EXPECT_EQ(link.protocol()->port()->line_speed(), 4114);
}

INSTANTIATE_TEST_SUITE_P(SpeedOptions, LoaderAtEachLinkSpeed, ::testing::Values('8', '4', '9', 'A', 'D'),
                         [](const ::testing::TestParamInfo<char> &param_info) {
                             return std::string("B") + param_info.param;
                         });

TEST_F(BootstrapLoopback, RadioThatDoesNotLockGetsTheRestAt3600)
{
    radio.faults.no_lock = true;
    ASSERT_EQ(bootstrap(), RESULT_OK);
    radio.stop();
    std::vector<uint8_t> expected = loader;
    expected[222] = link.settings.link_speed.loader_code;
    EXPECT_EQ(radio.received_loader(), expected);
    EXPECT_TRUE(radio.speed_errors().empty());
    const std::vector<SimTranscriptEntry> sent = from_pc();
    ASSERT_EQ(sent.size(), TEST_LOADER_SIZE + 1);
    // The 0xFF and the first two loader bytes leave before the lock is judged, so index 3, loader
    // byte 2, is the first that can go at the lower speed.
    EXPECT_EQ(sent[3].pc_line_speed, 3600);
    EXPECT_EQ(sent.back().pc_line_speed, 3600);
    EXPECT_EQ(from_radio().back().byte, 'P');
}

struct LoopbackFault {
    const char *label;
    void (*inject)(SimFaults &);
    int code;
};

// Echo positions count loader bytes from 0 without the 0xFF, so the last one is TEST_LOADER_SIZE -
// 1. A 'P' that comes 1500 ms late gives the same code as none at all, and a power cut shows up as
// a missing echo.
const LoopbackFault loopback_faults[] = {
    {"wrong_echo", [](SimFaults &f) { f.wrong_echo_at = 100; }, RESULT_ECHO_WRONG},
    {"wrong_echo_of_last_byte", [](SimFaults &f) { f.wrong_echo_at = TEST_LOADER_SIZE - 1; }, RESULT_ECHO_WRONG},
    // The byte never reached the controller: no echo, and a loader short of a
    // byte never starts.
    {"missing_echo", [](SimFaults &f) { f.missing_echo_at = 500; }, RESULT_ECHO_MISSING},
    {"no_p", [](SimFaults &f) { f.no_p = true; }, RESULT_NO_LOADER_ANSWER},
    {"late_p", [](SimFaults &f) { f.late_p_ms = 1500; }, RESULT_NO_LOADER_ANSWER},
    {"power_cut", [](SimFaults &f) { f.power_cut_after_bytes = 300; }, RESULT_ECHO_MISSING},
};

class BootstrapLoopbackFaults : public BootstrapLoopback, public ::testing::WithParamInterface<LoopbackFault> {};

TEST_P(BootstrapLoopbackFaults, FaultGivesItsCode)
{
    GetParam().inject(radio.faults);
    EXPECT_EQ(bootstrap(), GetParam().code);
    ASSERT_NE(link.protocol(), nullptr);
    EXPECT_EQ(link.protocol()->port()->line_speed(), 4114) << "the line is set back after a failure";
}

INSTANTIATE_TEST_SUITE_P(Faults, BootstrapLoopbackFaults, ::testing::ValuesIn(loopback_faults),
                         [](const ::testing::TestParamInfo<LoopbackFault> &param_info) {
                             return std::string(param_info.param.label);
                         });

TEST_F(BootstrapLoopback, PackedFileGoneGives40)
{
    // The file is removed before any command runs. The open does not need it, so the code comes
    // from the program command, and not even the 0xFF may have been sent.
    ASSERT_EQ(std::remove(PACKED_IMAGE_FILE), 0);
    EXPECT_EQ(bootstrap(), RESULT_IMAGE_NOT_PRESENT);
    radio.stop();
    EXPECT_TRUE(from_pc().empty());
}

TEST_F(BootstrapLoopback, OtherCommandsAreRefusedWithoutSending)
{
    radio.start();
    // Opening sends nothing either, so the empty transcript at the end covers all three commands.
    ASSERT_EQ(process_command(link, OPEN_BOOTSTRAP), RESULT_OK);
    EXPECT_EQ(process_command(link, "0403000000000200"), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(process_command(link, "03F119"), RESULT_NOT_SUPPORTED);
    radio.stop();
    EXPECT_TRUE(from_pc().empty());
}

}  // namespace
