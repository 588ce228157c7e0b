/*
 * Walks the vector tree from the root block's fixed addresses and lists the blocks it reaches, in
 * test order. A parent's address is read before its children's, since each child vector lies at an
 * offset inside its parent. The named list is built first and the plain address list is taken from
 * it, so the two cannot differ in order or content.
 */
#include "codeplug/internal_ee_layout.h"

#include "codeplug/block_access.h"

std::vector<InternalEeBlock> internal_ee_checked_blocks_named(const MemoryCopies &copies)
{
    const unsigned m = get_int_vector(copies, M_VECTOR);
    const unsigned o = get_int_vector(copies, m + M_O_VECTOR);
    const unsigned d = get_int_vector(copies, o + O_D_VECTOR);
    const unsigned g = get_int_vector(copies, o + O_G_VECTOR);
    const unsigned e = get_int_vector(copies, E_VECTOR);
    const unsigned f = get_int_vector(copies, F_VECTOR);
    const unsigned entries = get_int_byte(copies, d + D_ENTRY_COUNT);
    const unsigned m_8 = get_int_vector(copies, m + M_8_VECTOR);

    std::vector<InternalEeBlock> blocks;
    const auto add = [&blocks](std::string name, unsigned address) {
        blocks.push_back({std::move(name), static_cast<uint16_t>(address)});
    };
    add("M", m);
    add("O", o);
    add("O_2", get_int_vector(copies, o + O_2_VECTOR));
    add("D", d);
    // Counts down without using a wrapped unsigned index: a count of 3 gives H(2), H(1), H(0), and
    // a count of 0 adds none.
    for (unsigned i = entries; i-- > 0;) add("H(" + std::to_string(i) + ")", get_int_vector(copies, d_entry_vector(d, i)));
    add("G", g);
    add("G_2", get_int_vector(copies, g + G_2_VECTOR));
    add("G_4", get_int_vector(copies, g + G_4_VECTOR));
    add("G_6", get_int_vector(copies, g + G_6_VECTOR));
    add("G_8", get_int_vector(copies, g + G_8_VECTOR));
    add("M_4", get_int_vector(copies, m + M_4_VECTOR));
    add("M_6", get_int_vector(copies, m + M_6_VECTOR));
    if (m_8 != 0) add("M_8", m_8);
    add("E", e);
    add("E_2", get_int_vector(copies, e + E_2_VECTOR));
    add("F", f);
    add("F_2", get_int_vector(copies, f + F_2_VECTOR));
    return blocks;
}

std::vector<uint16_t> internal_ee_checked_blocks(const MemoryCopies &copies)
{
    std::vector<uint16_t> addresses;
    for (const InternalEeBlock &block : internal_ee_checked_blocks_named(copies)) addresses.push_back(block.address);
    return addresses;
}
