#include "platform/cp437_cells.h"

namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char LAST_PRINTABLE = 0x7E;
constexpr unsigned char FIRST_UPPER = 0x80;

// 0x80 to 0xFF, sixteen cells a line.
constexpr char UPPER_HALF[] =
    "CueaaaaceeeiiiAA"  // 0x80 accented letters
    "EaAooouuyOUcLYPf"  // 0x90 accented letters, currency
    "aiounNao?--?" "?!<>"  // 0xA0 accented letters, punctuation (split: no trigraph)
    "--#|++++++|+++++"  // 0xB0 shades, line drawing
    "++++-++++++++=++"  // 0xC0 line drawing
    "+++++++++++#####"  // 0xD0 line drawing, blocks
    "aBGpSsutFOOd8fen"  // 0xE0 Greek letters
    "=+><()/~o..vn2# "; // 0xF0 signs; 0xFF the no-break space

static_assert(sizeof UPPER_HALF == 128 + 1, "one stand-in for every cell of the upper half");

}  // namespace

char cp437_ascii(unsigned char cell)
{
    if (cell >= FIRST_UPPER) return UPPER_HALF[cell - FIRST_UPPER];
    if (cell >= FIRST_PRINTABLE && cell <= LAST_PRINTABLE) return static_cast<char>(cell);
    return ' ';
}
