// The block table of the built codeplugs, the checksums and the lookups on a
// built codeplug.
#include <cstring>

#include "sim/codeplug_builder.h"

namespace {

// One row of the table. L counts the id and the contents but neither the length field nor the
// checksum, so C1 with 0x20 takes 34 bytes in the image.
struct Shape {
    const char *name;
    uint8_t id;
    unsigned length;  // content length L (W_42: its length without entries)
};

// Ids 0x8A, 0x85 and 0x87 are those the radio software requires of T_0A,
// W_3E_1A and W_42; the others are this builder's own.
const Shape SHAPES[] = {
    {"HDR", 0x01, 0x50},    {"C1", 0x02, 0x20},     {"C2", 0x03, 0x18},   {"C3", 0x04, 0x10},
    {"R", 0x10, 0x0D},      {"S", 0x11, 0x10},      {"S_4", 0x12, 0x08},  {"S_6", 0x13, 0x0A},
    {"S_8", 0x14, 0x0C},    {"X", 0x15, 0x36},      {"X_4", 0x16, 0x0A},  {"P", 0x20, 0x0C},
    {"P_2", 0x21, 0x10},    {"Q", 0x22, 0x3C},      {"Q_3", 0x23, 0x08},  {"Q_38", 0x24, 0x0C},
    {"T", 0x25, 0x0E},      {"T_4", 0x26, 0x0E},    {"T_4_2", 0x27, 0x06}, {"T_4_0B", 0x28, 0x05},
    {"T_0A", 0x8A, 0x06},   {"U", 0x29, 0x08},      {"U_3", 0x2A, 0x0A},  {"U_5", 0x2B, 0x20},
    {"W", 0x2C, 0x46},      {"W_3E", 0x2D, 0x1E},   {"W_3E_1A", 0x85, 0x08}, {"W_40", 0x2E, 0x12},
    {"W_42", 0x87, 0x02},
};

// Looks for an exact name. One with an entry suffix, such as "Q#0", isn't found, and the id and
// length functions then return 0.
const Shape *shape(const std::string &name)
{
    for (const Shape &s : SHAPES) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

constexpr uint8_t SMALL_BIAS = 0x55;
constexpr uint16_t LARGE_BIAS = 0x5555;

}  // namespace

uint8_t codeplug_block_id(const std::string &name)
{
    const Shape *s = shape(name);
    return s ? s->id : 0;
}

unsigned codeplug_block_length(const std::string &name)
{
    const Shape *s = shape(name);
    return s ? s->length : 0;
}

// Adds the length byte, id and contents modulo 256 and stores the sum less the bias behind them.
// Bytes 02 10 20 add up to 0x32, and 0x32 - 0x55 gives 0xDD. The length byte must already be in
// place, since it says where the checksum goes; at() throws if the block leaves the image.
void seal_small_block(std::vector<uint8_t> &bytes, unsigned address)
{
    const unsigned at = address - CODEPLUG_BASE;
    const unsigned length = bytes.at(at);
    uint8_t sum = 0;
    for (unsigned i = 0; i <= length; ++i) sum = static_cast<uint8_t>(sum + bytes.at(at + i));
    bytes.at(at + length + 1) = static_cast<uint8_t>(sum - SMALL_BIAS);
}

// As for a small block, but with a 16-bit sum of single bytes that takes in both length bytes.
// Bytes 00 02 87 02 add up to 0x8B, less 0x5555 gives 0xAB36, stored high byte first.
void seal_large_block(std::vector<uint8_t> &bytes, unsigned address)
{
    const unsigned at = address - CODEPLUG_BASE;
    const unsigned length = (static_cast<unsigned>(bytes.at(at)) << 8) | bytes.at(at + 1);
    uint16_t sum = 0;
    for (unsigned i = 0; i < length + 2; ++i) sum = static_cast<uint16_t>(sum + bytes.at(at + i));
    sum = static_cast<uint16_t>(sum - LARGE_BIAS);
    bytes.at(at + length + 2) = static_cast<uint8_t>(sum >> 8);
    bytes.at(at + length + 3) = static_cast<uint8_t>(sum);
}

// The pointer goes into blocks and is valid only while that vector is unchanged.
const BuiltBlock *BuiltCodeplug::find(const std::string &name) const
{
    for (const BuiltBlock &b : blocks) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

unsigned BuiltCodeplug::address(const std::string &name) const
{
    const BuiltBlock *b = find(name);
    // 0 can't be mistaken for a block, as placing starts at 0x200.
    return b ? b->address : 0;
}

uint8_t BuiltCodeplug::byte(unsigned a) const
{
    // The lower bound comes first because the subtraction would wrap below 0x200.
    if (a < CODEPLUG_BASE || a - CODEPLUG_BASE >= bytes.size()) return 0xFF;
    return bytes[a - CODEPLUG_BASE];
}

// At 0x21FF the low byte lies outside the image and reads 0xFF.
unsigned BuiltCodeplug::vector(unsigned a) const
{
    return (static_cast<unsigned>(byte(a)) << 8) | byte(a + 1);
}

std::vector<uint8_t> BuiltCodeplug::range(unsigned from, unsigned to) const
{
    std::vector<uint8_t> out;
    // An empty or reversed range gives no bytes; addresses outside the image give 0xFF.
    for (unsigned a = from; a < to; ++a) out.push_back(byte(a));
    return out;
}
