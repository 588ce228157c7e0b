/*
 * Directs the reads and writes of a conversion to one of two copies, chosen on each call by the
 * name that the WorkingCopy carries. The free functions build on this to move bytes between
 * copies, measure a block and set bits. They leave checksums alone, so whoever alters a block
 * renews its checksum once the bytes are final.
 */
#include "codeplug/ext_working_copy.h"

namespace {
// Any name other than orig_ext_ee leads to the accessors of new_ext_ee.
bool in_place(const WorkingCopy &work) { return work.name == ConvertedCopy::orig_ext_ee; }
}  // namespace

// The reader refers to the radio's copies, not to this object, so it also sees bytes written
// later.
ByteReader WorkingCopy::bytes() const { return {copies, in_place(*this) ? get_orig_byte : get_new_byte}; }

unsigned char WorkingCopy::get_byte(unsigned int address) const
{
    return in_place(*this) ? get_orig_byte(copies, address) : get_new_byte(copies, address);
}

void WorkingCopy::put_byte(unsigned int address, unsigned char value) const
{
    if (in_place(*this))
        put_orig_byte(copies, address, value);
    else
        put_new_byte(copies, address, value);
}

unsigned int WorkingCopy::get_vector(unsigned int address) const
{
    return in_place(*this) ? get_orig_vector(copies, address) : get_new_vector(copies, address);
}

void WorkingCopy::put_vector(unsigned int address, unsigned int value) const
{
    if (in_place(*this))
        put_orig_vector(copies, address, value);
    else
        put_new_vector(copies, address, value);
}

void WorkingCopy::small_state(s_blk_state_t *state) const
{
    if (in_place(*this))
        get_orig_small_block_state(copies, state);
    else
        get_new_small_block_state(copies, state);
}

void WorkingCopy::large_state(l_blk_state_t *state) const
{
    if (in_place(*this))
        get_orig_large_block_state(copies, state);
    else
        get_new_large_block_state(copies, state);
}

void WorkingCopy::update_small_checksum(unsigned int address) const
{
    if (in_place(*this))
        update_orig_small_checksum(copies, address);
    else
        update_new_small_checksum(copies, address);
}

void copy_bytes(const WorkingCopy &work, unsigned to, const ByteReader &from_copy, unsigned from, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) work.put_byte(to + i, from_copy(from + i));
}

unsigned block_extent(const ByteReader &copy, unsigned address, bool large)
{
    if (!large) return copy(address) + SMALL_BLOCK_OVERHEAD;
    // The high byte comes first: 0x01 0x20 is a length of 288, an extent of 292.
    const unsigned length = (static_cast<unsigned>(copy(address)) << 8) | copy(address + 1);
    return length + LARGE_BLOCK_OVERHEAD;
}

void set_bits(const WorkingCopy &work, unsigned address, unsigned char bits)
{
    // OR cannot clear a bit: 0x40 set in 0x03 gives 0x43. A field ends up equal to the given bits
    // only if it held no others.
    work.put_byte(address, static_cast<unsigned char>(work.get_byte(address) | bits));
}
