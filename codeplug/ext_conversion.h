// The conversion of the radio's old external codeplug to the layout with
// version 0x36, in memory only: nothing here touches a file or the radio.
//
// It works on the radio's memory copies it is given. Before the call their
// orig_ext_ee holds the old codeplug (radio addresses 0x200-0x21FF),
// def_ext_ee the default codeplug, internal_ee the radio's internal EEPROM
// (its identity, 0x004-0x019, goes into the header).
//
// A version byte (0x233) of 0x32 or more is converted in place in
// orig_ext_ee; a lower one is rebuilt in new_ext_ee, which is cleared to 0
// first. Each block of the old codeplug is tested against its counterpart in
// the default; one that fails a required test makes the codeplug
// unconvertible, and so does version 0x35. A codeplug is also unconvertible
// when a block copied or placed would not fit in the 8192-byte copy: nothing
// is ever written outside it and `end` never passes 0x2200. After an
// unconvertible result the working copy holds a partial conversion that the
// caller must discard (it programs the default codeplug instead, see
// put_stamped_default_codeplug).
#ifndef CODEPLUG_EXT_CONVERSION_H
#define CODEPLUG_EXT_CONVERSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "codeplug/memory_copies.h"
#include "platform/clock.h"

// What the conversion did with one block, at its address in the image:
//   kept       the old block passed its test and stays (carried over, when rebuilt)
//   converted  the new software's block from the default, over whatever the old
//              one held (C1-C3 of a codeplug converted in place, always)
//   damaged    the old block failed a test that is not required; the default's
//              block stands in for it
//   placed     a block of the default added where the old layout had none
//   failed     the block failed a required test, or would not fit
enum class BlockOutcome { kept, converted, damaged, placed, failed };
const char *block_outcome_name(BlockOutcome outcome);

struct HandledBlock {
    std::string name;  // as the layout tables name it: "HDR", "S_8", "P#0", "T_4_2#1"
    unsigned address;  // radio address in the image (for failed: where it was looked for)
    BlockOutcome outcome;
    std::string why;   // damaged and failed: the test's words ("checksum wrong", ...)
};

enum class ConvertedCopy { orig_ext_ee, new_ext_ee };

struct ExtConversion {
    bool converted = false;
    ConvertedCopy image = ConvertedCopy::orig_ext_ee;  // the copy the conversion worked on
    unsigned end = 0;          // first address after the used area; never above 0x2200
    uint8_t version = 0;       // the old codeplug's version byte
    std::vector<HandledBlock> blocks;  // in the order handled
    // Unconvertible only: the block that failed (its name, address) and why.
    std::string failed_block;
    unsigned failed_address = 0;
    std::string why;
};

// Converts the codeplug as described above. When converted, the image is the
// end - 0x200 bytes of the named copy from address 0x200, with the used-length
// field and the header checksum set.
ExtConversion convert_external_codeplug(MemoryCopies &copies, const LocalTime &when);

// The bytes of the copy that holds the image (index 0 = radio address 0x200).
const unsigned char *converted_image(const MemoryCopies &copies, const ExtConversion &conversion);

// What is programmed in place of an unconvertible codeplug: new_ext_ee holds
// the first size bytes of def_ext_ee (at most 8192; the rest of new_ext_ee is
// cleared to 0), with the header stamp (identity, date and time, 6) and the
// header checksum recomputed. The used-length field stays the default's.
void put_stamped_default_codeplug(MemoryCopies &copies, unsigned size, const LocalTime &when);

#endif
