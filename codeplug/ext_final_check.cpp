/*
 * Walks the converted tree from the header's vectors and judges it as it now lies in the copy.
 * converted_tree_holds reads a vector, lets block_holds test the block's checksum and bounds, and
 * keeps an Extent for each block that passes. Only after the walk are the extents sorted by
 * address and neighbours compared for overlap. The first fault found ends the check and is handed
 * back in the TreeFault.
 */
#include "codeplug/ext_final_check.h"

#include <algorithm>
#include <vector>

#include "codeplug/block_access.h"
#include "codeplug/ext_layout.h"
#include "codeplug/memory_copies.h"

namespace {

// The blocks whose vector may be 0.
bool optional_block(Block block)
{
    // For other blocks a vector of 0 is a fault, as block_holds refuses addresses below
    // EXT_EE_BASE.
    return block == Block::T_0A || block == Block::W_3E_1A || block == Block::W_40 || block == Block::W_42 ||
           block == Block::T_4_0B;
}

struct Extent {
    unsigned address;
    unsigned length;
    Block block;
    unsigned entry;
};

// Valid, and every byte of it inside the used area; its extent in extent.
bool block_holds(const WorkingCopy &work, Block block, unsigned address, unsigned end, unsigned &extent)
{
    extent = 0;
    bool valid = false;
    if (tree_link(block).large) {
        l_blk_state_t state{};
        state.address = static_cast<uint16_t>(address);
        work.large_state(&state);
        valid = state.checksum_ok != 0;
        extent = state.length + LARGE_BLOCK_OVERHEAD;
    } else {
        s_blk_state_t state{};
        state.address = static_cast<uint16_t>(address);
        work.small_state(&state);
        valid = state.checksum_ok != 0;
        extent = state.length + SMALL_BLOCK_OVERHEAD;
    }
    // A block may end exactly at end: address 0x2F0 with extent 0x10 passes for an end of 0x300,
    // and extent 0x11 does not.
    return valid && address >= EXT_EE_BASE && address + extent <= end;
}

// The result is always false, so a caller can record the fault and return in one statement.
bool fail(TreeFault &fault, Block block, unsigned entry, unsigned address, const char *why)
{
    fault = {block, entry, address, why};
    return false;
}

}  // namespace

bool converted_tree_holds(const WorkingCopy &work, unsigned end, TreeFault &fault)
{
    std::vector<Extent> extents;
    unsigned extent = 0;
    if (!block_holds(work, Block::HDR, HDR_ADDRESS, end, extent))
        return fail(fault, Block::HDR, 0, HDR_ADDRESS, "not valid after the conversion");
    // The vector of C3 takes 0x249 and 0x24A and the checksum needs one byte more, so the header
    // must reach 0x24C, an extent of at least 0x4C.
    if (HDR_ADDRESS + extent < HDR_C3 + 2 + 1)
        return fail(fault, Block::HDR, 0, HDR_ADDRESS, "too short for its own fields");
    extents.push_back({HDR_ADDRESS, extent, Block::HDR, 0});

    unsigned at[BLOCK_COUNT] = {};
    at[static_cast<int>(Block::HDR)] = HDR_ADDRESS;
    // One pass is assumed until R is met in it; R's own count then replaces this value.
    unsigned entries = 1;
    // A parent always comes before its children in the order of enum Block.
    for (unsigned entry = 0; entry < entries; ++entry) {
        // The first pass covers the shared blocks and entry 0; later passes start again at P and
        // overwrite the entry blocks' addresses in at, so children are looked up under the current
        // entry's parents.
        const int first = entry == 0 ? static_cast<int>(Block::C1) : static_cast<int>(Block::P);
        for (int b = first; b < BLOCK_COUNT; ++b) {
            const Block block = static_cast<Block>(b);
            const TreeLink &link = tree_link(block);
            const unsigned vector = block == Block::P ? at[static_cast<int>(Block::R)] + entry_vector_offset(entry)
                                                      : at[static_cast<int>(link.parent)] + link.offset;
            const unsigned address = work.get_vector(vector);
            at[b] = address;
            // The block is absent, so it adds no extent to the overlap test.
            if (address == 0 && optional_block(block)) continue;
            if (!block_holds(work, block, address, end, extent))
                return fail(fault, block, entry, address, "not valid after the conversion");
            extents.push_back({address, extent, block, entry});
            if (block == Block::R) entries = work.get_byte(address + R_ENTRY_COUNT);
            // An R without entries ends the walk here, before P's vector would be read from a
            // table that has none.
            if (block == Block::X_4 && entries == 0) break;
        }
    }

    std::sort(extents.begin(), extents.end(), [](const Extent &a, const Extent &b) { return a.address < b.address; });
    for (size_t i = 1; i < extents.size(); ++i) {
        const Extent &before = extents[i - 1];
        // In address order, comparing neighbours is enough, since a block clear of the next one is
        // clear of all later ones. After a block at 0x300 of length 0x20, one at 0x320 passes and
        // one at 0x31F does not. Two vectors naming the same address fail here as well.
        if (extents[i].address < before.address + before.length)
            return fail(fault, extents[i].block, extents[i].entry, extents[i].address, "overlaps another block");
    }
    return true;
}
