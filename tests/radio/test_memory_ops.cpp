// The memory operations: the frames they send against those of the command
// strings, what they refuse before anything is sent, and what reaches the
// radio double.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "command/link_report.h"
#include "command/proc_com.h"
#include "command/protocol.h"
#include "command/radio_link.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "radio/memory_ops.h"
#include "radio/read_back.h"
#include "tests/radio/service_radio_double.h"

namespace {

// The frames of the operations alone: the read-back that follows an EEPROM
// write by default is test_read_back.cpp's.
class MemoryOperations : public ServiceProtocolTest {
protected:
    void SetUp() override
    {
        ServiceProtocolTest::SetUp();
        link.settings.read_back = ReadBackScope::none;
    }
    void TearDown() override
    {
        ServiceProtocolTest::TearDown();
    }
};

// The typed calls and the command strings that mptcmd and the technician
// write for the same operation: the same frames, the same result.
TEST_F(MemoryOperations, SendWhatTheirCommandStringsSend)
{
    // These arrays are the data of the typed writes and must match the hex digits at the end of
    // the command strings below: AB0CF0 after the length 0003 is the array three.
    const unsigned char one[] = {0x03};
    const unsigned char three[] = {0xAB, 0x0C, 0xF0};
    const Bytes long_data = pattern(MAX_EEPROM_WRITE, 0x33);
    // A command string is two digits of operation, two of memory, eight of address and four of
    // length, then the data of a write. So 0502000081FF000103 writes one byte, 03, at 0x81FF.
    struct Case {
        const char *command;
        std::function<int()> typed;
    } cases[] = {
        {"0403000000000200", [&] { return read_eeprom(link, 0x0000, 512, got); }},
        {"0402000081F5000B", [&] { return read_eeprom(link, 0x81F5, 11, got); }},
        {"0403000001FF0002", [&] { return read_eeprom(link, 0x01FF, 2, got); }},  // the start address picks the memory
        {"0402000002000001", [&] { return read_eeprom(link, 0x0200, 1, got); }},
        {"04050000DE1A000F", [&] { return read_flash_rom(link, 0xDE1A, 15, got); }},
        {"040500FFFFFF0001", [&] { return read_flash_rom(link, 0xFFFFFF, 1, got); }},
        {"0502000081FF000103", [&] { return write_eeprom(link, 0x81FF, 1, one); }},
        {"0503000000100003AB0CF0", [&] { return write_eeprom(link, 0x0010, 3, three); }},
        {"05020000020001F8", [&] { return write_eeprom(link, 0x0200, MAX_EEPROM_WRITE, long_data.data()); }},
        {"03F21540", [&] { return erase_flash_rom(link); }},
        // Refused by the command layer in both forms.
        {"0402000002000000", [&] { return read_eeprom(link, 0x0200, 0, got); }},
        {"0402000002000401", [&] { return read_eeprom(link, 0x0200, 0x401, got); }},
    };
    for (const Case &c : cases) {
        std::string command = c.command;
        // The table holds only the head of the longest write. Its length field 01F8 is 504, so the
        // 504 bytes of long_data follow as 1008 digits.
        if (command == "05020000020001F8") command += hex_of(long_data);
        radio.frames.clear();
        const int typed = c.typed();
        // The frames are copied because the same list is cleared and filled again by the command
        // string.
        const std::vector<Bytes> typed_frames = radio.frames;
        radio.frames.clear();
        // The two forms are compared with each other and not with RESULT_OK, since the last two
        // rows are refused: there both must give the same error.
        EXPECT_EQ(typed, process_command(link, command.c_str())) << c.command;
        EXPECT_EQ(typed_frames, radio.frames) << c.command;
    }
}

// The link tells of a programming command's blocks as they go, done 0 to all
// of them; other commands count no image.
TEST_F(MemoryOperations, TheLinkTellsOfEachBlockOfAnImageItPrograms)
{
    struct Recorder : LinkReport {
        std::vector<BlocksSent> told;
        void blocks_sent(const BlocksSent &sent) override { told.push_back(sent); }
    } recorder;
    link.report_to(&recorder);
    const Bytes image = pattern(1300, 0x2C);  // three write frames
    ASSERT_EQ(RESULT_OK, program_memory_from_bytes(link, Memory::flash, 0x1000, image.data(), 1300));
    ASSERT_EQ(4u, recorder.told.size());
    for (int32_t k = 0; k < 4; ++k) {
        const BlocksSent &sent = recorder.told[static_cast<size_t>(k)];
        EXPECT_TRUE(sent.programming);
        EXPECT_EQ(PROTOCOL_TYPE_QDLP, sent.protocol_field);
        EXPECT_EQ(k, sent.done);
        EXPECT_EQ(3, sent.total);
        EXPECT_EQ(1300, sent.image_bytes);
    }
    recorder.told.clear();
    ASSERT_EQ(RESULT_OK, read_eeprom(link, 0x0000, 512, got));
    ASSERT_FALSE(recorder.told.empty());
    for (const BlocksSent &sent : recorder.told) EXPECT_FALSE(sent.programming);
    link.report_to(nullptr);
    recorder.told.clear();
    ASSERT_EQ(RESULT_OK, read_eeprom(link, 0x0000, 2, got));
    EXPECT_TRUE(recorder.told.empty());
}

TEST_F(MemoryOperations, ReadTheInternalEepromIntoTheCallersBuffer)
{
    const Bytes contents = pattern(512, 0x21);
    std::copy(contents.begin(), contents.end(), radio.memory[0].begin());
    ASSERT_EQ(read_eeprom(link, 0, 512, got), RESULT_OK);
    // A read frame asks for at most 255 bytes, so 512 bytes take three frames: 255, 255 and 2.
    EXPECT_EQ(radio.frames.size(), 3u);
    EXPECT_EQ(Bytes(got, got + 512), contents);
}

// A read that fails after its first frames came in whole: the caller's buffer
// keeps what it held, so that no half-read codeplug passes for the radio's.
TEST_F(MemoryOperations, AFailedReadLeavesTheCallersBufferAlone)
{
    // The buffer gets a known filling first, so that any byte the failing read copies into it can
    // be noticed.
    std::fill(std::begin(got), std::end(got), 0x5A);
    // The radio double lets a test replace its answer. This one takes the normal reply and spoils
    // only the one with index 2, the third frame of the read. Inverting every bit of the checksum
    // guarantees that it no longer matches.
    radio.answer = [this](size_t k, const Bytes &frame) {
        Bytes reply = radio.reply(frame);
        if (k == 2) reply.back() ^= 0xFF;  // the last frame's checksum spoiled
        return reply;
    };
    EXPECT_EQ(read_eeprom(link, 0, 512, got), RESULT_REPLY_CHECKSUM);
    // Three frames show that the first two replies, 510 good bytes, had been accepted before the
    // failure. Without this check a read that gave up at once would pass too.
    EXPECT_EQ(radio.frames.size(), 3u);
    EXPECT_EQ(Bytes(got, got + 512), Bytes(512, 0x5A));
}

TEST_F(MemoryOperations, ReadFlashWithItsMemoryCode)
{
    const Bytes part = pattern(15, 0x41);
    // Index 4 is the memory code of FLASH, the same 4 that appears in the frame's address bytes
    // below.
    std::copy(part.begin(), part.end(), radio.memory[4].begin() + 0xDE1A);
    ASSERT_EQ(read_flash_rom(link, 0xDE1A, 15, got), RESULT_OK);
    ASSERT_EQ(radio.frames.size(), 1u);
    // The bytes are the read command F5 11, the count 0x0F, then the code 4 and the 20-bit address
    // 0x0DE1A packed into three bytes as 40 DE 1A. The helper sealed adds the checksum.
    EXPECT_EQ(radio.frames[0], sealed({0xF5, 0x11, 0x0F, 0x40, 0xDE, 0x1A}));
    EXPECT_EQ(Bytes(got, got + 15), part);
}

TEST_F(MemoryOperations, EraseFlashWithItsRawRequest)
{
    ASSERT_EQ(erase_flash_rom(link), RESULT_OK);
    ASSERT_EQ(radio.frames.size(), 1u);
    // The checksum is written out here instead of being left to sealed: F2 + 15 + 40 is 0x147, and
    // 0xFF less the low byte 0x47 is 0xB8.
    EXPECT_EQ(radio.frames[0], (Bytes{0xF2, 0x15, 0x40, 0xB8}));
}

TEST_F(MemoryOperations, RefuseBeforeSendingAnything)
{
    // One byte more than the longest write, so that the rows asking for 505 bytes point at data
    // that really exist.
    const Bytes data(MAX_EEPROM_WRITE + 1, 0x5A);
    // 0x8200 lies one past 0x81FF, the last EEPROM byte the other tests reach. The row with both a
    // bad length and a bad address fixes the order of the two tests: the length's code wins. For
    // FLASH the limit is six hex digits, so 0xFFFFFF passes in the first test and 0x1000000 does
    // not.
    struct Case {
        const char *name;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"read above the EEPROM", [&] { return read_eeprom(link, 0x8200, 1, got); }, RESULT_BAD_EEPROM_ADDRESS},
        {"write above the EEPROM", [&] { return write_eeprom(link, 0x8200, 1, data.data()); }, RESULT_BAD_EEPROM_ADDRESS},
        {"write of 505 bytes", [&] { return write_eeprom(link, 0x0200, 505, data.data()); }, RESULT_BAD_LENGTH},
        {"length tested before address", [&] { return write_eeprom(link, 0x8200, 505, data.data()); }, RESULT_BAD_LENGTH},
        {"write of nothing", [&] { return write_eeprom(link, 0x0200, 0, data.data()); }, RESULT_BAD_LENGTH},
        {"FLASH address of seven digits", [&] { return read_flash_rom(link, 0x1000000, 2, got); }, RESULT_BAD_EEPROM_ADDRESS},
        {"negative FLASH address", [&] { return read_flash_rom(link, -1, 2, got); }, RESULT_BAD_EEPROM_ADDRESS},
    };
    for (const Case &c : cases) {
        radio.frames.clear();
        EXPECT_EQ(c.call(), c.result) << c.name;
        // The result alone is not enough: a refusal must also come before the first frame, or the
        // radio would already have acted on part of the request.
        EXPECT_TRUE(radio.frames.empty()) << c.name;
    }
}

TEST_F(MemoryOperations, WriteTheLongestAdmittedText)
{
    const Bytes data = pattern(MAX_EEPROM_WRITE, 0x09);
    ASSERT_EQ(write_eeprom(link, 0x0200, MAX_EEPROM_WRITE, data.data()), RESULT_OK);
    ASSERT_EQ(radio.frames.size(), 1u);
    // Eight bytes surround the data: two of command, two of length, three of address and one
    // checksum. With 504 bytes of data the frame is 512 long.
    EXPECT_EQ(radio.frames[0].size(), MAX_EEPROM_WRITE + 8);
    EXPECT_EQ(Bytes(radio.memory[0].begin() + 0x200, radio.memory[0].begin() + 0x200 + MAX_EEPROM_WRITE), data);
}

TEST_F(MemoryOperations, WriteDataTakenFromTheResponseBuffer)
{
    // Read data handed straight back to a write lie where the write's text is
    // built; they must still reach the radio unchanged.
    for (size_t offset : {size_t{0}, size_t{7}, size_t{100}}) {
        const Bytes contents = pattern(120, static_cast<uint8_t>(offset));
        std::copy(contents.begin(), contents.end(), radio.memory[0].begin() + 0x0200);
        ASSERT_EQ(read_eeprom(link, 0x0200, 120, got), RESULT_OK);
        const Bytes expected(contents.begin() + static_cast<long>(offset), contents.begin() + static_cast<long>(offset) + 15);
        ASSERT_EQ(write_eeprom(link, 0x0400, 15, link.protocol()->response() + offset), RESULT_OK);
        EXPECT_EQ(Bytes(radio.memory[0].begin() + 0x0400, radio.memory[0].begin() + 0x0400 + 15), expected)
            << "offset " << offset;
    }
}

TEST_F(MemoryOperations, WithoutAProtocolObjectGive16)
{
    link.close_protocol();
    const unsigned char data[] = {1, 2};
    EXPECT_EQ(read_eeprom(link, 0, 2, got), RESULT_NO_PROTOCOL);
    EXPECT_EQ(write_eeprom(link, 0, 2, data), RESULT_NO_PROTOCOL);
    EXPECT_EQ(read_flash_rom(link, 0, 2, got), RESULT_NO_PROTOCOL);
    EXPECT_EQ(erase_flash_rom(link), RESULT_NO_PROTOCOL);
    EXPECT_EQ(program_memory_from_file(link, "VOSK_EXT", Memory::extension_ram), RESULT_NO_PROTOCOL);
    EXPECT_TRUE(radio.frames.empty());
}

TEST_F(MemoryOperations, ProgramANameLongerThanTheResponseBuffer)
{
    const std::string name(RESPONSE_BUFFER_SIZE + 20, 'N');
    EXPECT_NE(program_memory_from_file(link, name.c_str(), Memory::external_ee), RESULT_OK);
    EXPECT_TRUE(radio.frames.empty());
    for (auto &slot : link.images().entry) slot.reset();
}

}  // namespace
