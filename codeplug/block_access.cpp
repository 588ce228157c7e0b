#include "codeplug/block_access.h"

#include "codeplug/eeprom_writer.h"
#include "codeplug/memory_copies.h"

namespace {

// One copy and the radio addresses it holds. Every accessor goes through
// these few functions, so the bounds rule lives here alone.
struct Copy {
    const unsigned char *bytes;
    unsigned int base;  // radio address of bytes[0]
    unsigned int size;

    bool holds(unsigned int address, unsigned int n) const
    {
        return address >= base && address - base <= size && n <= size - (address - base);
    }
    unsigned char get(unsigned int address) const
    {
        return holds(address, 1) ? bytes[address - base] : ERASED_BYTE;
    }
    unsigned int vector(unsigned int address) const
    {
        return (static_cast<unsigned int>(get(address)) << 8) | get(address + 1);
    }
};

// A copy that the accessor may change.
struct WritableCopy : Copy {
    WritableCopy(unsigned char *writable, unsigned int first, unsigned int length)
        : Copy{writable, first, length}, data(writable) {}
    unsigned char *data;

    void put(unsigned int address, unsigned char value) const
    {
        if (holds(address, 1)) data[address - base] = value;
    }
    void put_vector(unsigned int address, unsigned int value) const
    {
        put(address, static_cast<unsigned char>(value >> 8));
        put(address + 1, static_cast<unsigned char>(value));
    }
};

Copy int_copy(const MemoryCopies &copies) { return {copies.internal_ee, 0, INTERNAL_EE_SIZE}; }
Copy orig_copy(const MemoryCopies &copies) { return {copies.orig_ext_ee, EXT_EE_BASE, EXT_EE_SIZE}; }
Copy def_copy(const MemoryCopies &copies) { return {copies.def_ext_ee, EXT_EE_BASE, EXT_EE_SIZE}; }
Copy new_copy(const MemoryCopies &copies) { return {copies.new_ext_ee, EXT_EE_BASE, EXT_EE_SIZE}; }
WritableCopy int_copy(MemoryCopies &copies) { return {copies.internal_ee, 0, INTERNAL_EE_SIZE}; }
WritableCopy orig_copy(MemoryCopies &copies) { return {copies.orig_ext_ee, EXT_EE_BASE, EXT_EE_SIZE}; }
WritableCopy new_copy(MemoryCopies &copies) { return {copies.new_ext_ee, EXT_EE_BASE, EXT_EE_SIZE}; }

// The bounds alone, the same for all three external copies.
const Copy EXT_BOUNDS{nullptr, EXT_EE_BASE, EXT_EE_SIZE};
const Copy INT_BOUNDS{nullptr, 0, INTERNAL_EE_SIZE};

// The states are computed from the full address a: a block whose checksum lies
// past 0xFFFF is outside every copy, although the record's 16-bit checksum
// address wraps round to a small one.
void small_state(const Copy &copy, unsigned int a, s_blk_state_t *state)
{
    state->length = copy.get(a);
    state->block_id = copy.get(a + 1);
    state->checksum_address = static_cast<uint16_t>(a + state->length + 1);
    uint8_t sum = 0;
    for (unsigned int i = 0; i <= state->length; ++i) sum = static_cast<uint8_t>(sum + copy.get(a + i));
    state->checksum = static_cast<uint8_t>(sum - SMALL_CHECKSUM_BIAS);
    // The whole block, checksum included, must lie inside the copy.
    state->checksum_ok = copy.holds(a, state->length + SMALL_BLOCK_OVERHEAD) &&
                         copy.get(a + state->length + 1) == state->checksum;
}

void large_state(const Copy &copy, unsigned int a, l_blk_state_t *state)
{
    const unsigned int length = copy.vector(a);
    if (length >= LARGE_BLOCK_ABSENT) {
        state->length = 0;
        state->block_id = 0;
        state->checksum_address = static_cast<uint16_t>(a + 2);
        state->checksum = 0;
        state->checksum_ok = 0;
        return;
    }
    state->length = static_cast<uint16_t>(length);
    state->block_id = copy.get(a + 2);
    state->checksum_address = static_cast<uint16_t>(a + length + 2);
    uint16_t sum = 0;
    for (unsigned int i = 0; i < length + 2; ++i) sum = static_cast<uint16_t>(sum + copy.get(a + i));
    state->checksum = static_cast<uint16_t>(sum - LARGE_CHECKSUM_BIAS);
    state->checksum_ok = copy.holds(a, length + LARGE_BLOCK_OVERHEAD) &&
                         copy.vector(a + length + 2) == state->checksum;
}

// Puts the computed checksum of the small block at address into the copy when
// the stored one is wrong, and tells where. A block that does not lie wholly
// inside the copy has no checksum there to put.
bool put_small_checksum(const WritableCopy &copy, unsigned int address, unsigned int &at)
{
    s_blk_state_t state{};
    state.address = static_cast<uint16_t>(address);
    small_state(copy, address, &state);
    if (state.checksum_ok || !copy.holds(address, state.length + SMALL_BLOCK_OVERHEAD)) return false;
    at = address + state.length + 1;
    copy.put(at, state.checksum);
    return true;
}

// Sends the n bytes of internal_ee from address to the radio, as far as they
// lie inside the copy (the rest were dropped), so the radio keeps what the copy
// holds.
int write_through(const MemoryCopies &copies, unsigned int address, unsigned int n)
{
    if (!INT_BOUNDS.holds(address, 1) || n == 0) return 0;
    const unsigned int inside = INTERNAL_EE_SIZE - address;
    if (copies.writer == nullptr) return 0;
    return copies.writer(address, n < inside ? n : inside, &copies.internal_ee[address]);
}

}  // namespace

void get_int_small_block_state(const MemoryCopies &copies, s_blk_state_t *state) { small_state(int_copy(copies), state->address, state); }
void get_orig_small_block_state(const MemoryCopies &copies, s_blk_state_t *state) { small_state(orig_copy(copies), state->address, state); }
void get_new_small_block_state(const MemoryCopies &copies, s_blk_state_t *state) { small_state(new_copy(copies), state->address, state); }
void get_orig_large_block_state(const MemoryCopies &copies, l_blk_state_t *state) { large_state(orig_copy(copies), state->address, state); }
void get_new_large_block_state(const MemoryCopies &copies, l_blk_state_t *state) { large_state(new_copy(copies), state->address, state); }

unsigned int get_int_vector(const MemoryCopies &copies, unsigned int address) { return int_copy(copies).vector(address); }
unsigned int get_orig_vector(const MemoryCopies &copies, unsigned int address) { return orig_copy(copies).vector(address); }
unsigned int get_def_vector(const MemoryCopies &copies, unsigned int address) { return def_copy(copies).vector(address); }
unsigned int get_new_vector(const MemoryCopies &copies, unsigned int address) { return new_copy(copies).vector(address); }
void put_orig_vector(MemoryCopies &copies, unsigned int address, unsigned int value) { orig_copy(copies).put_vector(address, value); }
void put_new_vector(MemoryCopies &copies, unsigned int address, unsigned int value) { new_copy(copies).put_vector(address, value); }

int put_int_vector(MemoryCopies &copies, unsigned int address, unsigned int value)
{
    int_copy(copies).put_vector(address, value);
    return write_through(copies, address, 2);
}

int update_int_small_checksum(MemoryCopies &copies, unsigned int address)
{
    unsigned int at = 0;
    return put_small_checksum(int_copy(copies), address, at) ? write_through(copies, at, 1) : 0;
}

// In memory a right checksum stored again changes nothing, so "always" and
// "when wrong" are the same.
void update_orig_small_checksum(MemoryCopies &copies, unsigned int address)
{
    unsigned int at = 0;
    put_small_checksum(orig_copy(copies), address, at);
}

void update_new_small_checksum(MemoryCopies &copies, unsigned int address)
{
    unsigned int at = 0;
    put_small_checksum(new_copy(copies), address, at);
}

void update_new_large_checksum(MemoryCopies &copies, unsigned int address)
{
    l_blk_state_t state{};
    state.address = static_cast<uint16_t>(address);
    large_state(new_copy(copies), address, &state);
    // Absent, or not wholly inside the copy: no checksum word to store.
    if (!new_copy(copies).holds(address, large_block_extent(state))) return;
    if (state.length == 0 && state.block_id == 0) return;
    new_copy(copies).put_vector(address + state.length + 2, state.checksum);
}

int update_int_ee_byte(MemoryCopies &copies, unsigned int address, unsigned char value, unsigned char mask)
{
    const unsigned char old = int_copy(copies).get(address);
    if ((old & mask) == (value & mask)) return 0;
    int_copy(copies).put(address, static_cast<unsigned char>((old & ~mask) | (value & mask)));
    return write_through(copies, address, 1);
}

int update_int_ee_byte_if_x(MemoryCopies &copies, unsigned int address, unsigned char expected, unsigned char value, unsigned char mask)
{
    const unsigned char old = int_copy(copies).get(address);
    if ((old & mask) != (expected & mask)) return 0;
    int_copy(copies).put(address, static_cast<unsigned char>((old & ~mask) | (value & mask)));
    return write_through(copies, address, 1);
}

int put_int_bytes(MemoryCopies &copies, unsigned int address, unsigned int n, const unsigned char *data)
{
    for (unsigned int i = 0; i < n; ++i) int_copy(copies).put(address + i, data[i]);
    return write_through(copies, address, n);
}

unsigned char get_int_byte(const MemoryCopies &copies, unsigned int address) { return int_copy(copies).get(address); }
unsigned char get_orig_byte(const MemoryCopies &copies, unsigned int address) { return orig_copy(copies).get(address); }
unsigned char get_def_byte(const MemoryCopies &copies, unsigned int address) { return def_copy(copies).get(address); }
unsigned char get_new_byte(const MemoryCopies &copies, unsigned int address) { return new_copy(copies).get(address); }
void put_orig_byte(MemoryCopies &copies, unsigned int address, unsigned char value) { orig_copy(copies).put(address, value); }
void put_new_byte(MemoryCopies &copies, unsigned int address, unsigned char value) { new_copy(copies).put(address, value); }

bool int_holds(unsigned int address, unsigned int n) { return INT_BOUNDS.holds(address, n); }
bool ext_holds(unsigned int address, unsigned int n) { return EXT_BOUNDS.holds(address, n); }

unsigned int small_block_extent(const s_blk_state_t &state) { return state.length + SMALL_BLOCK_OVERHEAD; }

unsigned int large_block_extent(const l_blk_state_t &state)
{
    return (state.length == 0 && state.block_id == 0) ? 0 : state.length + LARGE_BLOCK_OVERHEAD;
}
