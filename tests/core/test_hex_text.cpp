// The hexadecimal pairs of the command strings.
#include <gtest/gtest.h>

#include "core/hex_text.h"

namespace {

// Checks that ASCII_to_Binary joins two hexadecimal characters of either case into one byte, the
// high digit first, so 'a' and '5' give 0xA5.
TEST(AsciiToBinary, ReadsHexadecimalPairsOfEitherCase)
{
    struct Case { char high, low; unsigned char byte; };
    const Case cases[] = {
        {'a', '5', 0xA5}, {'0', 'F', 0x0F}, {'F', 'f', 0xFF}, {'9', '0', 0x90},
        {'c', 'D', 0xCD}, {'0', '0', 0x00}, {'7', 'e', 0x7E},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ASCII_to_Binary(c.high, c.low), c.byte) << c.high << c.low;
}

}  // namespace
