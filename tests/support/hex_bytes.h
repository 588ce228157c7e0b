// Byte strings as the tests write them: a frame sealed with its checksum, and
// bytes as the upper-case hex digits of a command string or a DATA line.
#ifndef TESTS_SUPPORT_HEX_BYTES_H
#define TESTS_SUPPORT_HEX_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The frame with its checksum appended: the 8-bit sum of all its bytes is 0xFF.
inline Bytes sealed(Bytes frame)
{
    uint8_t sum = 0;
    for (uint8_t b : frame) sum = static_cast<uint8_t>(sum + b);
    frame.push_back(static_cast<uint8_t>(0xFF - sum));
    return frame;
}

inline std::string hex_of(const Bytes &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}

#endif
