// Believable external codeplugs (8192 bytes, radio addresses 0x200-0x21FF)
// for the simulated radio and for tests: a tree of checksummed blocks, each
// placed right after the one before it from 0x200 on, linked by big-endian
// vectors, with the used length in the header and erased bytes (0xFF) after
// the last block. Built from the layout alone; nothing here is product code.
//
// Layouts (blocks in address order; entry blocks once per entry, named "P#0"):
//   0x36        HDR C1 C2 C3 R S S_4 S_6 S_8 X X_4, per entry P P_2 Q Q_3
//               Q_38 T T_4 T_4_2 [T_4_0B] [T_0A] U U_3 U_5 W W_3E [W_3E_1A]
//               [W_40] [W_42]
//   0x32-0x35   as 0x36 without X, X_4, Q_3, Q_38, T_4, T_4_2, T_4_0B: Q+3..Q+6,
//               Q+0x38, T+4 and S_8+8 hold plain bytes
//   below 0x32  the earliest layout: HDR C1 C2 C3 R S_6, per entry P P_2 Q T
//               [T_0A] U_3 W [W_3E_1A] [W_40] [W_42], where R+2 names S_6, T+8
//               names U_3 and W+0x3E names the block with id 0x85 (each named
//               here for the block it becomes); W_42 entries are 14 bytes
//               unless w_42_wide
// [ ] marks an optional block; its vector is 0 when it is left out.
//
// Every block has the id and length of the layout's table (so an old
// codeplug passes the tests against the default) and a checksum that is right,
// except the blocks named by spoiled or wrong_length.
#ifndef SIM_CODEPLUG_BUILDER_H
#define SIM_CODEPLUG_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned CODEPLUG_BASE = 0x200;       // radio address of byte 0
constexpr unsigned CODEPLUG_SIZE = 8192;
constexpr unsigned CODEPLUG_MAX_ENTRIES = 4;    // room in R for entry vectors

struct CodeplugProfile {
    uint8_t version = 0x36;
    unsigned entries = 1;          // N, 0 to CODEPLUG_MAX_ENTRIES
    bool t_0a = true;              // optional blocks present
    bool t_4_0b = true;            // layout 0x36 only
    bool w_3e_1a = true;
    bool w_40 = true;
    bool w_42 = true;
    bool w_42_wide = true;         // 28-byte W_42 entries, bit 2 of W+0x1F set
    uint8_t w_42_id = 0x87;        // or 0x8C
    unsigned w_42_count = 2;       // entries in W_42 (byte W_42+3)
    uint8_t t3[CODEPLUG_MAX_ENTRIES] = {0x30, 0x47, 0x02, 0x0B};  // byte T+3 per entry
    uint8_t seed = 1;              // varies the personalisation bytes
    unsigned gap_after_r = 0;      // erased bytes left between R and the next block
    std::string identity = "1234567890MT2000-00001";  // 22 bytes at 0x204
    std::string spoiled;           // the block whose checksum is wrong ("S_6", "Q#1")
    std::string wrong_length;      // the block one content byte longer than the table's
};

struct BuiltBlock {
    std::string name;
    unsigned address;
    unsigned extent;  // length byte + 2, or length word + 4
    bool large;
};

struct BuiltCodeplug {
    std::vector<uint8_t> bytes;       // CODEPLUG_SIZE bytes, index 0 = address 0x200
    std::vector<BuiltBlock> blocks;   // in address order
    unsigned end = CODEPLUG_BASE;     // first address after the last block

    const BuiltBlock *find(const std::string &name) const;  // nullptr when absent
    unsigned address(const std::string &name) const;        // 0 when absent
    uint8_t byte(unsigned address) const;                   // 0xFF outside
    unsigned vector(unsigned address) const;                // big-endian
    // bytes of the radio addresses from..to-1
    std::vector<uint8_t> range(unsigned from, unsigned to) const;
};

BuiltCodeplug build_codeplug(const CodeplugProfile &profile);

// The default codeplug of the packed image file: layout 0x36, one entry, every
// optional block, its own personalisation bytes (seed 0); it ends well before
// 0xC7F, the end of the image's address range.
CodeplugProfile default_codeplug_profile();
BuiltCodeplug build_default_codeplug();

// The ids and content lengths of the layout's table, for a block name without
// an entry suffix ("Q", "W_42"); W_42's length depends on the profile.
uint8_t codeplug_block_id(const std::string &name);
unsigned codeplug_block_length(const std::string &name);

// Checksums for a test that changes bytes of a built codeplug (bytes as in
// BuiltCodeplug, addresses radio addresses).
void seal_small_block(std::vector<uint8_t> &bytes, unsigned address);
void seal_large_block(std::vector<uint8_t> &bytes, unsigned address);

#endif
