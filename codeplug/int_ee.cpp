#include "codeplug/int_ee.h"

#include <cstddef>
#include <cstdint>

#include "codeplug/block_access.h"
#include "codeplug/internal_ee_layout.h"
#include "codeplug/layout_version.h"
#include "core/result_codes.h"

namespace {

// The block M_8 as the new software expects it: length 13, id 0x15, a valid
// checksum. Bytes 7 to 13 of a present M_8 must be 0 for some models.
constexpr unsigned M_8_SIZE = 15;
constexpr unsigned char M_8_TEMPLATE[M_8_SIZE] = {0x0D, 0x15, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xCE};
constexpr unsigned M_8_CLEARED_FIRST = 7;  // bytes 7 .. 13
constexpr unsigned M_8_CLEARED_LAST = 13;
constexpr unsigned M_8_H_CONDITION = 6;    // 0: the list entries of types 11, 12, 14 take new H+7 bits

bool is(const IntEeRules &rules, IntEeFamily family) { return rules.family == family; }

constexpr uint8_t ALL_BITS = 0xFF;
constexpr uint8_t NEW_LAYOUT_MARK = 6;

// One masked byte change of block M, for the models it applies to.
struct MRule {
    bool (*applies)(const IntEeRules &rules);
    unsigned offset;
    uint8_t mask;
    uint8_t value;
};
bool every_type(const IntEeRules &) { return true; }
bool types_11_12(const IntEeRules &rules) { return is(rules, IntEeFamily::types_11_12); }
bool types_11_12_14(const IntEeRules &rules)
{
    return is(rules, IntEeFamily::types_11_12) || is(rules, IntEeFamily::type_14);
}
bool type_14(const IntEeRules &rules) { return is(rules, IntEeFamily::type_14); }
bool types_37(const IntEeRules &rules) { return is(rules, IntEeFamily::types_37); }

// In this order; a byte named twice changes in two writes.
constexpr MRule M_RULES[] = {
    {types_11_12_14, 0x16, 0xE0, 0x80},
    {type_14, 0x0E, 0x3F, 0x15},
    {every_type, 0x17, 0x08, 0x08},
    {types_11_12, 0x1C, ALL_BITS, 0x8A},
    {type_14, 0x1C, ALL_BITS, 0xAA},
    {types_11_12, 0x1D, ALL_BITS, 0x00},
    {types_37, 0x10, 0x0F, 0x04},
    {types_37, 0x16, 0xE0, 0xC0},
    {types_37, 0x16, 0x1C, 0x18},
    {types_37, 0x17, 0xE0, 0x00},
    {types_37, 0x17, 0x03, 0x02},
    {types_37, 0x1C, ALL_BITS, 0x0A},
    {types_37, 0x1D, ALL_BITS, 0x23},
    {types_37, 0x1E, ALL_BITS, 0x28},
    {types_37, 0x22, ALL_BITS, 0xB3},
};

// Byte H+6 of the first seven list entries of types 11 and 12: from, to.
struct ByteFromTo {
    uint8_t from;
    uint8_t to;
};
constexpr ByteFromTo H_BYTE_6_CHANGES[] = {{0x23, 0x22}, {0x29, 0x26}, {0x2C, 0x2A}, {0x2E, 0x2C},
                                           {0x31, 0x2F}, {0x33, 0x32}, {0x36, 0x35}};
constexpr unsigned H_BYTE_6 = 6;
constexpr unsigned H_BYTE_7 = 7;
constexpr uint8_t H_BYTE_7_MASK = 0x3F;
constexpr uint8_t H_BYTE_7_11_12 = 0x3F;
constexpr uint8_t H_BYTE_7_14 = 0x38;

// Bytes of G_2, G_4 and G_6 of types 11 and 12: the vector in G, the byte, from, to.
struct GChange {
    unsigned vector;
    unsigned offset;
    uint8_t from;
    uint8_t to;
    bool last_of_block;  // the block's checksum follows
};
constexpr GChange G_CHANGES[] = {
    {G_2_VECTOR, 4, 0x48, 0x08, true},
    {G_4_VECTOR, 3, 0x4D, 0x8D, false},
    {G_4_VECTOR, 4, 0x4C, 0x08, true},
    {G_6_VECTOR, 4, 0x4C, 0x0C, true},
};

// Block E: bits of E+5 and E+6 by model, then E+0x0B and E+0x0C for every model.
struct EChange {
    unsigned offset;
    uint8_t mask;
    uint8_t value_11_12_14;
    uint8_t value_others;
};
constexpr EChange E_CHANGES[] = {
    {0x05, 0xC0, 0x40, 0xC0},
    {0x06, 0x06, 0x04, 0x06},
    {0x0B, ALL_BITS, 0x20, 0x20},
    {0x0C, ALL_BITS, 0x20, 0x20},
};

struct Vectors {
    unsigned m, o, d, g, e;
};

// The allocation of M_8 is needed, and b is where it goes: the first-free
// vector, or the block a cut allocation left half written.
bool m_8_needs_allocation(const MemoryCopies &copies, unsigned m, unsigned &b)
{
    const unsigned m_8 = get_int_vector(copies, m + M_8_VECTOR);
    b = get_int_vector(copies, FIRST_FREE_VECTOR);
    return m_8 == 0 || m_8 == b;
}

// A new M_8 must lie in free memory: past the IRB and inside the EEPROM.
bool m_8_fits(const MemoryCopies &copies, unsigned b)
{
    s_blk_state_t irb{};
    irb.address = IRB_ADDRESS;
    get_int_small_block_state(copies, &irb);
    return b >= IRB_ADDRESS + small_block_extent(irb) && int_holds(b, M_8_SIZE);
}

int write_m_8_template(MemoryCopies &copies, unsigned b) { return put_int_bytes(copies, b, M_8_SIZE, M_8_TEMPLATE); }

// The three writes of the allocation, in the order the radio must get them. A
// run that finds the vector at M+8 already naming the first-free address was
// cut after the first or the second: it writes the block and the first-free
// vector, the rest of the allocation.
int allocate_m_8(MemoryCopies &copies, unsigned m, unsigned b)
{
    int result = RESULT_OK;
    if (get_int_vector(copies, m + M_8_VECTOR) == 0) result = put_int_vector(copies, m + M_8_VECTOR, b);
    if (result == RESULT_OK) result = write_m_8_template(copies, b);
    if (result == RESULT_OK) result = put_int_vector(copies, FIRST_FREE_VECTOR, b + M_8_SIZE);
    return result;
}

bool m_8_dirty(const MemoryCopies &copies, unsigned b)
{
    for (unsigned k = M_8_CLEARED_FIRST; k <= M_8_CLEARED_LAST; ++k)
        if (get_int_byte(copies, b + k) != 0) return true;
    return false;
}

int convert_m_8(MemoryCopies &copies, const IntEeRules &rules, unsigned m)
{
    if (!rules.needs_m_8) return RESULT_OK;
    unsigned b = 0;
    if (m_8_needs_allocation(copies, m, b)) return allocate_m_8(copies, m, b);
    b = get_int_vector(copies, m + M_8_VECTOR);
    if (rules.clears_m_8 && m_8_dirty(copies, b)) return write_m_8_template(copies, b);
    return RESULT_OK;
}

int convert_m(MemoryCopies &copies, const IntEeRules &rules, unsigned m)
{
    for (const MRule &rule : M_RULES) {
        if (!rule.applies(rules)) continue;
        const int result = update_int_ee_byte(copies, m + rule.offset, rule.value, rule.mask);
        if (result != RESULT_OK) return result;
    }
    return update_int_small_checksum(copies, m);
}

int convert_list_entry(MemoryCopies &copies, const IntEeRules &rules, unsigned h, unsigned i, bool new_h7)
{
    int result = RESULT_OK;
    if (types_11_12(rules) && i < sizeof H_BYTE_6_CHANGES / sizeof H_BYTE_6_CHANGES[0])
        result = update_int_ee_byte_if_x(copies, h + H_BYTE_6, H_BYTE_6_CHANGES[i].from, H_BYTE_6_CHANGES[i].to, ALL_BITS);
    if (result == RESULT_OK && new_h7 && types_11_12_14(rules))
        result = update_int_ee_byte(copies, h + H_BYTE_7, type_14(rules) ? H_BYTE_7_14 : H_BYTE_7_11_12, H_BYTE_7_MASK);
    if (result == RESULT_OK) result = update_int_small_checksum(copies, h);
    return result;
}

// The list entries, from the last to the first.
int convert_list(MemoryCopies &copies, const IntEeRules &rules, const Vectors &v)
{
    const unsigned entries = get_int_byte(copies, v.d + D_ENTRY_COUNT);
    const unsigned m_8 = get_int_vector(copies, v.m + M_8_VECTOR);
    const bool new_h7 = get_int_byte(copies, m_8 + M_8_H_CONDITION) == 0;
    for (unsigned i = entries; i-- > 0;) {
        const int result = convert_list_entry(copies, rules, get_int_vector(copies, d_entry_vector(v.d, i)), i, new_h7);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

int convert_g(MemoryCopies &copies, const IntEeRules &rules, unsigned g)
{
    if (!types_11_12(rules)) return RESULT_OK;
    for (const GChange &change : G_CHANGES) {
        const unsigned block = get_int_vector(copies, g + change.vector);
        int result = update_int_ee_byte_if_x(copies, block + change.offset, change.from, change.to, ALL_BITS);
        if (result == RESULT_OK && change.last_of_block) result = update_int_small_checksum(copies, block);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

int convert_e(MemoryCopies &copies, const IntEeRules &rules, unsigned e)
{
    const bool types_11_to_14 = types_11_12_14(rules);
    for (const EChange &change : E_CHANGES) {
        const uint8_t value = types_11_to_14 ? change.value_11_12_14 : change.value_others;
        const int result = update_int_ee_byte(copies, e + change.offset, value, change.mask);
        if (result != RESULT_OK) return result;
    }
    return update_int_small_checksum(copies, e);
}

}  // namespace

int upgrade_internal_ee(MemoryCopies &copies, const IntEeRules &rules)
{
    Vectors v{};
    v.m = get_int_vector(copies, M_VECTOR);
    v.o = get_int_vector(copies, v.m + M_O_VECTOR);
    v.d = get_int_vector(copies, v.o + O_D_VECTOR);
    v.g = get_int_vector(copies, v.o + O_G_VECTOR);
    v.e = get_int_vector(copies, E_VECTOR);

    // Refused before anything is written: a new M_8 would overwrite the IRB or
    // run past the end of the EEPROM.
    unsigned b = 0;
    if (rules.needs_m_8 && m_8_needs_allocation(copies, v.m, b) && !m_8_fits(copies, b)) return RESULT_INTERNAL_EE_CHECKSUM;

    int result = update_int_ee_byte(copies, IRB_LAYOUT_VERSION, NEW_LAYOUT_VERSION, ALL_BITS);
    if (result == RESULT_OK) result = update_int_ee_byte(copies, IRB_LAYOUT_MARK, NEW_LAYOUT_MARK, ALL_BITS);
    if (result == RESULT_OK) result = convert_m_8(copies, rules, v.m);
    if (result == RESULT_OK) result = convert_m(copies, rules, v.m);
    if (result == RESULT_OK) result = convert_list(copies, rules, v);
    if (result == RESULT_OK) result = convert_g(copies, rules, v.g);
    if (result == RESULT_OK) result = convert_e(copies, rules, v.e);
    return result;
}
