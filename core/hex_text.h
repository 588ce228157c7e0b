// Hexadecimal text as the command strings and S-record files carry it.
#ifndef CORE_HEX_TEXT_H
#define CORE_HEX_TEXT_H

// The byte written by two hexadecimal characters, either case; other characters
// are not refused and give some byte.
unsigned char ASCII_to_Binary(char high, char low);

// A numeric field of a command string: width characters from position, read in
// base 16 the way strtol reads them (leading blanks and a sign allowed, either
// case, reading stops at the first character that is not a digit; no digits
// read as 0). A field cut short by the end of the string reads what is there.
constexpr int HEX_FIELD_MAX_WIDTH = 8;
long read_hex_field(const char *command, int position, int width);

#endif
