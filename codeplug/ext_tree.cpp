/*
 * Keeps the shape of the block tree in one table and answers from it how a block is reached, what
 * reports call it and where the default codeplug holds it. Addresses in the default are found by
 * climbing the parent links up to HDR and then reading one vector per level on the way down;
 * extents build on those addresses.
 */
#include "codeplug/ext_tree.h"

#include "codeplug/block_access.h"
#include "codeplug/ext_layout.h"

namespace {

struct TreeRow {
    const char *name;
    TreeLink link;
};

// In the order of enum Block.
const TreeRow TREE[BLOCK_COUNT] = {
    {"HDR", {Block::HDR, 0, false}},
    {"C1", {Block::HDR, HDR_C1 - HDR_ADDRESS, false}},
    {"C2", {Block::HDR, HDR_C2 - HDR_ADDRESS, false}},
    {"C3", {Block::HDR, HDR_C3 - HDR_ADDRESS, false}},
    {"R", {Block::HDR, HDR_R - HDR_ADDRESS, false}},
    {"S", {Block::R, 0x02, false}},
    {"S_4", {Block::S, 0x04, false}},
    {"S_6", {Block::S, 0x06, false}},
    {"S_8", {Block::S, 0x08, false}},
    {"X", {Block::S_8, 0x08, false}},
    {"X_4", {Block::X, 0x04, false}},
    {"P", {Block::R, R_ENTRIES, false}},
    {"P_2", {Block::P, 0x02, false}},
    {"Q", {Block::P, 0x04, false}},
    {"Q_3", {Block::Q, 0x03, false}},
    {"Q_38", {Block::Q, 0x38, false}},
    {"T", {Block::P, 0x06, false}},
    {"T_4", {Block::T, 0x04, false}},
    {"T_4_2", {Block::T_4, 0x02, false}},
    {"T_4_0B", {Block::T_4, 0x0B, false}},
    {"T_0A", {Block::T, 0x0A, false}},
    {"U", {Block::T, 0x08, false}},
    {"U_3", {Block::U, 0x03, false}},
    {"U_5", {Block::U, 0x05, true}},
    {"W", {Block::P, 0x08, false}},
    {"W_3E", {Block::W, 0x3E, false}},
    {"W_3E_1A", {Block::W_3E, 0x1A, false}},
    {"W_40", {Block::W, 0x40, true}},
    {"W_42", {Block::W, 0x42, true}},
};

constexpr unsigned ENTRY_VECTOR_SIZE = 2;

// The enum value is the index and is not checked. A row left out would shift the later ones and
// leave the last with a null name.
const TreeRow &row(Block block) { return TREE[static_cast<int>(block)]; }

}  // namespace

const TreeLink &tree_link(Block block) { return row(block).link; }
const char *block_name(Block block) { return row(block).name; }
// Relies on P being the first entry block in the enum: a per-entry block added before it would be
// reported without its number.
bool is_entry_block(Block block) { return block >= Block::P && block < Block::COUNT; }

std::string reported_name(Block block, unsigned entry)
{
    std::string name = block_name(block);
    if (is_entry_block(block)) name += "#" + std::to_string(entry);
    return name;
}

unsigned entry_vector_offset(unsigned entry) { return R_ENTRIES + ENTRY_VECTOR_SIZE * entry; }

unsigned default_block_address(const MemoryCopies &copies, Block block)
{
    // HDR is its own parent in the table, so the recursion has to end here.
    if (block == Block::HDR) return HDR_ADDRESS;
    const TreeLink &link = tree_link(block);
    // For X_4 this reads the vectors of R, S, S_8, X and X_4, in that order.
    return get_def_vector(copies, default_block_address(copies, link.parent) + link.offset);
}

unsigned default_block_extent(const MemoryCopies &copies, Block block)
{
    const unsigned address = default_block_address(copies, block);
    if (tree_link(block).large) return get_def_vector(copies, address) + LARGE_BLOCK_OVERHEAD;
    return get_def_byte(copies, address) + SMALL_BLOCK_OVERHEAD;
}
