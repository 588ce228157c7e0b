// The screen model's cells are code-page-437 bytes, as the PC's text screen
// held them. A terminal that is not set to code page 437 draws the upper half
// (0x80-0xFF) wrongly or not at all; these are the characters it is drawn with
// instead.
#ifndef PLATFORM_CP437_CELLS_H
#define PLATFORM_CP437_CELLS_H

// A printable ASCII character that reads like the cell: the letter without its
// accent, '-', '|' and '+' for the line-drawing cells, '-' for the shades (the
// empty progress cell), '#' for the blocks (the filled one). Printable ASCII
// stands for itself; control bytes and DEL are blanks.
char cp437_ascii(unsigned char cell);

#endif
