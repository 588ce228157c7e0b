// A field of a service log as it may reach a terminal. A damaged log may hold
// any byte (an escape sequence's ESC, a carriage return, a byte of another
// code page): printable ASCII stays as it is, every other byte is written as
// \xHH and the backslash itself as \\, so that nothing the log holds can move
// the cursor or recolour the screen.
#ifndef SERVICELOG_LOG_FIELD_TEXT_H
#define SERVICELOG_LOG_FIELD_TEXT_H

#include <string>
#include <string_view>

std::string visible(std::string_view field);

#endif
