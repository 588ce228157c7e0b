/*
 * Converts a codeplug within orig_ext_ee, the same bytes it is read from, so a run that stops
 * leaves that copy partly changed. convert_in_place stamps the header and then chains its steps
 * with &&, so the first one to return false ends the work and finish_conversion is reached only
 * when they all held. The steps share the ConversionRun, whose end starts at R and is raised from
 * there, and the version noted before the stamp picks the last step.
 */
#include "codeplug/ext_convert_in_place.h"

#include <cstdio>

#include "codeplug/ext_conversion_run.h"
#include "codeplug/ext_header_stamp.h"
#include "codeplug/ext_layout.h"
#include "codeplug/ext_layout_extension.h"
#include "codeplug/ext_tree_walk.h"

namespace {

const Block FIXED_BLOCKS[] = {Block::C1, Block::C2, Block::C3};

void stamp_header(ConversionRun &run, const LocalTime &when)
{
    run.at(Block::HDR) = HDR_ADDRESS;
    // From here on the copy holds the new version, so later steps must ask run.result.version for
    // the old one.
    run.work.put_byte(HDR_VERSION, NEW_LAYOUT_VERSION);
    apply_header_stamp(run.work, when);
    run.work.update_small_checksum(HDR_ADDRESS);
    report_block(run, Block::HDR, 0, HDR_ADDRESS, BlockOutcome::kept);
}

// The used area is measured from R on. An R outside the copy can never pass
// its test, so the conversion ends before anything else is written.
bool start_end_at_r(ConversionRun &run)
{
    const unsigned r = run.work.get_vector(HDR_R);
    if (!ext_holds(r, 1)) {
        stop_run(run, Block::R, 0, r, "outside the codeplug");
        return false;
    }
    run.end = r;
    return true;
}

// C1, C2 and C3 always come from the default, over whatever the old ones hold.
bool replace_fixed_blocks(ConversionRun &run)
{
    for (Block block : FIXED_BLOCKS) {
        // The address is the one the old header names, so the default's block goes where the old
        // one lay.
        const unsigned address = run.work.get_vector(HDR_ADDRESS + tree_link(block).offset);
        if (!put_default_at(run, block, 0, address, BlockOutcome::converted)) return false;
        // The length is read back from the block just written, the default's. A block that ends
        // below R leaves end as it is.
        raise_end(run, address + block_extent(run.work.bytes(), address, false));
    }
    return true;
}

// Sets the failure fields without stop_run, because stamp_header has already reported HDR and a
// second line for it would follow.
void refuse_version(ConversionRun &run)
{
    char why[48];
    std::snprintf(why, sizeof why, "layout version 0x%02X has no conversion", run.result.version);
    run.result.failed_block = block_name(Block::HDR);
    run.result.failed_address = HDR_ADDRESS;
    run.result.why = why;
    run.stopped = true;
}

bool bring_to_new_layout(ConversionRun &run, bool s8_replaced)
{
    const uint8_t version = run.result.version;
    // 0x35 must be caught first: it is below 0x36 and would otherwise fall through to the layout
    // extension meant for 0x32 to 0x34.
    if (version == UNCONVERTIBLE_VERSION) {
        refuse_version(run);
        return false;
    }
    if (version >= NEW_LAYOUT_VERSION) return retest_tree(run, s8_replaced);
    return run_layout_extension(run);
}

}  // namespace

ExtConversion convert_in_place(MemoryCopies &copies, const LocalTime &when)
{
    ExtConversion result;
    result.image = ConvertedCopy::orig_ext_ee;
    result.version = get_orig_byte(copies, HDR_VERSION);
    ConversionRun run(WorkingCopy(copies, ConvertedCopy::orig_ext_ee), result);
    stamp_header(run, when);
    bool s8_replaced = false;
    if (start_end_at_r(run) && replace_fixed_blocks(run) && walk_tree(run, s8_replaced) &&
        bring_to_new_layout(run, s8_replaced))
        finish_conversion(run);
    // The end is handed back for a stopped run too; it is still 0 when R itself was outside the
    // copy.
    result.end = run.end;
    return result;
}
