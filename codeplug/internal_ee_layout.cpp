#include "codeplug/internal_ee_layout.h"

#include "codeplug/block_access.h"

std::vector<uint16_t> internal_ee_checked_blocks(const MemoryCopies &copies)
{
    const unsigned m = get_int_vector(copies, M_VECTOR);
    const unsigned o = get_int_vector(copies, m + M_O_VECTOR);
    const unsigned d = get_int_vector(copies, o + O_D_VECTOR);
    const unsigned g = get_int_vector(copies, o + O_G_VECTOR);
    const unsigned e = get_int_vector(copies, E_VECTOR);
    const unsigned f = get_int_vector(copies, F_VECTOR);
    const unsigned entries = get_int_byte(copies, d + D_ENTRY_COUNT);
    const unsigned m_8 = get_int_vector(copies, m + M_8_VECTOR);

    std::vector<uint16_t> blocks;
    const auto add = [&blocks](unsigned address) { blocks.push_back(static_cast<uint16_t>(address)); };
    add(m);
    add(o);
    add(get_int_vector(copies, o + O_2_VECTOR));
    add(d);
    for (unsigned i = entries; i-- > 0;) add(get_int_vector(copies, d_entry_vector(d, i)));
    add(g);
    add(get_int_vector(copies, g + G_2_VECTOR));
    add(get_int_vector(copies, g + G_4_VECTOR));
    add(get_int_vector(copies, g + G_6_VECTOR));
    add(get_int_vector(copies, g + G_8_VECTOR));
    add(get_int_vector(copies, m + M_4_VECTOR));
    add(get_int_vector(copies, m + M_6_VECTOR));
    if (m_8 != 0) add(m_8);
    add(e);
    add(get_int_vector(copies, e + E_2_VECTOR));
    add(f);
    add(get_int_vector(copies, f + F_2_VECTOR));
    return blocks;
}
