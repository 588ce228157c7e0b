/*
 * Copies blocks into the working copy and keeps the run's end and report in step with them.
 * place_default and place_old both go through place_block, which appends at run.end and then moves
 * it, while put_default_at writes at an address the caller names and leaves run.end alone. A block
 * that does not fit ends in stop_run, which fills in the failure fields and sets stopped.
 * finish_conversion comes last, since it turns run.end into the header's used length and has the
 * whole tree checked.
 */
#include "codeplug/ext_conversion_run.h"

#include "codeplug/ext_final_check.h"
#include "codeplug/ext_layout.h"

namespace {

// Why a block could not be written at address.
const char *no_room(unsigned address)
{
    return ext_holds(address, 1) ? "does not fit in the codeplug" : "outside the codeplug";
}

unsigned place_block(ConversionRun &run, Block block, unsigned entry, const ByteReader &from_copy, unsigned from,
                     BlockOutcome outcome)
{
    // The length comes from the source block, read in the large or small form its kind calls for,
    // because nothing lies at the target yet.
    const unsigned extent = block_extent(from_copy, from, tree_link(block).large);
    const unsigned address = run.end;
    if (!ext_holds(address, extent)) {
        stop_run(run, block, entry, address, no_room(address));
        return 0;
    }
    copy_bytes(run.work, address, from_copy, from, extent);
    report_block(run, block, entry, address, outcome);
    run.end = address + extent;
    return address;
}

}  // namespace

void report_block(ConversionRun &run, Block block, unsigned entry, unsigned address, BlockOutcome outcome)
{
    run.result.blocks.push_back({reported_name(block, entry), address, outcome, ""});
}

void stop_run(ConversionRun &run, Block block, unsigned entry, unsigned address, const std::string &why)
{
    report_block(run, block, entry, address, BlockOutcome::failed);
    // report_block has just pushed the line, so back() is the failed block's own.
    run.result.blocks.back().why = why;
    run.result.failed_block = reported_name(block, entry);
    run.result.failed_address = address;
    run.result.why = why;
    run.stopped = true;
}

void raise_end(ConversionRun &run, unsigned block_end)
{
    if (block_end > run.end) run.end = block_end;
}

bool put_default_at(ConversionRun &run, Block block, unsigned entry, unsigned address, BlockOutcome outcome)
{
    const unsigned extent = default_block_extent(run.copies(), block);
    if (!ext_holds(address, extent)) {
        stop_run(run, block, entry, address, no_room(address));
        return false;
    }
    copy_bytes(run.work, address, def_bytes(run.copies()), default_block_address(run.copies(), block), extent);
    report_block(run, block, entry, address, outcome);
    return true;
}

unsigned place_default(ConversionRun &run, Block block, unsigned entry, BlockOutcome outcome)
{
    return place_block(run, block, entry, def_bytes(run.copies()), default_block_address(run.copies(), block), outcome);
}

unsigned place_old(ConversionRun &run, Block block, unsigned entry, unsigned from)
{
    return place_block(run, block, entry, orig_bytes(run.copies()), from, BlockOutcome::kept);
}

void finish_conversion(ConversionRun &run)
{
    // The used length lies inside the header, so it must be stored before the header's checksum is
    // made. An end of 0x1234 is stored as 0x1034.
    run.work.put_vector(HDR_USED_LENGTH, run.end - EXT_EE_BASE);
    run.work.update_small_checksum(HDR_ADDRESS);
    TreeFault fault;
    if (!converted_tree_holds(run.work, run.end, fault)) {
        stop_run(run, fault.block, fault.entry, fault.address, fault.why);
        return;
    }
    run.result.converted = true;
}
