// The copy that a conversion changes, orig_ext_ee (in place) or new_ext_ee
// (rebuilt), reached through the accessors of that copy so that the same
// steps (header stamp, layout extension, finish) serve both.
#ifndef CODEPLUG_EXT_WORKING_COPY_H
#define CODEPLUG_EXT_WORKING_COPY_H

#include "codeplug/block_access.h"
#include "codeplug/ext_conversion.h"
#include "codeplug/memory_copies.h"

// Reads the bytes of one external copy by radio address (outside the copy:
// 0xFF).
class ByteReader {
public:
    using Getter = unsigned char (*)(const MemoryCopies &copies, unsigned int address);
    ByteReader(const MemoryCopies &radio_copies, Getter getter) : copies_(radio_copies), get_(getter) {}
    unsigned char operator()(unsigned int address) const { return get_(copies_, address); }

private:
    const MemoryCopies &copies_;
    Getter get_;
};

inline ByteReader orig_bytes(const MemoryCopies &copies) { return {copies, get_orig_byte}; }
inline ByteReader def_bytes(const MemoryCopies &copies) { return {copies, get_def_byte}; }

class WorkingCopy {
public:
    WorkingCopy(MemoryCopies &radio_copies, ConvertedCopy copy) : copies(radio_copies), name(copy) {}

    MemoryCopies &copies;  // the radio's copies; the working one is named by name
    ConvertedCopy name;

    ByteReader bytes() const;
    unsigned char get_byte(unsigned int address) const;
    void put_byte(unsigned int address, unsigned char value) const;
    unsigned int get_vector(unsigned int address) const;
    void put_vector(unsigned int address, unsigned int value) const;
    void small_state(s_blk_state_t *state) const;
    void large_state(l_blk_state_t *state) const;
    void update_small_checksum(unsigned int address) const;
};

// Copies n bytes read from one copy to address to of the working copy.
void copy_bytes(const WorkingCopy &work, unsigned to, const ByteReader &from_copy, unsigned from, unsigned n);

// The whole extent of the block at address of a copy: length byte + 2 for a
// small block, length word + 4 for a large one.
unsigned block_extent(const ByteReader &copy, unsigned address, bool large);

// Sets bits of a byte of the working copy: byte = byte OR bits.
void set_bits(const WorkingCopy &work, unsigned address, unsigned char bits);

#endif
