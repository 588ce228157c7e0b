// The rebuild, in new_ext_ee, of a codeplug whose version byte is below 0x32
// (the earliest layouts). new_ext_ee is cleared to 0 first, so bytes that no
// block covers are 0. The header, C1-C3 and every block the old layout lacks
// come from the default; the old R (at the default R's address), S_6, and per
// entry P_2, Q, T, U_3, T_0A, W, W_3E_1A, W_40 and W_42 come from the old
// codeplug, placed one after another from the end of R and linked by new
// vectors. Where the old layout differs:
//   old R+2 names what becomes S_6 (a new S names it through S+6),
//   old T+8 names what becomes U_3 (a new U names it through U+3),
//   old W+0x3E names the block with id 0x85 (a new W_3E names it through +0x1A),
//   old W_42 entries are 14 bytes unless bit 2 of W+0x1F is set; they are
//   widened to 28 bytes (the old 14 followed by 14 zero bytes).
// Then the layout extension runs on new_ext_ee, and the finish.
#ifndef CODEPLUG_EXT_REBUILD_H
#define CODEPLUG_EXT_REBUILD_H

#include "codeplug/ext_conversion.h"
#include "codeplug/memory_copies.h"

ExtConversion rebuild_external_codeplug(MemoryCopies &copies, const LocalTime &when);

#endif
