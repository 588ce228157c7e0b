// Where the external codeplug keeps what its conversion reads and writes:
// the header fields (radio addresses) and the offsets inside the blocks of
// the layout with version 0x36.
#ifndef CODEPLUG_EXT_LAYOUT_H
#define CODEPLUG_EXT_LAYOUT_H

#include <cstdint>

#include "codeplug/layout_version.h"
#include "core/radio_identity.h"

// Header block HDR.
constexpr unsigned HDR_ADDRESS = 0x200;
constexpr unsigned HDR_IDENTITY = 0x204;       // copy of the radio's identity (RADIO_IDENTITY_LENGTH bytes)
// Where the identity lies in an image or a file of the codeplug from 0x200 on.
constexpr unsigned CODEPLUG_IDENTITY_OFFSET = HDR_IDENTITY - HDR_ADDRESS;
constexpr unsigned HDR_DATE = 0x228;           // year % 100, month, day, hour, minute, packed BCD
constexpr unsigned HDR_DATE_MARK = 0x22D;
constexpr uint8_t DATE_MARK = 6;               // written with the date
constexpr unsigned HDR_VERSION = 0x233;
constexpr unsigned HDR_USED_LENGTH = 0x234;    // first address after the last block, minus 0x200
constexpr unsigned HDR_C1 = 0x23B;
constexpr unsigned HDR_R = 0x23D;
constexpr unsigned HDR_C2 = 0x247;
constexpr unsigned HDR_C3 = 0x249;

// Layout versions (the new one: NEW_LAYOUT_VERSION).
constexpr uint8_t FIRST_IN_PLACE_VERSION = 0x32;   // below: rebuilt from the earliest layouts
constexpr uint8_t UNCONVERTIBLE_VERSION = 0x35;

// R: the root of the personalisation.
constexpr unsigned R_FLAGS = 4;
constexpr uint8_t R_FLAGS_KEPT = 0xE3;         // bits 2-4 are cleared by the conversion
constexpr unsigned R_ENTRY_COUNT = 5;
constexpr unsigned R_ENTRIES = 6;              // vectors to P(i), 2 bytes each

// S: bytes that the layout extension takes from the default.
constexpr unsigned S_DEFAULT_BYTES[] = {0x02, 0x0C, 0x0D};

// X: 16 three-byte entries whose first byte carries a flag in bit 7.
constexpr unsigned X_ENTRIES = 6;
constexpr unsigned X_ENTRY_SIZE = 3;
constexpr unsigned X_ENTRY_COUNT = 16;
constexpr uint8_t X_ENTRY_FLAG = 0x80;

// Q: four bytes that the layout extension moves into Q_3.
constexpr unsigned Q_MOVED_BYTES = 3;
constexpr unsigned Q3_MOVED_BYTES = 3;
constexpr unsigned MOVED_BYTE_COUNT = 4;
constexpr unsigned Q_CLEARED_BYTES[] = {5, 6};
constexpr unsigned Q38_LEVEL = 0x0A;           // derived from bits 2-7 of T+3
constexpr uint8_t Q38_LEVEL_MIN = 1;
constexpr uint8_t Q38_LEVEL_MAX = 16;

// T: byte T+3, bits 2-7 a level, bits 0-1 moved into T_4_2+3.
constexpr unsigned T_FLAGS = 3;
constexpr uint8_t T_LEVEL_BITS = 0xFC;
constexpr uint8_t T_LOW_BITS = 0x03;
constexpr unsigned T_LEVEL_SHIFT = 2;
constexpr unsigned T42_LOW_BITS = 3;

// W: bit 2 of W+0x1F says that W_42 holds 28-byte entries.
constexpr unsigned W_FLAGS = 0x1F;
constexpr uint8_t W_WIDE_ENTRIES = 0x04;

// W_42 (large): byte W_42+3 = number of entries, entries from W_42+4.
constexpr unsigned W42_ENTRY_COUNT = 3;
constexpr unsigned W42_ENTRIES = 4;
constexpr unsigned W42_OLD_ENTRY_SIZE = 14;    // the earliest layouts
constexpr unsigned W42_ENTRY_SIZE = 28;
constexpr unsigned W42_LENGTH_WITHOUT_ENTRIES = 2;  // id and count

// Ids that the conversion requires.
constexpr uint8_t T_0A_ID = 0x8A;
constexpr uint8_t W_3E_1A_ID = 0x85;
constexpr uint8_t W_42_ID = 0x87;
constexpr uint8_t W_42_OTHER_ID = 0x8C;

#endif
