/*
 * Builds a codeplug in the cleared new_ext_ee from the default's blocks and those carried over
 * from orig_ext_ee. rebuild lays the fixed blocks, carries R, places the S blocks, rebuilds each
 * entry and then runs the layout extension. The order matters: run.end is first set by carry_r,
 * and later stages need the addresses that earlier ones leave in run.at. The header's checksum
 * waits for finish_conversion, which stores the used length first.
 */
#include "codeplug/ext_rebuild.h"

#include <algorithm>

#include "codeplug/ext_header_stamp.h"
#include "codeplug/ext_layout.h"
#include "codeplug/ext_layout_extension.h"
#include "codeplug/ext_rebuild_steps.h"
#include "codeplug/memory_copies.h"

namespace {

const Block FIXED_BLOCKS[] = {Block::HDR, Block::C1, Block::C2, Block::C3};

// The default's header (with its version byte and vectors) and C blocks at
// their own addresses, and the stamp.
bool place_fixed_blocks(ConversionRun &run, const LocalTime &when)
{
    for (Block block : FIXED_BLOCKS) {
        if (!put_default_at(run, block, 0, default_block_address(run.copies(), block), BlockOutcome::placed)) return false;
    }
    run.at(Block::HDR) = HDR_ADDRESS;
    apply_header_stamp(run.work, when);
    return true;
}

// The old R at the default R's address, with its own length; the used area
// goes on from its end.
bool carry_r(ConversionRun &run, unsigned old_r)
{
    // There is no fallback to the default here, unlike for S_6: the entries hang on the old R, so
    // a failed test stops the run.
    const TestVerdict verdict = test_block(run.old_copy(), old_r, BlockTest::id, Block::R);
    if (!verdict.passed) {
        stop_run(run, Block::R, 0, old_r, verdict.why);
        return false;
    }
    // The new header is the default's and its vector already names this address, so R goes here
    // wherever the old one lay.
    const unsigned r = default_block_address(run.copies(), Block::R);
    const unsigned extent = block_extent(orig_bytes(run.copies()), old_r, false);
    if (!ext_holds(r, extent)) {
        stop_run(run, Block::R, 0, r, "does not fit in the codeplug");
        return false;
    }
    copy_bytes(run.work, r, orig_bytes(run.copies()), old_r, extent);
    report_block(run, Block::R, 0, r, BlockOutcome::kept);
    run.at(Block::R) = r;
    run.entries = get_new_byte(run.copies(), r + R_ENTRY_COUNT);
    // The mask 0xE3 turns 0xFF into 0xE3. R's checksum is not redone here, because R is still to
    // be linked to the new S; rebuild makes it after the last entry.
    put_new_byte(run.copies(), r + R_FLAGS, static_cast<unsigned char>(get_new_byte(run.copies(), r + R_FLAGS) & R_FLAGS_KEPT));
    // The old R may differ in length from the default's, so the blocks that follow start after the
    // bytes really copied.
    run.end = r + extent;
    return true;
}

// A new S, S_4 and S_8 from the default; S_6 is the block the old R+2 names
// when it passes, else the default's.
bool place_s_blocks(ConversionRun &run, unsigned old_r)
{
    const unsigned s = place_default(run, Block::S, 0);
    if (s == 0) return false;
    link_new(run, run.at(Block::R), Block::S, s);
    run.at(Block::S) = s;
    const unsigned s4 = place_default(run, Block::S_4, 0);
    if (s4 == 0) return false;
    link_new(run, s, Block::S_4, s4);
    // The vector is read from the old R because the same place in the new R already names the new
    // S.
    const unsigned s6 = carry_or_default(run, Block::S_6, 0, get_orig_vector(run.copies(), old_r + tree_link(Block::S).offset),
                                         BlockTest::full);
    if (s6 == 0) return false;
    link_new(run, s, Block::S_6, s6);
    const unsigned s8 = place_default(run, Block::S_8, 0);
    if (s8 == 0) return false;
    link_new(run, s, Block::S_8, s8);
    run.at(Block::S_8) = s8;
    // S is summed only after its vectors to S_4, S_6 and S_8 are in place.
    update_new_small_checksum(run.copies(), s);
    return true;
}

bool rebuild(ConversionRun &run, const LocalTime &when)
{
    // This address is valid in orig_ext_ee only; the new R is reached through run.at.
    const unsigned old_r = get_orig_vector(run.copies(), HDR_R);
    if (!place_fixed_blocks(run, when) || !carry_r(run, old_r) || !place_s_blocks(run, old_r)) return false;
    for (unsigned entry = 0; entry < run.entries; ++entry) {
        if (!rebuild_entry(run, old_r, entry)) return false;
    }
    // The layout extension writes nothing into R, so its checksum can be made before that runs.
    update_new_small_checksum(run.copies(), run.at(Block::R));
    return run_layout_extension(run);
}

}  // namespace

ExtConversion rebuild_external_codeplug(MemoryCopies &copies, const LocalTime &when)
{
    std::fill(copies.new_ext_ee, copies.new_ext_ee + EXT_EE_SIZE, 0);
    ExtConversion result;
    result.image = ConvertedCopy::new_ext_ee;
    result.version = get_orig_byte(copies, HDR_VERSION);
    ConversionRun run(WorkingCopy(copies, ConvertedCopy::new_ext_ee), result);
    if (rebuild(run, when)) finish_conversion(run);
    // The end is reported for a stopped run too, and is still 0 if the run stopped before R was
    // carried over.
    result.end = run.end;
    return result;
}
