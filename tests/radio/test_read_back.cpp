// Reading back what the memory operations wrote: a radio that confirms a write
// it never stored passes where the read-back does not cover the memory and is
// caught where it does (both EEPROMs by default, FLASH only when asked), at
// the first byte it did not keep; a good radio passes, with reads that cover
// exactly what was written, and the parts found as written are told; RAM and
// a failed read-back are not taken for a good write.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "radio/memory_ops.h"
#include "radio/read_back.h"
#include "tests/radio/service_radio_double.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr int EEPROM_CODE = 0;
constexpr int FLASH_CODE = 4;
constexpr int RAM_CODE = 8;
constexpr int32_t IMAGE_START = 0x1000;
constexpr size_t IMAGE_SIZE = 1300;  // three write frames; reads of 1020 and 280 bytes

bool is_write(const Bytes &f) { return f.size() > 7 && f[0] == 0xFF && f[1] == QDLP_OP_WRITE; }
bool is_read(const Bytes &f) { return f.size() == 7 && f[0] == 0xF5 && f[1] == QDLP_OP_READ; }

class ReadBack : public ServiceProtocolTest {
protected:
    void SetUp() override
    {
        ServiceProtocolTest::SetUp();
        ASSERT_FALSE(scratch.path().empty());
        forget_read_back_mismatch();
        forget_verified_parts();
    }
    void TearDown() override
    {
        for (auto &slot : link.images().entry) slot.reset();
        ServiceProtocolTest::TearDown();
    }

    // The radio answers every write covering address of memory code as done,
    // and keeps nothing of it.
    void drop_writes_at(int code, uint32_t address)
    {
        radio.answer = [this, code, address](size_t, const Bytes &f) {
            if (!is_write(f)) return radio.reply(f);
            const uint32_t first = ServiceRadioDouble::address_of(f, 4);
            const size_t n = static_cast<size_t>(f[2] << 8 | f[3]) - 4;
            if (ServiceRadioDouble::code_of(f, 4) != code || address < first || address >= first + n)
                return radio.reply(f);
            const Bytes kept = radio.memory[code];
            const Bytes answer = radio.reply(f);
            radio.memory[code] = kept;
            return answer;
        };
    }

    // USER_IMG pointed at a file holding image for start..start + size - 1.
    void user_image(const Bytes &image, int32_t start)
    {
        const std::string path = scratch.file("image.bin");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.data()),
                                                    static_cast<std::streamsize>(image.size()));
        user_img.file_name = path;
        user_img.file_offset = -start;
        user_img.start_address = start;
        user_img.end_address = start + static_cast<int32_t>(image.size()) - 1;
    }

    // What "USER_IMG" stands for in this test.
    IMAGE_STRUCT user_img;
    const UserImageBinding user_img_binding{user_img};

    size_t count_frames(bool (*kind)(const Bytes &)) const
    {
        size_t n = 0;
        for (const Bytes &f : radio.frames) n += kind(f) ? 1 : 0;
        return n;
    }

    ScratchDir scratch;
};

struct DroppedCase {
    const char *what;
    int code;                  // memory code on the wire
    uint32_t dropped;          // an address the radio does not keep
    std::function<int()> write;
    ReadBackScope narrowest;   // the narrowest scope that reads it back
    const char *memory;        // as the mismatch names it
    long first_difference;
    uint8_t expected;
};

TEST_F(ReadBack, FindsTheFirstByteARadioConfirmedButNeverStored)
{
    const unsigned char internal[] = {0x11, 0x22, 0x33, 0x44};
    const unsigned char record[] = {0x03};
    const Bytes image = pattern(IMAGE_SIZE, 0x30);
    const DroppedCase cases[] = {
        {"internal EEPROM write", EEPROM_CODE, 0x0012, [&] { return write_eeprom(link, 0x0010, 4, internal); },
         ReadBackScope::eeprom, "internal EEPROM", 0x0010, 0x11},
        {"upgrade record write", EEPROM_CODE, 0x81FF, [&] { return write_eeprom(link, 0x81FF, 1, record); },
         ReadBackScope::eeprom, "external EEPROM", 0x81FF, 0x03},
        {"FLASH image, last frame", FLASH_CODE, IMAGE_START + 1299,
         [&] { return program_memory_from_file(link, "USER_IMG", Memory::flash); }, ReadBackScope::everything, "FLASH", IMAGE_START + 1024, image[1024]},
        {"codeplug image, first frame", EEPROM_CODE, IMAGE_START,
         [&] { return program_memory_from_file(link, "USER_IMG", Memory::external_ee); }, ReadBackScope::eeprom,
         "external EEPROM", IMAGE_START, image[0]},
        // The same images given as the caller's bytes (the converted codeplug).
        {"FLASH bytes, last frame", FLASH_CODE, IMAGE_START + 1299,
         [&] { return program_memory_from_bytes(link, Memory::flash, IMAGE_START, image.data(), IMAGE_SIZE); },
         ReadBackScope::everything, "FLASH", IMAGE_START + 1024, image[1024]},
        {"codeplug bytes, first frame", EEPROM_CODE, IMAGE_START,
         [&] { return program_memory_from_bytes(link, Memory::external_ee, IMAGE_START, image.data(), IMAGE_SIZE); },
         ReadBackScope::eeprom, "external EEPROM", IMAGE_START, image[0]},
    };
    for (const DroppedCase &c : cases) {
        SCOPED_TRACE(c.what);
        user_image(image, IMAGE_START);
        for (auto &m : radio.memory) std::fill(m.second.begin(), m.second.end(), 0xFF);
        drop_writes_at(c.code, c.dropped);
        radio.frames.clear();

        // Where the read-back does not cover it the radio's word is taken: a
        // false success.
        for (ReadBackScope narrower = ReadBackScope::none; narrower < c.narrowest;
             narrower = static_cast<ReadBackScope>(static_cast<int>(narrower) + 1)) {
            link.settings.read_back = narrower;
            radio.frames.clear();
            EXPECT_EQ(RESULT_OK, c.write());
            EXPECT_EQ(0u, count_frames(is_read));
        }

        link.settings.read_back = c.narrowest;
        radio.frames.clear();
        EXPECT_EQ(RESULT_READ_BACK_DIFFERS, c.write());
        const ReadBackMismatch &m = last_read_back_mismatch();
        ASSERT_NE(nullptr, m.memory);
        EXPECT_STREQ(c.memory, m.memory);
        EXPECT_EQ(c.first_difference, m.address);
        EXPECT_EQ(c.expected, m.expected);
        EXPECT_EQ(0xFF, m.found);
        EXPECT_EQ("", verified_parts()) << "a difference verified nothing";
        forget_read_back_mismatch();
    }
}

// An image given as bytes goes out frame for frame as the same image from a
// file, read-back included; a range the address field cannot hold sends nothing.
TEST_F(ReadBack, AnImageGivenAsBytesSendsWhatTheSameImageFromAFileSends)
{
    link.settings.read_back = ReadBackScope::everything;
    const Bytes image = pattern(IMAGE_SIZE, 0x6D);
    user_image(image, IMAGE_START);
    for (const Memory memory : {Memory::external_ee, Memory::flash}) {
        radio.frames.clear();
        ASSERT_EQ(RESULT_OK, program_memory_from_file(link, "USER_IMG", memory));
        const std::vector<Bytes> from_file = radio.frames;
        radio.frames.clear();
        ASSERT_EQ(RESULT_OK, program_memory_from_bytes(link, memory, IMAGE_START, image.data(), IMAGE_SIZE));
        EXPECT_EQ(from_file, radio.frames);
    }
    radio.frames.clear();
    EXPECT_EQ(RESULT_BAD_EEPROM_ADDRESS,
              program_memory_from_bytes(link, Memory::flash, MAX_COMMAND_ADDRESS, image.data(), IMAGE_SIZE));
    EXPECT_TRUE(radio.frames.empty());
}

TEST_F(ReadBack, AGoodRadioPassesWithReadsOfExactlyWhatWasWritten)
{
    link.settings.read_back = ReadBackScope::everything;
    const Bytes image = pattern(IMAGE_SIZE, 0x51);
    user_image(image, IMAGE_START);
    ASSERT_EQ(RESULT_OK, program_memory_from_file(link, "USER_IMG", Memory::flash));
    EXPECT_EQ(3u, count_frames(is_write));
    // 1020 bytes in four full frames, then 255 and 25.
    ASSERT_EQ(6u, count_frames(is_read));
    EXPECT_EQ(sealed({0xF5, 0x11, 0xFF, 0x40, 0x10, 0x00}), radio.frames[3]);
    EXPECT_EQ(sealed({0xF5, 0x11, 25, 0x40, 0x14, 0xFB}), radio.frames[8]);
    EXPECT_EQ(nullptr, last_read_back_mismatch().memory);

    radio.frames.clear();
    const unsigned char data[] = {0xAB, 0xCD};
    ASSERT_EQ(RESULT_OK, write_eeprom(link, 0x0300, 2, data));
    ASSERT_EQ(2u, radio.frames.size());
    EXPECT_EQ(sealed({0xF5, 0x11, 0x02, 0x00, 0x03, 0x00}), radio.frames[1]);
    EXPECT_EQ("FLASH, codeplug", verified_parts());
}

// What the service log's line tells: the parts whose writes were found as
// written, by where they lie, in one order whatever the order of the writes.
TEST_F(ReadBack, TellsThePartsFoundAsWritten)
{
    const unsigned char byte[] = {0x5A};
    struct {
        unsigned address;
        const char *parts;  // after this write and those above it
    } writes[] = {
        {0x81FF, "upgrade record"},
        {0x01FF, "internal EEPROM, upgrade record"},
        {0x4000, "internal EEPROM, upgrade record, external EEPROM"},
        {0x21FF, "internal EEPROM, codeplug, upgrade record, external EEPROM"},
    };
    for (const auto &w : writes) {
        ASSERT_EQ(RESULT_OK, write_eeprom(link, w.address, 1, byte)) << std::hex << w.address;
        EXPECT_EQ(w.parts, verified_parts()) << std::hex << w.address;
    }
    forget_verified_parts();
    EXPECT_EQ("", verified_parts());
    link.settings.read_back = ReadBackScope::none;
    ASSERT_EQ(RESULT_OK, write_eeprom(link, 0x81FF, 1, byte));
    EXPECT_EQ("", verified_parts()) << "nothing was read back";
}

TEST_F(ReadBack, TheLoaderExtensionInRamIsNotReadBack)
{
    link.settings.read_back = ReadBackScope::everything;
    user_image(pattern(100, 0x07), 0x2000);
    drop_writes_at(RAM_CODE, 0x2000);
    EXPECT_EQ(RESULT_OK, program_memory_from_file(link, "USER_IMG", Memory::extension_ram));
    EXPECT_EQ(0u, count_frames(is_read));
}

TEST_F(ReadBack, AReadBackWithoutAnAnswerFailsTheWrite)
{
    link.settings.read_back = ReadBackScope::everything;
    radio.answer = [this](size_t, const Bytes &f) { return is_read(f) ? Bytes{} : radio.reply(f); };
    const unsigned char data[] = {0x01};
    EXPECT_EQ(RESULT_NO_ACKNOWLEDGE, write_eeprom(link, 0x0100, 1, data));
    EXPECT_EQ(nullptr, last_read_back_mismatch().memory);
}

}  // namespace
