// Where things lie in the radio's internal EEPROM (512 bytes). The root block
// (IRB) at address 0 holds the radio's identity and the vectors of the block
// tree; every other block is found through a vector.
//
//   IRB -> M (0x03E) -> O (M+2) -> O_2, D (O+4) -> H(i), G (O+6) -> G_2 .. G_8
//              M_4, M_6, M_8 (M+8, optional: 0 = none)
//       -> E (0x048) -> E_2
//       -> F (0x040) -> F_2
// A name X_nn is the block named by the vector at X + 0xnn. D is a list: byte
// D+2 counts its entries, the vector of entry i lies at D+3+2i.
#ifndef CODEPLUG_INTERNAL_EE_LAYOUT_H
#define CODEPLUG_INTERNAL_EE_LAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "codeplug/memory_copies.h"
#include "core/radio_identity.h"  // the IRB's identity fields

// The root block's fields beyond the identity.
constexpr unsigned IRB_LAYOUT_VERSION = 0x02D;     // the new software expects NEW_LAYOUT_VERSION
constexpr unsigned FIRST_FREE_VECTOR = 0x02E;      // a new block goes there
constexpr unsigned IRB_LAYOUT_MARK = 0x037;        // the new software expects 6
constexpr unsigned M_VECTOR = 0x03E;
constexpr unsigned F_VECTOR = 0x040;
constexpr unsigned E_VECTOR = 0x048;

// Vector offsets inside the blocks.
constexpr unsigned M_O_VECTOR = 0x02;
constexpr unsigned M_4_VECTOR = 0x04;
constexpr unsigned M_6_VECTOR = 0x06;
constexpr unsigned M_8_VECTOR = 0x08;
constexpr unsigned O_2_VECTOR = 0x02;
constexpr unsigned O_D_VECTOR = 0x04;
constexpr unsigned O_G_VECTOR = 0x06;
constexpr unsigned D_ENTRY_COUNT = 0x02;
constexpr unsigned D_FIRST_ENTRY_VECTOR = 0x03;  // entry i at D+3+2i
constexpr unsigned G_2_VECTOR = 0x02;
constexpr unsigned G_4_VECTOR = 0x04;
constexpr unsigned G_6_VECTOR = 0x06;
constexpr unsigned G_8_VECTOR = 0x08;
constexpr unsigned E_2_VECTOR = 0x02;
constexpr unsigned F_2_VECTOR = 0x02;

// The vector of list entry i of the block D.
inline unsigned d_entry_vector(unsigned d, unsigned i) { return d + D_FIRST_ENTRY_VECTOR + 2 * i; }

// The addresses of the blocks whose checksums tell whether the internal EEPROM
// is sound, in the order they are tested: M, O, O_2, D, H(n-1) .. H(0), G,
// G_2, G_4, G_6, G_8, M_4, M_6, M_8 (only when its vector is not 0), E, E_2,
// F, F_2. The IRB is not among them: an upgrade under way keeps its checksum
// spoiled. Vectors are read from internal_ee under the bounds rule, so a
// vector that leads outside gives an address whose block is never valid.
std::vector<uint16_t> internal_ee_checked_blocks(const MemoryCopies &copies);

// The same blocks with their names ("M", "O_2", "H(3)", ...), for telling the
// technician which block failed.
struct InternalEeBlock {
    std::string name;
    uint16_t address;
};
std::vector<InternalEeBlock> internal_ee_checked_blocks_named(const MemoryCopies &copies);

#endif
