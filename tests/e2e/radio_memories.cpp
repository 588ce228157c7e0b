/*
 * Takes copies of a simulated radio's three memories and works out the contents they should have
 * after an upgrade, so that a test can compare the two. The expected value is built one memory at
 * a time: internal EEPROM, external EEPROM, then FLASH. The conversions work on buffers shared by
 * the whole process, such as internal_ee, orig_ext_ee and def_ext_ee, so each function fills the
 * buffers it needs before it calls them. Two such calculations must therefore not run at the same
 * time.
 */
#include "tests/e2e/radio_memories.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "codeplug/block_access.h"
#include "codeplug/eeprom_writer.h"
#include "codeplug/ext_conversion.h"
#include "codeplug/int_ee.h"
#include "codeplug/memory_copies.h"
#include "images/fileinfo.h"
#include "tests/support/test_copies.h"
#include "upgrade/radio_tables.h"

namespace {

constexpr int EEPROM_CODE = 0;
constexpr int FLASH_CODE = 4;
constexpr uint8_t ERASED = 0xFF;
constexpr uint8_t LAST_STORED_STATE = 4;  // state 5 clears the serial copy, not the state byte
constexpr int DIFFERENCES_SHOWN = 6;

// The radio's internal EEPROM as the conversion's writes leave it.
Bytes radio_internal;
int write_to_copy(unsigned int address, unsigned int n, const unsigned char *data)
{
    // A byte addressed past the end of the copy is dropped, and the result is still 0.
    for (unsigned int i = 0; i < n; ++i)
        if (address + i < radio_internal.size()) radio_internal[address + i] = data[i];
    return 0;
}

std::string differences(const char *memory, const Bytes &expected, const Bytes &actual, unsigned base)
{
    // Unequal sizes are reported alone, because the loop below indexes both arrays by the length
    // of expected.
    if (expected.size() != actual.size())
        return std::string(memory) + ": " + std::to_string(actual.size()) + " bytes, expected " +
               std::to_string(expected.size()) + "\n";
    std::string text;
    int shown = 0;
    size_t count = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        ++count;
        // Past the sixth difference only count goes on, so the report gives the full total beside
        // a short list.
        if (shown++ >= DIFFERENCES_SHOWN) continue;
        char line[64];
        // Adding base turns an index into a radio address: external index 0x28 with base 0x200
        // prints as 0x00228.
        std::snprintf(line, sizeof line, " 0x%05zX %02X/%02X", base + i, expected[i], actual[i]);
        text += line;
    }
    if (count == 0) return "";
    return std::string(memory) + ": " + std::to_string(count) + " bytes differ (expected/actual):" + text + "\n";
}

// The high nibble holds the tens: 0x59 gives 5 * 10 + 9 = 59.
int from_bcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Both internal_ee and radio_internal start from before, which must hold at least INTERNAL_EE_SIZE
// bytes. The writer is set only around the conversion, so later users of test_copies do not write
// into radio_internal.
Bytes converted_internal(const RadioProfile &profile, const Bytes &before)
{
    std::memcpy(internal_ee, before.data(), INTERNAL_EE_SIZE);
    radio_internal = before;
    test_copies.writer = write_to_copy;
    EXPECT_EQ(0, upgrade_internal_ee(test_copies, internal_ee_rules(profile.internal.model_type)));
    test_copies.writer = nullptr;
    // The upgrade ends with the IRB's checksum right again, over the bytes the
    // conversion changed in it.
    s_blk_state_t irb{};
    irb.address = 0;
    get_int_small_block_state(test_copies, &irb);
    radio_internal[irb.checksum_address] = irb.checksum;
    return radio_internal;
}

void load_default_codeplug(const Bytes &packed)
{
    const IMAGE_STRUCT *row = is_filename_an_image_struct("DEFAULT_EXT_CP");
    // Clearing first keeps bytes of an earlier load from remaining beyond the image.
    std::memset(def_ext_ee, 0, EXT_EE_SIZE);
    // end_address is the image's last byte, hence the + 1.
    const size_t size = static_cast<size_t>(row->end_address - row->start_address + 1);
    std::memcpy(def_ext_ee, &packed.at(static_cast<size_t>(row->file_offset + row->start_address)), size);
}

}  // namespace

RadioMemories read_memories(const SimRadio &radio)
{
    RadioMemories m;
    m.internal = radio.peek(EEPROM_CODE, 0, SIM_INTERNAL_EE_SIZE);
    m.external = radio.peek(EEPROM_CODE, SIM_EXTERNAL_EE_BASE, SIM_EXTERNAL_EE_SIZE);
    m.flash = radio.peek(FLASH_CODE, 0, SIM_FLASH_SIZE);
    return m;
}

std::string memory_difference(const RadioMemories &expected, const RadioMemories &actual)
{
    // The result is empty only when all three memories match, which lets callers test it with
    // empty().
    return differences("internal EEPROM", expected.internal, actual.internal, 0) +
           differences("external EEPROM", expected.external, actual.external, SIM_EXTERNAL_EE_BASE) +
           differences("FLASH", expected.flash, actual.flash, 0);
}

bool irb_checksum_right(const RadioMemories &m)
{
    // Overwrites the shared internal_ee with the bytes under test.
    std::memcpy(internal_ee, m.internal.data(), INTERNAL_EE_SIZE);
    s_blk_state_t irb{};
    irb.address = 0;
    get_int_small_block_state(test_copies, &irb);
    return irb.checksum_ok == 1;
}

int record_state(const RadioMemories &m)
{
    constexpr unsigned SERIAL_AT = 0x004, SERIAL_LENGTH = 10;
    // One differing byte makes the result 0, whatever the state byte says. A record with its
    // serial erased but state 4 stored thus reads as 0, unless the radio's own serial is all 0xFF.
    for (unsigned i = 0; i < SERIAL_LENGTH; ++i)
        if (external_byte(m, RECORD_SERIAL_ADDRESS + i) != m.internal[SERIAL_AT + i]) return 0;
    return external_byte(m, RECORD_STATE_ADDRESS);
}

// The last address, 0x81FF, gives index 0x7FFF. An address below the base wraps to a huge unsigned
// index, and at() throws.
uint8_t external_byte(const RadioMemories &m, unsigned address) { return m.external.at(address - SIM_EXTERNAL_EE_BASE); }

LocalTime header_time(const RadioMemories &m)
{
    uint8_t t[HEADER_TIME_LENGTH];
    for (unsigned i = 0; i < HEADER_TIME_LENGTH; ++i) t[i] = external_byte(m, HEADER_TIME_ADDRESS + i);
    return {2000 + from_bcd(t[0]), from_bcd(t[1]), from_bcd(t[2]), from_bcd(t[3]), from_bcd(t[4])};
}

Bytes group_application(const RadioProfile &profile, const Bytes &packed, uint32_t *start)
{
    const MODEL_GROUP *group = model_group_of(profile.internal.model_type);
    const IMAGE_STRUCT *row = is_filename_an_image_struct(group->application_image);
    if (start != nullptr) *start = static_cast<uint32_t>(row->start_address);
    const auto first = packed.begin() + row->file_offset + row->start_address;
    return Bytes(first, first + (row->end_address - row->start_address + 1));
}

RadioMemories expected_after_upgrade(const RadioProfile &profile, const RadioMemories &before, const Bytes &packed,
                                     const LocalTime &when, bool *convertible)
{
    RadioMemories after;
    after.internal = converted_internal(profile, before.internal);

    std::memcpy(orig_ext_ee, before.external.data(), EXT_EE_SIZE);
    load_default_codeplug(packed);
    const ExtConversion conversion = convert_external_codeplug(test_copies, when);
    const unsigned char *image = converted_image(test_copies, conversion);
    // Holds only for a converted codeplug; the branch below replaces both size and image for the
    // default.
    unsigned size = conversion.end - EXT_EE_BASE;
    if (!conversion.converted) {
        const IMAGE_STRUCT *row = is_filename_an_image_struct("DEFAULT_EXT_CP");
        size = static_cast<unsigned>(row->end_address - row->start_address + 1);
        put_stamped_default_codeplug(test_copies, size, when);
        image = new_ext_ee;
    }
    if (convertible != nullptr) *convertible = conversion.converted;
    // Bytes beyond the programmed size keep what the radio held before.
    after.external = before.external;
    std::memcpy(after.external.data(), image, size);
    // Erases the ten serial bytes 0x81F5 to 0x81FE and stops short of the state byte, which is set
    // separately.
    for (unsigned a = RECORD_SERIAL_ADDRESS; a < RECORD_STATE_ADDRESS; ++a)
        after.external[a - SIM_EXTERNAL_EE_BASE] = ERASED;
    after.external[RECORD_STATE_ADDRESS - SIM_EXTERNAL_EE_BASE] = LAST_STORED_STATE;

    after.flash.assign(SIM_FLASH_SIZE, ERASED);
    uint32_t start = 0;
    const Bytes application = group_application(profile, packed, &start);
    std::copy(application.begin(), application.end(), after.flash.begin() + start);
    return after;
}
