// Blocks, vectors and checksums of the radio memory copies.
//
// Both EEPROMs hold trees of checksummed blocks linked by vectors (big-endian
// 16-bit radio addresses; 0 names no block where a block is optional).
//   small block at a: length L, id, L - 1 content bytes, checksum at a + L + 1
//                     = (sum of the L + 1 bytes a .. a + L) - 0x55, 8 bits
//   large block at a: length word L, id at a + 2, checksum word at a + L + 2
//                     = (sum of the L + 2 bytes a .. a + L + 1) - 0x5555, 16 bits;
//                     a length word of 0x8000 or more marks an absent block
// Accessor names carry their copy: int (internal_ee), orig, def, new; each
// takes the radio's copies it works on.
//
// Bounds, the one rule for every copy: an address outside the copy reads as
// erased memory (a byte 0xFF, a vector 0xFFFF) and a write there is dropped.
// So a block any byte of which (checksum included) lies outside its copy is
// never valid and has no checksum to update, and a vector that leads outside
// names such a block. Addresses are taken whole: a block whose checksum would
// lie past 0xFFFF does not wrap round to the start of a copy.
//
// The int accessors write through: they change internal_ee first and then send
// the changed bytes to the radio through the copies' EEPROM writer (one byte
// for a byte or checksum, two for a vector; of a range that runs past the end,
// the part inside), each returning the writer's result.
// After a failed write internal_ee already holds the new value.
#ifndef CODEPLUG_BLOCK_ACCESS_H
#define CODEPLUG_BLOCK_ACCESS_H

#include <cstdint>

#include "codeplug/memory_copies.h"

struct s_blk_state_t {
    uint16_t address;           // set by the caller
    uint8_t length;
    uint8_t block_id;
    uint16_t checksum_address;  // address + length + 1
    uint8_t checksum;           // computed from the contents
    int8_t checksum_ok;         // 1 when the stored checksum equals the computed one
};

struct l_blk_state_t {
    uint16_t address;           // set by the caller
    uint16_t length;            // 0 for an absent block
    uint8_t block_id;           // 0 for an absent block
    uint16_t checksum_address;  // address + length + 2
    uint16_t checksum;
    int8_t checksum_ok;         // 0 for an absent block
};

constexpr unsigned SMALL_BLOCK_OVERHEAD = 2;  // length byte and checksum
constexpr unsigned LARGE_BLOCK_OVERHEAD = 4;  // length word and checksum word
constexpr uint16_t LARGE_BLOCK_ABSENT = 0x8000;
constexpr uint8_t SMALL_CHECKSUM_BIAS = 0x55;
constexpr uint16_t LARGE_CHECKSUM_BIAS = 0x5555;
constexpr uint8_t ERASED_BYTE = 0xFF;

// Block states.
void get_int_small_block_state(const MemoryCopies &copies, s_blk_state_t *state);
void get_orig_small_block_state(const MemoryCopies &copies, s_blk_state_t *state);
void get_new_small_block_state(const MemoryCopies &copies, s_blk_state_t *state);
void get_orig_large_block_state(const MemoryCopies &copies, l_blk_state_t *state);
void get_new_large_block_state(const MemoryCopies &copies, l_blk_state_t *state);

// Vectors.
unsigned int get_int_vector(const MemoryCopies &copies, unsigned int address);
unsigned int get_orig_vector(const MemoryCopies &copies, unsigned int address);
unsigned int get_def_vector(const MemoryCopies &copies, unsigned int address);
unsigned int get_new_vector(const MemoryCopies &copies, unsigned int address);
void put_orig_vector(MemoryCopies &copies, unsigned int address, unsigned int value);
void put_new_vector(MemoryCopies &copies, unsigned int address, unsigned int value);
int put_int_vector(MemoryCopies &copies, unsigned int address, unsigned int value);

// Checksums.
int update_int_small_checksum(MemoryCopies &copies, unsigned int address);  // writes only when wrong
void update_orig_small_checksum(MemoryCopies &copies, unsigned int address);
void update_new_small_checksum(MemoryCopies &copies, unsigned int address);
void update_new_large_checksum(MemoryCopies &copies, unsigned int address);

// Bytes of the internal EEPROM, written through.
int update_int_ee_byte(MemoryCopies &copies, unsigned int address, unsigned char value, unsigned char mask);
int update_int_ee_byte_if_x(MemoryCopies &copies, unsigned int address, unsigned char expected, unsigned char value, unsigned char mask);
// n bytes stored in internal_ee at address and written to the radio in one write.
int put_int_bytes(MemoryCopies &copies, unsigned int address, unsigned int n, const unsigned char *data);

// Plain bytes of the copies, under the bounds rule.
unsigned char get_int_byte(const MemoryCopies &copies, unsigned int address);
unsigned char get_orig_byte(const MemoryCopies &copies, unsigned int address);
unsigned char get_def_byte(const MemoryCopies &copies, unsigned int address);
unsigned char get_new_byte(const MemoryCopies &copies, unsigned int address);
void put_orig_byte(MemoryCopies &copies, unsigned int address, unsigned char value);
void put_new_byte(MemoryCopies &copies, unsigned int address, unsigned char value);

// true when the n bytes from address lie inside the copy.
bool int_holds(unsigned int address, unsigned int n);
bool ext_holds(unsigned int address, unsigned int n);  // any external copy

// The extent of a block: small L + 2, large L + 4 (an absent large block 0).
unsigned int small_block_extent(const s_blk_state_t &state);
unsigned int large_block_extent(const l_blk_state_t &state);

#endif
