// Draws the screen model on a VT100/ANSI terminal (xterm, tmux, the Linux
// console). In a UTF-8 locale the code-page-437 cells 0xB1 and 0xDB are drawn as
// U+2591 and U+2588; other cells above 0x7E are drawn as '?'. Outside UTF-8 such
// cells go out as their code-page-437 bytes. Control bytes are drawn as blanks.
//
// The sequences used: ESC[2J ESC[H to clear, ESC[row;colH to place a cell (left
// out when the cell follows the one before), ESC[?25l / ESC[?25h to hide and show
// the cursor. Output is buffered and written by flush(), which the screen model
// calls at the end of each operation; a large redraw is written as it goes.
#ifndef PLATFORM_ANSI_TERMINAL_H
#define PLATFORM_ANSI_TERMINAL_H

#include <string>

#include "platform/screen.h"

class AnsiTerminalRenderer : public ScreenRenderer {
public:
    // fd: the terminal to draw on (normally 1). utf8: draw the shade and block
    // cells as UTF-8; locale_is_utf8() tells the usual choice. The first cell
    // drawn is always placed, since where the terminal's cursor stands is unknown.
    AnsiTerminalRenderer(int fd, bool utf8);
    ~AnsiTerminalRenderer() override;  // shows the cursor again

    void clear() override;
    void put(int column, int row, unsigned char cell) override;
    void redraw_rows(const Screen &screen, int from_row) override;
    void set_cursor(CursorShape shape) override;
    void flush() override;

private:
    void append_cell(unsigned char cell);
    void move_to(int column, int row);
    int fd_;
    bool utf8_;
    std::string pending_;
    int next_column_ = 0;  // where the terminal's cursor is after the last cell; 0 unknown
    int next_row_ = 0;
};

// true when the user's locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8. Leaves the
// program's own locale as it was.
bool locale_is_utf8();

#endif
