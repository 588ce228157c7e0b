/*
 * Carries blocks of the old codeplug over to the end of the new one. Both carry functions test the
 * old block before place_old takes it, and differ in what a failed test leads to: the default's
 * block or the end of the run. A result of 0 can mean a stopped run or an absent optional block,
 * so callers tell the two apart by run.stopped. Linking a placed block to its parent is a separate
 * step, left to the caller.
 */
#include "codeplug/ext_rebuild_steps.h"

#include "codeplug/ext_layout.h"

unsigned carry_or_default(ConversionRun &run, Block block, unsigned entry, unsigned from, BlockTest test)
{
    const TestVerdict verdict = test_block(run.old_copy(), from, test, block);
    if (verdict.passed) return place_old(run, block, entry, from);
    const unsigned address = place_default(run, block, entry, BlockOutcome::damaged);
    // The last report is taken to be the one for this block, so nothing else may be reported
    // between the two calls.
    if (address != 0) run.result.blocks.back().why = verdict.why;
    return address;
}

unsigned carry_required(ConversionRun &run, Block block, unsigned entry, unsigned from, BlockTest test,
                        RequiredIds ids, bool optional)
{
    if (optional && from == 0) return 0;
    const TestVerdict verdict = test_block(run.old_copy(), from, test, block, ids);
    if (!verdict.passed) {
        stop_run(run, block, entry, from, verdict.why);
        return 0;
    }
    return place_old(run, block, entry, from);
}

void link_new(const ConversionRun &run, unsigned parent, Block child, unsigned address)
{
    // The parent's checksum is not renewed here, so it has to be updated after the last vector of
    // that parent is set. An address of 0 also overwrites a vector that was copied along with an
    // old block.
    put_new_vector(run.copies(), parent + tree_link(child).offset, address);
}

unsigned widen_w42(ConversionRun &run, unsigned entry, unsigned from)
{
    l_blk_state_t old{};
    old.address = static_cast<uint16_t>(from);
    get_orig_large_block_state(run.copies(), &old);
    // Without this check the unsigned subtractions below would wrap round to a huge length.
    if (old.length < W42_LENGTH_WITHOUT_ENTRIES) {
        stop_run(run, Block::W_42, entry, from, "too short to hold its entry count");
        return 0;
    }
    // Only the part after the fixed bytes doubles: ten entries of 14 bytes, 140 in all, become
    // 280.
    const unsigned length = 2 * (old.length - W42_LENGTH_WITHOUT_ENTRIES) + W42_LENGTH_WITHOUT_ENTRIES;
    const unsigned address = run.end;
    const unsigned extent = length + LARGE_BLOCK_OVERHEAD;
    if (!ext_holds(address, extent)) {
        stop_run(run, Block::W_42, entry, address, "does not fit in the codeplug once widened");
        return 0;
    }
    // The loop over the entries fills just the first half of each new entry; the second half keeps
    // the 0 written here.
    for (unsigned i = 0; i < extent; ++i) put_new_byte(run.copies(), address + i, 0);
    put_new_vector(run.copies(), address, length);
    put_new_byte(run.copies(), address + 2, old.block_id);
    const unsigned count = get_orig_byte(run.copies(), from + W42_ENTRY_COUNT);
    put_new_byte(run.copies(), address + W42_ENTRY_COUNT, static_cast<unsigned char>(count));
    // Only entries that the old block holds are widened, so nothing is read
    // from the blocks after it nor written past the new block.
    const unsigned held = (old.length - W42_LENGTH_WITHOUT_ENTRIES) / W42_OLD_ENTRY_SIZE;
    for (unsigned k = 0; k < count && k < held; ++k)
        copy_bytes(run.work, address + W42_ENTRIES + W42_ENTRY_SIZE * k, orig_bytes(run.copies()),
                   from + W42_ENTRIES + W42_OLD_ENTRY_SIZE * k, W42_OLD_ENTRY_SIZE);
    update_new_large_checksum(run.copies(), address);
    report_block(run, Block::W_42, entry, address, BlockOutcome::kept);
    run.end = address + extent;
    return address;
}
