#include "codeplug/ext_working_copy.h"

const WorkingCopy ORIG_WORKING_COPY = {
    ConvertedCopy::orig_ext_ee,   get_orig_byte,               put_orig_byte,
    get_orig_vector,              put_orig_vector,             get_orig_small_block_state,
    get_orig_large_block_state,   update_orig_small_checksum,
};

const WorkingCopy NEW_WORKING_COPY = {
    ConvertedCopy::new_ext_ee,    get_new_byte,                put_new_byte,
    get_new_vector,               put_new_vector,              get_new_small_block_state,
    get_new_large_block_state,    update_new_small_checksum,
};

void copy_bytes(const WorkingCopy &work, unsigned to, ByteReader from_copy, unsigned from, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) work.put_byte(to + i, from_copy(from + i));
}

unsigned block_extent(ByteReader copy, unsigned address, bool large)
{
    if (!large) return copy(address) + SMALL_BLOCK_OVERHEAD;
    const unsigned length = (static_cast<unsigned>(copy(address)) << 8) | copy(address + 1);
    return length + LARGE_BLOCK_OVERHEAD;
}

void set_bits(const WorkingCopy &work, unsigned address, unsigned char bits)
{
    work.put_byte(address, static_cast<unsigned char>(work.get_byte(address) | bits));
}
