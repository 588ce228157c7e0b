// The conversion in place, in orig_ext_ee, of a codeplug whose version byte is
// 0x32 or more: the header stamp, the default's C1, C2 and C3 over the old
// ones, the tree walk, then for 0x36 and above the re-test of the blocks only
// that layout has, for 0x32 to 0x34 the layout extension; 0x35 is
// unconvertible once the walk is done.
#ifndef CODEPLUG_EXT_CONVERT_IN_PLACE_H
#define CODEPLUG_EXT_CONVERT_IN_PLACE_H

#include "codeplug/ext_conversion.h"
#include "codeplug/memory_copies.h"

ExtConversion convert_in_place(MemoryCopies &copies, const LocalTime &when);

#endif
