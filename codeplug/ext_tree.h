// The block tree of the external codeplug in the layout with version 0x36:
// each block's name, the block whose vector names it, the vector's offset in
// that block, and whether it is a large block. An entry block (P and all below
// it) exists once per entry; P(i) is named by the vector at R + 6 + 2i.
//
// The default codeplug (def_ext_ee) is trusted: its blocks are reached by
// following its vectors without checks, and it serves as a template with one
// entry, the counterpart of every entry of an old codeplug.
#ifndef CODEPLUG_EXT_TREE_H
#define CODEPLUG_EXT_TREE_H

#include <string>

#include "codeplug/memory_copies.h"

enum class Block {
    HDR, C1, C2, C3, R, S, S_4, S_6, S_8, X, X_4,
    P, P_2, Q, Q_3, Q_38, T, T_4, T_4_2, T_4_0B, T_0A, U, U_3, U_5,
    W, W_3E, W_3E_1A, W_40, W_42,
    COUNT
};

constexpr int BLOCK_COUNT = static_cast<int>(Block::COUNT);

struct TreeLink {
    Block parent;     // the block that holds the vector (HDR for HDR itself)
    unsigned offset;  // of the vector in the parent (for P: of the first entry's)
    bool large;
};

const TreeLink &tree_link(Block block);
const char *block_name(Block block);
bool is_entry_block(Block block);

// The name as the conversion reports it: "S_8", and "T_4_2#1" for entry 1.
std::string reported_name(Block block, unsigned entry);

// The offset of P(entry)'s vector in R.
unsigned entry_vector_offset(unsigned entry);

// The address of the block in the default codeplug (entries: its first entry).
unsigned default_block_address(const MemoryCopies &copies, Block block);

// The whole extent of the default's block: length byte + 2, or length word + 4.
unsigned default_block_extent(const MemoryCopies &copies, Block block);

#endif
