#include "core/hex_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

unsigned char ASCII_to_Binary(char high, char low)
{
    // '0'..'9' give 0..9 and 'A'..'F' give 10..15 once 7 is taken off; 'a'..'f'
    // give 42..47, which the 8-bit shift and the low mask bring back to 10..15.
    auto nibble = [](char c) {
        uint8_t v = static_cast<uint8_t>(c - '0');
        if (v > 9) v = static_cast<uint8_t>(v - 7);
        return v;
    };
    return static_cast<unsigned char>(static_cast<uint8_t>(nibble(high) << 4) | (nibble(low) & 0x0F));
}

long read_hex_field(const char *command, int position, int width)
{
    // Only the field's own characters: copy them (up to the terminator) so that
    // the conversion cannot run on into the next field.
    char field[HEX_FIELD_MAX_WIDTH + 1] = {};
    if (width > HEX_FIELD_MAX_WIDTH) width = HEX_FIELD_MAX_WIDTH;
    const size_t length = strnlen(command, static_cast<size_t>(position) + static_cast<size_t>(width));
    if (static_cast<size_t>(position) < length) {
        const size_t available = length - static_cast<size_t>(position);
        const size_t n = available < static_cast<size_t>(width) ? available : static_cast<size_t>(width);
        std::memcpy(field, command + position, n);
    }
    return std::strtol(field, nullptr, 16);
}
