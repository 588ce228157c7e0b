// The service protocol and the memory operations over a real pseudo-terminal
// against the simulated radio: the bootstrap sequence that starts the loader
// extension, then reads and writes that the radio's own memories confirm, and
// the radio's faults with the codes they give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "radio/memory_ops.h"
#include "sim/sim_memory.h"
#include "tests/radio/loopback_fixture.h"
#include "upgrade/upgrade.h"
#include "tests/support/hex_bytes.h"

namespace {


constexpr int EEPROM = 0;
constexpr int FLASH = 4;
constexpr int RAM = 8;

Bytes some_bytes(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed ^ (i * 13 + 1));
    return b;
}

// What the last command left in the protocol object's buffer (a reply frame, data read).
Bytes response(const RadioLink &link, size_t n)
{
    return Bytes(link.protocol()->response(), link.protocol()->response() + n);
}


class ServiceLoopback : public RadioLoopback {
protected:
    // The radio with its loader already running, as after a download.
    void start_loader(long speed = 19200)
    {
        radio.start_with_loader_at = speed;
        radio.start();
        char open[] = "01030X";
        open[5] = speed == 19200 ? '8' : 'D';
        ASSERT_EQ(process_command(link, open), RESULT_OK);
    }
};

class BootstrapLoopback : public RadioLoopback, public ::testing::WithParamInterface<char> {};

TEST_P(BootstrapLoopback, StartsTheLoaderExtensionAndTheMemoriesAnswer)
{
    const char option = GetParam();
    {
        ASSERT_TRUE(choose_link_speed(option));
        radio.start();

        ASSERT_EQ(bootstrap_radio(link), RESULT_OK);
        EXPECT_EQ(radio.loader_speed(), link.settings.link_speed.bits_per_second);
        EXPECT_TRUE(radio.extension_running());
        const Bytes extension = packed_fixture_image("VOSK_EXT");
        EXPECT_EQ(radio.peek(RAM, 0x2000, extension.size()), extension);
        EXPECT_EQ(response(link, 5), (Bytes{0xF3, 0x19, 0x00, 0x00, 0xF3}));

        // Internal EEPROM: a block written, the whole memory read back.
        const Bytes block = some_bytes(15, static_cast<uint8_t>(option));
        ASSERT_EQ(write_eeprom(link, 0x0040, 15, block.data()), RESULT_OK);
        EXPECT_EQ(radio.peek(EEPROM, 0x0040, 15), block);
        ASSERT_EQ(read_eeprom(link, 0, 512, got), RESULT_OK);
        EXPECT_EQ(Bytes(got, got + 512), radio.peek(EEPROM, 0, 512));

        // External EEPROM: the upgrade record and a codeplug range.
        const Bytes record = some_bytes(11, 0x5A);
        ASSERT_EQ(write_eeprom(link, 0x81F5, 11, record.data()), RESULT_OK);
        ASSERT_EQ(read_eeprom(link, 0x81F5, 11, got), RESULT_OK);
        EXPECT_EQ(Bytes(got, got + 11), record);
        const Bytes codeplug = some_bytes(MAX_EEPROM_WRITE, 0xC3);
        ASSERT_EQ(write_eeprom(link, 0x0200, MAX_EEPROM_WRITE, codeplug.data()), RESULT_OK);
        EXPECT_EQ(radio.peek(EEPROM, 0x0200, MAX_EEPROM_WRITE), codeplug);
        ASSERT_EQ(read_eeprom(link, 0x0200, 512, got), RESULT_OK);
        EXPECT_EQ(Bytes(got, got + 512), radio.peek(EEPROM, 0x0200, 512));
    }
}

INSTANTIATE_TEST_SUITE_P(LinkSpeeds, BootstrapLoopback, ::testing::Values('8', 'D'),
                         [](const ::testing::TestParamInfo<char> &speed) { return std::string("B") + speed.param; });

TEST_F(RadioLoopback, FlashIsErasedProgrammedAndRead)
{
    radio.start();
    ASSERT_EQ(bootstrap_radio(link), RESULT_OK);
    ASSERT_TRUE(radio.poke(FLASH, 0x30000, {0x00, 0x12}));

    ASSERT_EQ(erase_flash_rom(link), RESULT_OK);
    EXPECT_EQ(radio.peek(FLASH, 0x30000, 2), (Bytes{0xFF, 0xFF}));

    const Bytes application = packed_fixture_image("MIRL_J");
    ASSERT_EQ(program_memory_from_file(link, "MIRL_J", Memory::flash), RESULT_OK);
    EXPECT_EQ(radio.peek(FLASH, 0, application.size()), application);
    EXPECT_EQ(radio.peek(FLASH, static_cast<uint32_t>(application.size()), 1), Bytes{0xFF});

    ASSERT_EQ(read_flash_rom(link, 0xDE1A, 15, got), RESULT_OK);
    EXPECT_EQ(Bytes(got, got + 15), Bytes(application.begin() + 0xDE1A, application.begin() + 0xDE1A + 15));
}

TEST_F(ServiceLoopback, RefusedWritesGive31WithTheRadiosReport)
{
    radio.faults.refuse_write_at = 0x0300;
    start_loader();
    const Bytes data = some_bytes(4, 1);
    EXPECT_EQ(write_eeprom(link, 0x0300, 4, data.data()), RESULT_RADIO_WRITE_FAILED);
    EXPECT_EQ(response(link, 3), (Bytes{0x01, SIM_WRITE_INJECTED, 0x00}));
    EXPECT_EQ(radio.peek(EEPROM, 0x0300, 4), Bytes(4, SIM_EEPROM_START_VALUE));

    // FLASH programming cannot set a bit the erase has not set.
    ASSERT_TRUE(radio.poke(FLASH, 0x1000, {0x00, 0x00}));
    EXPECT_EQ(process_command(link, "05050000100000021234"), RESULT_RADIO_WRITE_FAILED);
    EXPECT_EQ(response(link, 3), (Bytes{0x01, SIM_WRITE_FLASH_BIT_SET, FLASH}));
}

TEST_F(ServiceLoopback, ABadReplyChecksumGives32)
{
    radio.faults.bad_checksum_at_frame = 1;
    start_loader();
    EXPECT_EQ(read_eeprom(link, 0, 512, got), RESULT_REPLY_CHECKSUM);
    EXPECT_EQ(radio.service_frames().size(), 2u) << "nothing is sent after the fault";
}

TEST_F(ServiceLoopback, AMissingAcknowledgementGives29)
{
    radio.faults.no_ack_at_frame = 0;
    start_loader();
    EXPECT_EQ(read_eeprom(link, 0, 16, got), RESULT_NO_ACKNOWLEDGE);
}

TEST_F(ServiceLoopback, ATruncatedReadReplyGives34)
{
    radio.faults.truncated_reply_at_frame = 0;
    start_loader();
    EXPECT_EQ(read_eeprom(link, 0x0200, 100, got), RESULT_REPLY_INCOMPLETE);
}

TEST_F(ServiceLoopback, ATruncatedWriteReplyGives34)
{
    radio.faults.truncated_reply_at_frame = 0;
    start_loader();
    const Bytes data = some_bytes(8, 2);
    EXPECT_EQ(write_eeprom(link, 0x0200, 8, data.data()), RESULT_REPLY_INCOMPLETE);
    EXPECT_EQ(radio.peek(EEPROM, 0x0200, 8), data) << "the write itself was done";
}

TEST_F(ServiceLoopback, APowerCutLeavesTheBlocksSentBeforeItWritten)
{
    radio.faults.power_cut_at_frame = 1;
    start_loader();
    const Bytes data = some_bytes(1100, 3);
    char head[17];
    std::snprintf(head, sizeof head, "050200000200%04X", 1100);
    const std::string command = head + hex_of(data);
    EXPECT_EQ(process_command(link, command.c_str()), RESULT_NO_ACKNOWLEDGE);
    EXPECT_EQ(radio.peek(EEPROM, 0x0200, 512), Bytes(data.begin(), data.begin() + 512));
    EXPECT_EQ(radio.peek(EEPROM, 0x0400, 512), Bytes(512, SIM_EEPROM_START_VALUE));
    EXPECT_EQ(radio.mode(), SimRadio::Mode::Bootstrap);
}

// A radio that answers one request twice: its second answer is already
// waiting when the PC sends the next request, and belongs to no request. Taken
// for the next frame's answer, it would report a block as written that never
// reached the radio (here the next frame is lost on the line).
TEST_F(ServiceLoopback, AStaleDuplicateAnswerIsNotTakenForTheNextFramesAnswer)
{
    radio.faults.duplicate_reply_at_frame = 0;
    radio.faults.no_ack_at_frame = 1;
    start_loader();
    const Bytes data = some_bytes(1024, 4);
    const std::string command = "050200000200" + std::string("0400") + hex_of(data);
    EXPECT_EQ(process_command(link, command.c_str()), RESULT_NO_ACKNOWLEDGE);
    EXPECT_EQ(radio.peek(EEPROM, 0x0200, 512), Bytes(data.begin(), data.begin() + 512));
    EXPECT_EQ(radio.peek(EEPROM, 0x0400, 512), Bytes(512, SIM_EEPROM_START_VALUE)) << "never written";
}

TEST_F(ServiceLoopback, AfterADuplicateAnswerEveryRequestGetsItsOwn)
{
    radio.faults.duplicate_reply_at_frame = 0;
    start_loader();
    const Bytes data = some_bytes(MAX_EEPROM_WRITE, 5);
    ASSERT_EQ(write_eeprom(link, 0x0200, MAX_EEPROM_WRITE, data.data()), RESULT_OK);
    ASSERT_EQ(read_eeprom(link, 0x0200, MAX_EEPROM_WRITE, got), RESULT_OK);
    EXPECT_EQ(Bytes(got, got + MAX_EEPROM_WRITE), data);
    const Bytes more = some_bytes(16, 6);
    ASSERT_EQ(write_eeprom(link, 0x0600, 16, more.data()), RESULT_OK);
    EXPECT_EQ(radio.peek(EEPROM, 0x0600, 16), more);
}

TEST_F(ServiceLoopback, ReadsAtTheFastestSpeed)
{
    start_loader(115200);
    ASSERT_TRUE(radio.poke(EEPROM, 0x1000, some_bytes(1024, 9)));
    ASSERT_EQ(process_command(link, "0402000010000400"), RESULT_OK);
    EXPECT_EQ(response(link, 1024), some_bytes(1024, 9));
}

}  // namespace
