// One run of the external codeplug conversion: the working copy, `end` (the
// first address after the highest block met so far) and the report, with the
// steps that copy blocks of the default into the working copy. Every copy is
// checked to fit inside the 8192-byte copy before a byte of it is written; one
// that would not fit stops the run as unconvertible, so `end` never passes
// 0x2200.
#ifndef CODEPLUG_EXT_CONVERSION_RUN_H
#define CODEPLUG_EXT_CONVERSION_RUN_H

#include <string>

#include "codeplug/ext_conversion.h"
#include "codeplug/ext_tree.h"
#include "codeplug/ext_working_copy.h"

struct ConversionRun {
    ConversionRun(const WorkingCopy &copy, ExtConversion &report) : work(copy), result(report) {}

    const WorkingCopy work;
    ExtConversion &result;
    unsigned end = 0;
    unsigned entries = 0;          // N, byte R+5 of the old R
    bool stopped = false;          // unconvertible
    // Addresses of the blocks in the working copy (entry blocks: the current entry).
    unsigned &at(Block block) { return addresses[static_cast<int>(block)]; }
    unsigned addresses[BLOCK_COUNT] = {};
    // The radio's copies: the old codeplug, the default, the working copy.
    MemoryCopies &copies() const { return work.copies; }
    WorkingCopy old_copy() const { return {work.copies, ConvertedCopy::orig_ext_ee}; }
};

// Adds a line to the report.
void report_block(ConversionRun &run, Block block, unsigned entry, unsigned address, BlockOutcome outcome);

// Reports the block failed and the codeplug unconvertible for the reason why.
void stop_run(ConversionRun &run, Block block, unsigned entry, unsigned address, const std::string &why);

// end becomes the larger of end and block_end.
void raise_end(ConversionRun &run, unsigned block_end);

// Copies the default's block over the working copy at address (its own
// extent, whatever lies there) and reports it as outcome. false, with the run
// stopped, when it would not fit in the copy.
bool put_default_at(ConversionRun &run, Block block, unsigned entry, unsigned address, BlockOutcome outcome);

// Places the default's block at end, moves end past it and reports it as
// outcome; returns its address, or 0 (run stopped) when it would not fit.
unsigned place_default(ConversionRun &run, Block block, unsigned entry,
                       BlockOutcome outcome = BlockOutcome::placed);

// Places the old codeplug's block at from (orig_ext_ee) at end of the working
// copy and moves end past it, reported as kept; returns its address, or 0 (run
// stopped) when it would not fit.
unsigned place_old(ConversionRun &run, Block block, unsigned entry, unsigned from);

// The used-length field and the header checksum: the run is converted.
void finish_conversion(ConversionRun &run);

#endif
