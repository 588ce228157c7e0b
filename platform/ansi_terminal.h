// Draws the screen model on a VT100/ANSI terminal (xterm, tmux, the Linux
// console). In a UTF-8 locale the code-page-437 cells 0xB1 and 0xDB are drawn as
// U+2591 and U+2588; other cells above 0x7E are drawn as '?'.
#ifndef PLATFORM_ANSI_TERMINAL_H
#define PLATFORM_ANSI_TERMINAL_H

#include "platform/screen.h"

class AnsiTerminalRenderer : public ScreenRenderer {
public:
    // fd: the terminal to draw on (normally 1). utf8: draw the shade and block
    // cells as UTF-8; locale_is_utf8() tells the usual choice.
    AnsiTerminalRenderer(int fd, bool utf8);
    ~AnsiTerminalRenderer() override;  // shows the cursor again

    void clear() override;
    void put(int column, int row, unsigned char cell) override;
    void redraw_rows(const Screen &screen, int from_row) override;
    void set_cursor(CursorShape shape) override;
    void flush() override;

private:
    void append_cell(unsigned char cell);
    int fd_;
    bool utf8_;
    std::string pending_;
};

bool locale_is_utf8();

#endif
