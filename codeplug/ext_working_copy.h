// The copy that a conversion changes, orig_ext_ee (in place) or new_ext_ee
// (rebuilt), reached through the accessors of that copy so that the same
// steps (header stamp, layout extension, finish) serve both.
#ifndef CODEPLUG_EXT_WORKING_COPY_H
#define CODEPLUG_EXT_WORKING_COPY_H

#include "codeplug/block_access.h"
#include "codeplug/ext_conversion.h"

// Reads a byte of a copy by radio address (outside the copy: 0xFF).
using ByteReader = unsigned char (*)(unsigned int address);

struct WorkingCopy {
    ConvertedCopy name;
    ByteReader get_byte;
    void (*put_byte)(unsigned int address, unsigned char value);
    unsigned int (*get_vector)(unsigned int address);
    void (*put_vector)(unsigned int address, unsigned int value);
    void (*small_state)(s_blk_state_t *state);
    void (*large_state)(l_blk_state_t *state);
    void (*update_small_checksum)(unsigned int address);
};

extern const WorkingCopy ORIG_WORKING_COPY;
extern const WorkingCopy NEW_WORKING_COPY;

// Copies n bytes read from one copy to address to of the working copy.
void copy_bytes(const WorkingCopy &work, unsigned to, ByteReader from_copy, unsigned from, unsigned n);

// The whole extent of the block at address of a copy: length byte + 2 for a
// small block, length word + 4 for a large one.
unsigned block_extent(ByteReader copy, unsigned address, bool large);

// Sets bits of a byte of the working copy: byte = byte OR bits.
void set_bits(const WorkingCopy &work, unsigned address, unsigned char bits);

#endif
