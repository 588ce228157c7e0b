// The walk over the old codeplug's tree in place: each block is found through
// its parent's vector in the working copy, tested against its default
// counterpart, and on failure either replaced by the default's block at its
// own address or, for a required block, the end of the conversion. Every block
// tested or replaced raises `end` to its end.
#ifndef CODEPLUG_EXT_TREE_WALK_H
#define CODEPLUG_EXT_TREE_WALK_H

#include "codeplug/ext_block_tests.h"
#include "codeplug/ext_conversion_run.h"

enum class OnFailure { required, replace };

struct TreeStep {
    Block block;
    BlockTest test;
    OnFailure on_failure;
    bool optional = false;  // a vector of 0 names no block: nothing to test
    RequiredIds ids = {};   // for id_is and large_id_is
};

enum class StepResult { passed, replaced, absent, stopped };

StepResult run_tree_step(ConversionRun &run, const TreeStep &step, unsigned entry);

// The blocks that every layout from 0x32 on holds: R, the S blocks, and per
// entry P, P_2, Q, T, U, U_3, U_5, T_0A, W, W_3E, W_3E_1A, W_40, W_42. Takes N
// from R, clears bits 2-4 of R+4, and gives a T+3 whose bits 2-7 are all 0 the
// default's. s8_replaced tells whether S_8 had to be replaced. false when the
// codeplug is unconvertible.
bool walk_tree(ConversionRun &run, bool &s8_replaced);

// The blocks that only the layout 0x36 holds: X and X_4, and per entry Q_3,
// Q_38, T_4, T_4_2 and T_4_0B. A passing X gets bit 7 set in its 16 entries.
// A default S_8 (s8_replaced) names the default's X, and a default X the
// default's X_4, each placed at end, instead of blocks of the old layout.
bool retest_tree(ConversionRun &run, bool s8_replaced);

#endif
