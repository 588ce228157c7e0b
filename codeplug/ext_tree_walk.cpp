/*
 * Checks and repairs the block tree in the working copy, driven by tables that give each block its
 * test and the result of a failure. run_tree_step carries out one row: it finds the block through
 * its parent's address in run.at, and stores the block's own address there for the rows that
 * follow. retest_tree needs run.entries and the addresses of R and S_8 to be set beforehand, which
 * walk_tree does for a tree it has walked.
 */
#include "codeplug/ext_tree_walk.h"

#include "codeplug/ext_layout.h"
#include "codeplug/ext_layout_extension.h"

namespace {

constexpr BlockTest FULL = BlockTest::full;
constexpr BlockTest ID = BlockTest::id;
constexpr BlockTest LARGE = BlockTest::large;
constexpr OnFailure REQUIRED = OnFailure::required;
constexpr OnFailure REPLACE = OnFailure::replace;
constexpr bool OPTIONAL = true;

const TreeStep R_STEP = {Block::R, ID, REQUIRED};

const TreeStep S_STEPS[] = {
    {Block::S, FULL, REQUIRED},
    {Block::S_4, ID, REQUIRED},
    {Block::S_6, FULL, REPLACE},
    {Block::S_8, FULL, REPLACE},
};

// A parent has to stand before its children, because their vectors are read at its address in
// run.at. T_0A can follow the U blocks since run.at still holds this entry's T.
const TreeStep ENTRY_STEPS[] = {
    {Block::P, FULL, REQUIRED},
    {Block::P_2, FULL, REPLACE},
    {Block::Q, FULL, REQUIRED},
    {Block::T, FULL, REQUIRED},
    {Block::U, FULL, REQUIRED},
    {Block::U_3, ID, REQUIRED},
    {Block::U_5, LARGE, REQUIRED},
    {Block::T_0A, BlockTest::id_is, REQUIRED, OPTIONAL, {T_0A_ID, 0}},
    {Block::W, FULL, REQUIRED},
    {Block::W_3E, FULL, REQUIRED},
    {Block::W_3E_1A, BlockTest::id_is, REQUIRED, OPTIONAL, {W_3E_1A_ID, 0}},
    {Block::W_40, LARGE, REQUIRED, OPTIONAL},
    {Block::W_42, BlockTest::large_id_is, REQUIRED, OPTIONAL, {W_42_ID, W_42_OTHER_ID}},
};

const TreeStep X_STEP = {Block::X, FULL, REPLACE};
const TreeStep X_4_STEP = {Block::X_4, FULL, REPLACE};

const TreeStep RETEST_ENTRY_STEPS[] = {
    {Block::Q_3, ID, REQUIRED},
    {Block::Q_38, FULL, REQUIRED},
    {Block::T_4, FULL, REQUIRED},
    {Block::T_4_2, ID, REQUIRED},
    {Block::T_4_0B, ID, REQUIRED, OPTIONAL},
};

// The length is read from the block itself: a small block at 0x0200 with length byte 0x10 ends at
// 0x0212.
unsigned working_extent(const ConversionRun &run, Block block, unsigned address)
{
    return block_extent(run.work.bytes(), address, tree_link(block).large);
}

// Runs once R has passed and before the first entry is walked, because run.entries bounds the
// loops over the entries. The checksum is renewed last, as the flags byte is part of R.
void take_entry_count(ConversionRun &run)
{
    const unsigned r = run.at(Block::R);
    run.entries = run.work.get_byte(r + R_ENTRY_COUNT);
    run.work.put_byte(r + R_FLAGS, static_cast<unsigned char>(run.work.get_byte(r + R_FLAGS) & R_FLAGS_KEPT));
    run.work.update_small_checksum(r);
}

// A T whose level bits (2-7 of T+3) are all 0 takes the default's.
void fill_empty_t_level(ConversionRun &run)
{
    const unsigned t = run.at(Block::T);
    if ((run.work.get_byte(t + T_FLAGS) & T_LEVEL_BITS) != 0) return;
    set_bits(run.work, t + T_FLAGS, get_def_byte(run.copies(), default_block_address(run.copies(), Block::T) + T_FLAGS) & T_LEVEL_BITS);
    run.work.update_small_checksum(t);
}

void flag_x_entries(ConversionRun &run)
{
    const unsigned x = run.at(Block::X);
    for (unsigned k = 0; k < X_ENTRY_COUNT; ++k) set_bits(run.work, x + X_ENTRIES + X_ENTRY_SIZE * k, X_ENTRY_FLAG);
    run.work.update_small_checksum(x);
}

bool walk_entry(ConversionRun &run, unsigned entry)
{
    for (const TreeStep &step : ENTRY_STEPS) {
        if (run_tree_step(run, step, entry) == StepResult::stopped) return false;
        // The step has just stored this entry's T in run.at; a T that failed its test has already
        // ended the walk.
        if (step.block == Block::T) fill_empty_t_level(run);
    }
    return true;
}

// X_4 is reached in one of three ways. The vectors inside a block copied from the default are
// addresses in the default codeplug, so after a replaced S_8 or X the next block is linked anew
// instead of being looked up. Only an X that passes is flagged and has its own X_4 tested.
bool retest_x(ConversionRun &run, bool s8_replaced)
{
    if (s8_replaced) return link_default_x(run);
    switch (run_tree_step(run, X_STEP, 0)) {
    case StepResult::stopped: return false;
    case StepResult::replaced: return link_default_x4(run);
    default: break;
    }
    flag_x_entries(run);
    return run_tree_step(run, X_4_STEP, 0) != StepResult::stopped;
}

// P, Q and T of the entry, for the re-test of the blocks below them.
void locate_entry(ConversionRun &run, unsigned entry)
{
    const WorkingCopy &w = run.work;
    // Without this lookup run.at would still name the P, Q and T of the entry handled last. The
    // vectors are followed untested, so these three blocks must have been settled earlier.
    const unsigned p = w.get_vector(run.at(Block::R) + entry_vector_offset(entry));
    run.at(Block::P) = p;
    run.at(Block::Q) = w.get_vector(p + tree_link(Block::Q).offset);
    run.at(Block::T) = w.get_vector(p + tree_link(Block::T).offset);
}

}  // namespace

StepResult run_tree_step(ConversionRun &run, const TreeStep &step, unsigned entry)
{
    const TreeLink &link = tree_link(step.block);
    // The table holds the vector of the first entry's P only, so the entry number is added here:
    // entry 2 lies 4 bytes further on.
    const unsigned vector = step.block == Block::P ? run.at(Block::R) + entry_vector_offset(entry)
                                                   : run.at(link.parent) + link.offset;
    const unsigned address = run.work.get_vector(vector);
    run.at(step.block) = address;
    // run.at is now 0 for this block. None of the tables lists a child of an optional block, which
    // would be looked up from that 0.
    if (step.optional && address == 0) return StepResult::absent;

    const TestVerdict verdict = test_block(run.work, address, step.test, step.block, step.ids);
    if (verdict.passed) {
        report_block(run, step.block, entry, address, BlockOutcome::kept);
    } else if (step.on_failure == OnFailure::required) {
        stop_run(run, step.block, entry, address, verdict.why);
        return StepResult::stopped;
    } else if (!put_default_at(run, step.block, entry, address, BlockOutcome::damaged)) {
        return StepResult::stopped;
    } else {
        run.result.blocks.back().why = verdict.why;
    }
    // Measured after a replacement, so the length that counts is that of the block now in place.
    // The address stays the same either way, and the parent's vector remains right.
    raise_end(run, address + working_extent(run, step.block, address));
    return verdict.passed ? StepResult::passed : StepResult::replaced;
}

bool walk_tree(ConversionRun &run, bool &s8_replaced)
{
    if (run_tree_step(run, R_STEP, 0) == StepResult::stopped) return false;
    take_entry_count(run);
    for (const TreeStep &step : S_STEPS) {
        const StepResult result = run_tree_step(run, step, 0);
        if (result == StepResult::stopped) return false;
        // Set at the S_8 step alone: if the walk stops earlier, the caller's variable keeps its
        // value.
        if (step.block == Block::S_8) s8_replaced = result == StepResult::replaced;
    }
    for (unsigned entry = 0; entry < run.entries; ++entry) {
        if (!walk_entry(run, entry)) return false;
    }
    return true;
}

bool retest_tree(ConversionRun &run, bool s8_replaced)
{
    if (!retest_x(run, s8_replaced)) return false;
    for (unsigned entry = 0; entry < run.entries; ++entry) {
        locate_entry(run, entry);
        for (const TreeStep &step : RETEST_ENTRY_STEPS) {
            // An absent T_4_0B lets the loop go on. No step in this table can report a
            // replacement, as each of them is required.
            if (run_tree_step(run, step, entry) == StepResult::stopped) return false;
        }
    }
    return true;
}
