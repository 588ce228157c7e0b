// The service protocol's request frames, against a radio double on a fake port:
// what goes out for each command and how reads, writes and images are split.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "command/protocol.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "radio/protqdlp.h"
#include "radio/qdlp_frames.h"
#include "tests/radio/service_radio_double.h"
#include "tests/support/scratch_dir.h"

namespace {

// ---- Pure frames ----

TEST(QdlpRawText, IsSentAsItsBytesAndChecksum)
{
    // The digits become bytes and one checksum byte follows, 0xFF less the low byte of their sum:
    // F1 + 19 is 0x10A, which gives F5. In an FF frame the two bytes after the command hold a
    // length that counts the payload and the checksum, so 0002 stands for the single byte 33 and
    // its checksum.
    struct Case {
        const char *text;
        Bytes frame;
    } cases[] = {
        {"F119", {0xF1, 0x19, 0xF5}},
        {"F21540", {0xF2, 0x15, 0x40, 0xB8}},
        {"f21540", {0xF2, 0x15, 0x40, 0xB8}},
        {"F119\nF21540", {0xF1, 0x19, 0xF5}},  // a line feed ends the text
        {"FF01000233", sealed({0xFF, 0x01, 0x00, 0x02, 0x33})},
    };
    for (const Case &c : cases) {
        uint8_t frame[TRANSMIT_BUFFER_SIZE] = {};
        const int n = qdlp_encode_raw(c.text, frame, sizeof frame);
        // A refusal is a negative number; taking it as zero keeps the range valid, so a failure
        // shows as an empty frame instead of reading outside the array.
        EXPECT_EQ(Bytes(frame, frame + (n > 0 ? n : 0)), c.frame) << c.text;
        // The length the encoder returns must agree with the one worked out from the frame's own
        // bytes.
        EXPECT_EQ(n, qdlp_frame_length(frame)) << c.text;
    }
}

TEST(QdlpRawText, ThatDoesNotGiveItsOwnLengthIsRefused)
{
    // Texts that are too short, too long or have an odd number of digits. FF01000333 announces
    // three bytes, two of payload and the checksum, but brings only one of payload. F11\n9 ends at
    // the line feed and so leaves the odd F11.
    for (const char *text : {"", "F", "F1", "F0", "F11", "F1199", "F11900", "F2", "F215", "FF01", "FF010002",
                             "FF01000333", "FF0100023", "F11\n9"}) {
        uint8_t frame[TRANSMIT_BUFFER_SIZE] = {};
        EXPECT_LT(qdlp_encode_raw(text, frame, sizeof frame), 0) << '"' << text << '"';
    }
}

TEST(QdlpAddress, CarriesTheMemoryCodeAboveTwentyBits)
{
    // The code takes the upper four bits of the first byte and address bits 16 to 19 the lower
    // four; the other two bytes follow, high byte first. Code 5 with 0x1ABCDE keeps only 0xABCDE,
    // so the bytes are 5A BC DE.
    struct Case {
        uint8_t code;
        uint32_t address;
        Bytes bytes;
    } cases[] = {
        {0, 0x81FF, {0x00, 0x81, 0xFF}},
        {4, 0xDE1A, {0x40, 0xDE, 0x1A}},
        {8, 0xFFFFF, {0x8F, 0xFF, 0xFF}},
        {5, 0x1ABCDE, {0x5A, 0xBC, 0xDE}},  // bit 20 is not an address bit
    };
    for (const Case &c : cases) {
        uint8_t at[3];
        qdlp_put_address(at, c.code, c.address);
        EXPECT_EQ(Bytes(at, at + 3), c.bytes) << std::hex << c.address;
    }
}

// ---- Reads ----

using QdlpReads = ServiceProtocolTest;

TEST_F(QdlpReads, AreSplitInto255ByteFramesAndAssembledFromOffsetZero)
{
    struct Block {
        uint32_t address;
        int count;
    };
    struct Case {
        const char *command;
        int code;
        uint32_t start;
        int length;
        std::vector<Block> blocks;
    } cases[] = {
        {"04030000000000FF", 0, 0x0000, 255, {{0x000, 255}}},
        {"0403000000000100", 0, 0x0000, 256, {{0x000, 255}, {0x0FF, 1}}},
        {"04030000000001FE", 0, 0x0000, 510, {{0x000, 255}, {0x0FF, 255}}},
        {"0403000000000200", 0, 0x0000, 512, {{0x000000, 255}, {0x0000FF, 255}, {0x0001FE, 2}}},
        {"0402000002000400", 0, 0x0200, 1024,
         {{0x200, 255}, {0x2FF, 255}, {0x3FE, 255}, {0x4FD, 255}, {0x5FC, 4}}},
        {"04050000DE1A000F", 4, 0xDE1A, 15, {{0xDE1A, 15}}},
    };
    for (const Case &c : cases) {
        radio.frames.clear();
        Bytes &memory = radio.memory[c.code];
        const Bytes expected = pattern(static_cast<size_t>(c.length), static_cast<uint8_t>(c.length));
        std::copy(expected.begin(), expected.end(), memory.begin() + c.start);

        ASSERT_EQ(link.protocol()->Packet_Loop(c.command), RESULT_OK) << c.command;
        ASSERT_EQ(radio.frames.size(), c.blocks.size()) << c.command;
        for (size_t k = 0; k < c.blocks.size(); ++k) {
            Bytes want{0xF5, 0x11, static_cast<uint8_t>(c.blocks[k].count)};
            uint8_t address[3];
            qdlp_put_address(address, static_cast<uint8_t>(c.code), c.blocks[k].address);
            want.insert(want.end(), address, address + 3);
            EXPECT_EQ(hex_of(radio.frames[k]), hex_of(sealed(want))) << c.command << " block " << k;
        }
        EXPECT_EQ(Bytes(link.protocol()->response(), link.protocol()->response() + c.length), expected) << c.command;
    }
}

// ---- Writes ----

using QdlpWrites = ServiceProtocolTest;

TEST_F(QdlpWrites, OfOneByteIsTheFrameTheRadioExpects)
{
    ASSERT_EQ(link.protocol()->Packet_Loop("0502000081FF000103"), RESULT_OK);
    ASSERT_EQ(radio.frames.size(), 1u);
    // The length 0005 counts three address bytes, one data byte and the checksum.
    EXPECT_EQ(hex_of(radio.frames[0]), hex_of(sealed({0xFF, 0x17, 0x00, 0x05, 0x00, 0x81, 0xFF, 0x03})));
    EXPECT_EQ(radio.memory[0][0x81FF], 0x03);
}

TEST_F(QdlpWrites, AreSplitInto512ByteFrames)
{
    // L is the data plus 4, for the three address bytes and the checksum. 513 bytes leave one
    // over, so L is 5; 1100 bytes are 512 + 512 + 76, and the last L is 80.
    struct Case {
        int length;
        std::vector<int> frame_lengths;  // L of each frame
    } cases[] = {
        {512, {0x0204}},
        {513, {0x0204, 5}},
        {1100, {0x0204, 0x0204, 80}},
    };
    for (const Case &c : cases) {
        radio.frames.clear();
        const Bytes data = pattern(static_cast<size_t>(c.length), 0x11);
        char head[24];
        std::snprintf(head, sizeof head, "050200000200%04X", static_cast<unsigned>(c.length) & 0xFFFFu);
        const std::string command = head + hex_of(data);
        // The command goes straight to Packet_Loop, as write_eeprom refuses more than 504 bytes
        // and would never reach the splitting.
        ASSERT_EQ(link.protocol()->Packet_Loop(command.c_str()), RESULT_OK) << c.length;
        ASSERT_EQ(radio.frames.size(), c.frame_lengths.size());
        for (size_t k = 0; k < c.frame_lengths.size(); ++k) {
            const Bytes &f = radio.frames[k];
            EXPECT_EQ(f[2] << 8 | f[3], c.frame_lengths[k]) << c.length << " frame " << k;
            // The 4 here are the bytes in front of what L counts: two of command and two of L
            // itself.
            EXPECT_EQ(f.size(), static_cast<size_t>(c.frame_lengths[k] + 4));
            EXPECT_EQ(ServiceRadioDouble::address_of(f, 4), 0x200u + 512u * k);
        }
        EXPECT_EQ(Bytes(radio.memory[0].begin() + 0x200, radio.memory[0].begin() + 0x200 + c.length), data);
    }
}

// ---- Memory codes ----

TEST(QdlpMemoryCodes, AreFilledWhenTheObjectIsMade)
{
    // No port or link is needed: the table must be complete as soon as the object is constructed.
    // The tests of memory fields show that a field is looked up one entry further on, so field 05
    // finds entry 6, the code 4.
    Protocol_QDLP protocol;
    EXPECT_EQ(Bytes(protocol.memory_codes, protocol.memory_codes + QDLP_MEMORY_CODES),
              (Bytes{0, 8, 8, 0, 0, 0, 4, 5}));
}

using QdlpMemoryFields = ServiceProtocolTest;

TEST_F(QdlpMemoryFields, BeyondTheCodeTableAreRefusedBeforeAnythingIsSent)
{
    // Field 06 uses the last of the eight entries, entry 7 with code 5. Field 07 would need a
    // ninth, so it is the first one refused, for reads and writes alike. A code of -1 marks the
    // rows where no frame may go out.
    struct Case {
        const char *command;
        int result;
        int code;  // on the wire, when sent
    } cases[] = {
        {"0400000000000001", RESULT_OK, 8},
        {"0406000000000001", RESULT_OK, 5},
        {"0407000000000001", RESULT_BAD_MEMORY_CODE, -1},
        {"040C000000000001", RESULT_BAD_MEMORY_CODE, -1},
        {"050700000000000155", RESULT_BAD_MEMORY_CODE, -1},
        {"050800000000000155", RESULT_BAD_MEMORY_CODE, -1},
    };
    for (const Case &c : cases) {
        radio.frames.clear();
        EXPECT_EQ(link.protocol()->Packet_Loop(c.command), c.result) << c.command;
        if (c.code < 0) {
            EXPECT_TRUE(radio.frames.empty()) << c.command;
        } else {
            ASSERT_EQ(radio.frames.size(), 1u);
            // In a read frame the address, with the code in its first byte, starts at byte 3,
            // after F5, 11 and the count. In a write frame it starts at byte 4, since the length
            // there takes two bytes.
            EXPECT_EQ(ServiceRadioDouble::code_of(radio.frames[0], 3), c.code) << c.command;
        }
    }
}

// ---- Image downloads ----

class QdlpImages : public ServiceProtocolTest {
protected:
    void SetUp() override
    {
        ServiceProtocolTest::SetUp();
        ASSERT_FALSE(scratch.path().empty());
    }
    void TearDown() override
    {
        for (auto &slot : link.images().entry) slot.reset();
        ServiceProtocolTest::TearDown();
    }
    // USER_IMG at start..start+size-1, from a file of file_bytes at offset 16.
    Bytes user_image(uint32_t start, size_t size, size_t file_bytes)
    {
        const Bytes bytes = pattern(file_bytes + 16, 0x3C);
        std::ofstream("user.bin", std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        user_img.file_name = "user.bin";
        user_img.file_offset = 16 - static_cast<int32_t>(start);
        user_img.start_address = static_cast<int32_t>(start);
        user_img.end_address = static_cast<int32_t>(start + size - 1);
        return Bytes(bytes.begin() + 16, bytes.end());
    }
    std::vector<int> data_sizes() const
    {
        std::vector<int> sizes;
        for (const Bytes &f : radio.frames) sizes.push_back((f[2] << 8 | f[3]) - 4);
        return sizes;
    }

    ScratchDir scratch;
    // What "USER_IMG" stands for in this test.
    IMAGE_STRUCT user_img;
    const UserImageBinding user_img_binding{user_img};
};

TEST_F(QdlpImages, GoOutInBlocksOfTheChosenSizeAtMost512)
{
    struct Case {
        const char *block_field;
        std::vector<int> sizes;
    } cases[] = {
        {"0000", {512, 488}},
        {"0064", {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
        {"0200", {512, 488}},
        {"0201", {512, 488}},
        {"FFFF", {512, 488}},  // a negative size would count no blocks at all
    };
    for (const Case &c : cases) {
        radio.frames.clear();
        radio.memory[0].assign(ServiceRadioDouble::MEMORY_SIZE, 0xFF);
        const Bytes image = user_image(0x200, 1000, 1000);
        const std::string command = std::string("0C0200") + c.block_field + "00USER_IMG";
        ASSERT_EQ(link.protocol()->Packet_Loop(command.c_str()), RESULT_OK) << command;
        EXPECT_EQ(data_sizes(), c.sizes) << command;
        int32_t offset = 0;
        for (size_t k = 0; k < radio.frames.size(); ++k) {
            EXPECT_EQ(ServiceRadioDouble::address_of(radio.frames[k], 4), 0x200u + static_cast<uint32_t>(offset));
            offset += c.sizes[k];
        }
        EXPECT_EQ(Bytes(radio.memory[0].begin() + 0x200, radio.memory[0].begin() + 0x200 + 1000), image);
        EXPECT_EQ(link.images().entry[2]->handle, 0) << "the image file is closed again";
    }
}

TEST_F(QdlpImages, FromAFileThatEndsEarlyAreNeverSent)
{
    // A shorter frame would leave the rest of the image unwritten in the radio.
    user_image(0x200, 1000, 600);
    EXPECT_EQ(link.protocol()->Packet_Loop("0C0200000000USER_IMG"), RESULT_IMAGE_FILE_DAMAGED);
    // The 600 bytes present would have filled the first block of 512, yet not even that one goes
    // out: the shortfall is found before sending starts.
    EXPECT_TRUE(radio.frames.empty());
}

TEST_F(QdlpImages, WhoseFileCannotBeReadEndWith40)
{
    user_image(0x200, 1000, 1000);
    ASSERT_EQ(mkdir("image.dir", 0700), 0);  // opens, but every read fails
    user_img.file_name = "image.dir";
    EXPECT_EQ(link.protocol()->Packet_Loop("0C0200000000USER_IMG"), RESULT_IMAGE_NOT_PRESENT);
    EXPECT_TRUE(radio.frames.empty());
}

TEST_F(QdlpImages, WhoseFileDoesNotOpenGive40AndLoseTheirFileName)
{
    IMAGE_STRUCT entry;
    entry.file_name = "missing.bin";
    entry.end_address = 99;
    // The image table would refuse the name when the command is parsed: the
    // entry is put in as if its file went after that.
    class ProgrammingQdlp : public Protocol_QDLP {
    public:
        explicit ProgrammingQdlp(IMAGE_STRUCT &image)
        {
            command_type = COMMAND_PROGRAM;
            memory_field_index = 3;
            image_entry = &image;
        }
    } protocol(entry);
    EXPECT_EQ(protocol.Set_Specific_Variables(), RESULT_IMAGE_NOT_PRESENT);
    EXPECT_TRUE(entry.file_name.empty());
    EXPECT_EQ(entry.handle, 0);
}

}  // namespace
