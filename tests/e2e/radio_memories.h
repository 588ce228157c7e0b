// A simulated radio's memories as one value, and what the radio should hold
// after a whole upgrade, worked out on the PC side by the product's own
// conversions run in this process on the same input: the internal EEPROM
// conversion behind a recording writer, the external codeplug conversion (or
// the stamped default when the codeplug is unconvertible), and FLASH erased
// and then holding the group's application image from the packed file.
#ifndef TESTS_E2E_RADIO_MEMORIES_H
#define TESTS_E2E_RADIO_MEMORIES_H

#include <string>

#include "platform/clock.h"
#include "sim/radio_profile.h"
#include "sim/sim_radio.h"
#include "tests/support/hex_bytes.h"

struct RadioMemories {
    Bytes internal;  // 512 bytes, index = radio address
    Bytes external;  // 0x8000 bytes, index = radio address - 0x200
    Bytes flash;     // 1 MiB, index = FLASH address
};

// Safe while the radio runs (it reads through peek).
RadioMemories read_memories(const SimRadio &radio);

// "" when equal; otherwise the first few differing bytes of each memory, by
// radio address, as "expected/actual".
std::string memory_difference(const RadioMemories &expected, const RadioMemories &actual);

// Radio addresses of the parts of the external EEPROM that the tests look at.
constexpr unsigned RECORD_SERIAL_ADDRESS = 0x81F5;  // ten bytes
constexpr unsigned RECORD_STATE_ADDRESS = 0x81FF;
constexpr unsigned HEADER_TIME_ADDRESS = 0x228;     // five packed-BCD bytes: year .. minute
constexpr unsigned HEADER_TIME_LENGTH = 5;

uint8_t external_byte(const RadioMemories &m, unsigned address);

// Whether the IRB's stored checksum is right.
bool irb_checksum_right(const RadioMemories &m);
// The upgrade record's state byte when the record holds the radio's own serial
// number, else 0.
int record_state(const RadioMemories &m);

// The date and time stamped into the header of the codeplug the radio holds
// (an upgrade made at an unknown moment); year counted from 2000.
LocalTime header_time(const RadioMemories &m);

// The memories the radio should end with after a whole upgrade of before (a
// radio made from profile), from the packed image file's bytes, with when
// stamped into the codeplug header. *convertible (when given) tells whether
// the old codeplug converts or the default replaces it. A failure of a step
// that cannot fail for a builder-made radio is reported as a test failure.
RadioMemories expected_after_upgrade(const RadioProfile &profile, const RadioMemories &before, const Bytes &packed,
                                     const LocalTime &when, bool *convertible = nullptr);

// The application image the packed file holds for the profile's model group:
// its bytes and its first FLASH address.
Bytes group_application(const RadioProfile &profile, const Bytes &packed, uint32_t *start = nullptr);

#endif
