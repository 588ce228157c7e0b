// The layout extension: brings a codeplug whose tree holds the blocks of the
// layouts 0x32 to 0x34 to the layout 0x36 by placing the default's X and X_4,
// and for every entry its Q_3, Q_38, T_4, T_4_2 and T_4_0B, one after another
// from `end`. The four bytes Q+3..Q+6 move into the new Q_3 (a vector to it
// takes their place), bits 2-7 of T+3 become the level at Q_38+0x0A (1 to 16),
// bits 0-1 of T+3 move into T_4_2+3, and T+3 is cleared.
//
// The run must know the working copy's R, S and S_8 (run.at), and its Q, T and
// S_8 must have the default's lengths (the tree walk requires it), so that the
// vectors written into them lie inside them.
#ifndef CODEPLUG_EXT_LAYOUT_EXTENSION_H
#define CODEPLUG_EXT_LAYOUT_EXTENSION_H

#include "codeplug/ext_conversion_run.h"

// The whole extension. false when the run stopped (a block did not fit).
bool run_layout_extension(ConversionRun &run);

// S_8+8 names the default's X, placed at end, whose X+4 names the default's
// X_4, placed after it; S_8's and X's checksums are recomputed.
bool link_default_x(ConversionRun &run);

// X+4 of the X at run.at[X] names the default's X_4, placed at end; X's
// checksum is recomputed.
bool link_default_x4(ConversionRun &run);

// The Q_38 level for a T+3 byte: bits 2-7, at least 1 and at most 16.
unsigned char q38_level(unsigned char t3);

#endif
