// The memory operations: the command strings they build, what they refuse
// before anything is sent, and what reaches the radio double.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "command/protocol.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "radio/memory_ops.h"
#include "tests/radio/service_radio_double.h"

namespace {

TEST(MemoryCommandStrings, AreUpperCaseAndZeroPadded)
{
    char text[READ_COMMAND_ROOM];
    struct Read {
        unsigned address, length;
        const char *text;
    } eeprom_reads[] = {
        {0x0000, 512, "0403000000000200"},
        {0x81F5, 11, "0402000081F5000B"},
        {0x01FF, 2, "0403000001FF0002"},  // the start address picks the memory
        {0x0200, 1, "0402000002000001"},
        {0x81FF, 0xABC, "0402000081FF0ABC"},
    };
    for (const Read &r : eeprom_reads) {
        format_read_eeprom_command(text, r.address, r.length);
        EXPECT_STREQ(text, r.text);
    }

    format_read_flash_command(text, 0xDE1A, 15);
    EXPECT_STREQ(text, "04050000DE1A000F");
    format_read_flash_command(text, 0xFFFFFF, 1);
    EXPECT_STREQ(text, "040500FFFFFF0001");

    char write[64];
    const unsigned char one[] = {0x03};
    format_write_eeprom_command(write, 0x81FF, 1, one);
    EXPECT_STREQ(write, "0502000081FF000103");
    const unsigned char three[] = {0xAB, 0x0C, 0xF0};
    format_write_eeprom_command(write, 0x0010, 3, three);
    EXPECT_STREQ(write, "0503000000100003AB0CF0");

    char program[32];
    format_program_command(program, sizeof program, "VOSK_EXT", '0');
    EXPECT_STREQ(program, "0C0000000000VOSK_EXT");
    format_program_command(program, sizeof program, "MIRL_J", '5');
    EXPECT_STREQ(program, "0C0500000000MIRL_J");
}

using MemoryOperations = ServiceProtocolTest;

TEST_F(MemoryOperations, ReadTheInternalEepromIntoTheResponseBuffer)
{
    const Bytes contents = pattern(512, 0x21);
    std::copy(contents.begin(), contents.end(), radio.memory[0].begin());
    ASSERT_EQ(read_eeprom(0, 512), RESULT_OK);
    EXPECT_EQ(radio.frames.size(), 3u);
    EXPECT_EQ(Bytes(Protocol->response_buffer, Protocol->response_buffer + 512), contents);
}

TEST_F(MemoryOperations, ReadFlashWithItsMemoryCode)
{
    const Bytes part = pattern(15, 0x41);
    std::copy(part.begin(), part.end(), radio.memory[4].begin() + 0xDE1A);
    ASSERT_EQ(read_flash_rom(0xDE1A, 15), RESULT_OK);
    ASSERT_EQ(radio.frames.size(), 1u);
    EXPECT_EQ(radio.frames[0], sealed({0xF5, 0x11, 0x0F, 0x40, 0xDE, 0x1A}));
    EXPECT_EQ(Bytes(Protocol->response_buffer, Protocol->response_buffer + 15), part);
}

TEST_F(MemoryOperations, EraseFlashWithItsRawRequest)
{
    ASSERT_EQ(erase_flash_rom(), RESULT_OK);
    ASSERT_EQ(radio.frames.size(), 1u);
    EXPECT_EQ(radio.frames[0], (Bytes{0xF2, 0x15, 0x40, 0xB8}));
}

TEST_F(MemoryOperations, RefuseBeforeSendingAnything)
{
    const Bytes data(MAX_EEPROM_WRITE + 1, 0x5A);
    struct Case {
        const char *name;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"read above the EEPROM", [] { return read_eeprom(0x8200, 1); }, RESULT_BAD_EEPROM_ADDRESS},
        {"write above the EEPROM", [&] { return write_eeprom(0x8200, 1, data.data()); }, RESULT_BAD_EEPROM_ADDRESS},
        {"write of 505 bytes", [&] { return write_eeprom(0x0200, 505, data.data()); }, RESULT_BAD_LENGTH},
        {"length tested before address", [&] { return write_eeprom(0x8200, 505, data.data()); }, RESULT_BAD_LENGTH},
        {"write of nothing", [&] { return write_eeprom(0x0200, 0, data.data()); }, RESULT_BAD_LENGTH},
        {"FLASH address of seven digits", [] { return read_flash_rom(0x1000000, 2); }, RESULT_BAD_EEPROM_ADDRESS},
        {"negative FLASH address", [] { return read_flash_rom(-1, 2); }, RESULT_BAD_EEPROM_ADDRESS},
    };
    for (const Case &c : cases) {
        radio.frames.clear();
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_TRUE(radio.frames.empty()) << c.name;
    }
}

TEST_F(MemoryOperations, WriteTheLongestAdmittedText)
{
    const Bytes data = pattern(MAX_EEPROM_WRITE, 0x09);
    ASSERT_EQ(write_eeprom(0x0200, MAX_EEPROM_WRITE, data.data()), RESULT_OK);
    ASSERT_EQ(radio.frames.size(), 1u);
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
        ASSERT_EQ(read_eeprom(0x0200, 120), RESULT_OK);
        const Bytes expected(contents.begin() + static_cast<long>(offset), contents.begin() + static_cast<long>(offset) + 15);
        ASSERT_EQ(write_eeprom(0x0400, 15, Protocol->response_buffer + offset), RESULT_OK);
        EXPECT_EQ(Bytes(radio.memory[0].begin() + 0x0400, radio.memory[0].begin() + 0x0400 + 15), expected)
            << "offset " << offset;
    }
}

TEST_F(MemoryOperations, WithoutAProtocolObjectGive16)
{
    Protocol.reset();
    const unsigned char data[] = {1, 2};
    EXPECT_EQ(read_eeprom(0, 2), RESULT_NO_PROTOCOL);
    EXPECT_EQ(write_eeprom(0, 2, data), RESULT_NO_PROTOCOL);
    EXPECT_EQ(read_flash_rom(0, 2), RESULT_NO_PROTOCOL);
    EXPECT_EQ(erase_flash_rom(), RESULT_NO_PROTOCOL);
    EXPECT_EQ(program_memory_from_file("VOSK_EXT", '0'), RESULT_NO_PROTOCOL);
    EXPECT_TRUE(radio.frames.empty());
}

TEST_F(MemoryOperations, ProgramANameLongerThanTheResponseBuffer)
{
    const std::string name(RESPONSE_BUFFER_SIZE + 20, 'N');
    EXPECT_NE(program_memory_from_file(name.c_str(), '2'), RESULT_OK);
    EXPECT_TRUE(radio.frames.empty());
    for (auto &slot : image_table.entry) slot.reset();
}

}  // namespace
