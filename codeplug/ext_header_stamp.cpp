/*
 * Fills the header's identity from internal EEPROM and its date fields from the given time, with
 * packed_bcd turning each of them into one byte.
 */
#include "codeplug/ext_header_stamp.h"

#include "codeplug/ext_layout.h"

namespace {

constexpr unsigned CENTURY = 100;
constexpr unsigned DECIMAL = 10;
constexpr unsigned NIBBLE = 4;

}  // namespace

unsigned char packed_bcd(unsigned value)
{
    // Dropping the hundreds keeps the tens within one nibble: 2047 becomes 47, stored as 0x47.
    value %= CENTURY;
    return static_cast<unsigned char>(((value / DECIMAL) << NIBBLE) | (value % DECIMAL));
}

void apply_header_stamp(const WorkingCopy &work, const LocalTime &when)
{
    for (unsigned i = 0; i < RADIO_IDENTITY_LENGTH; ++i)
        work.put_byte(HDR_IDENTITY + i, get_int_byte(work.copies, RADIO_IDENTITY_ADDRESS + i));
    const int fields[] = {when.year, when.month, when.day, when.hour, when.minute};
    unsigned address = HDR_DATE;
    for (int field : fields) work.put_byte(address++, packed_bcd(static_cast<unsigned>(field)));
    work.put_byte(HDR_DATE_MARK, DATE_MARK);
}
