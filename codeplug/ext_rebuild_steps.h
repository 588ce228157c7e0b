// Steps of the rebuild shared by its parts: blocks of the old codeplug
// (orig_ext_ee) carried over to `end` of new_ext_ee, and one entry rebuilt.
#ifndef CODEPLUG_EXT_REBUILD_STEPS_H
#define CODEPLUG_EXT_REBUILD_STEPS_H

#include "codeplug/ext_block_tests.h"
#include "codeplug/ext_conversion_run.h"

// Tests the old block at from; one that passes is placed at end (kept), else
// the default's block is placed instead (damaged, with the test's words). Returns the new address,
// or 0 when the run stopped.
unsigned carry_or_default(ConversionRun &run, Block block, unsigned entry, unsigned from, BlockTest test);

// Tests the old block at from; one that passes is placed at end (kept), else
// the run stops. An optional block whose vector from is 0 is not there: 0 is
// returned and the run goes on. Returns the new address, or 0.
unsigned carry_required(ConversionRun &run, Block block, unsigned entry, unsigned from, BlockTest test,
                        RequiredIds ids = {}, bool optional = false);

// Sets the vector in the new block at parent that names child.
void link_new(const ConversionRun &run, unsigned parent, Block child, unsigned address);

// Entry `entry`: P(i) of the old R at old_r, rebuilt after end and named by
// the new R (run.at(Block::R)). false when the run stopped.
bool rebuild_entry(ConversionRun &run, unsigned old_r, unsigned entry);

// The old W_42 at from (a valid large block of id 0x87 or 0x8C), 14-byte
// entries widened to 28, placed at end. Returns its address, or 0 when the run
// stopped.
unsigned widen_w42(ConversionRun &run, unsigned entry, unsigned from);

#endif
