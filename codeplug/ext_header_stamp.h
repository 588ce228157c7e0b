// The stamp that every converted codeplug carries in its header: the radio's
// identity, the date and time of the conversion, and the mark 6.
#ifndef CODEPLUG_EXT_HEADER_STAMP_H
#define CODEPLUG_EXT_HEADER_STAMP_H

#include "codeplug/ext_working_copy.h"
#include "platform/clock.h"

// Copies internal EEPROM 0x004-0x019 to 0x204-0x219 of the working copy and
// stores at 0x228-0x22C the year modulo 100, month, day, hour and minute of
// when, one packed-BCD byte each (tens in the high nibble), then 6 at 0x22D.
// The header checksum is left to the caller.
void apply_header_stamp(const WorkingCopy &work, const LocalTime &when);

// Packed BCD of a value 0..99.
unsigned char packed_bcd(unsigned value);

#endif
