// Draws the screen model on a VT100/ANSI terminal (xterm, tmux, the Linux
// console). In a UTF-8 locale the code-page-437 cells 0xB1 and 0xDB are drawn as
// U+2591 and U+2588; outside UTF-8 as '-' and '#'. Every other cell above 0x7E
// is drawn as its ASCII stand-in (platform/cp437_cells.h), control bytes as
// blanks: whatever the locale, nothing but ASCII and those two goes out.
//
// The sequences used: ESC[2J ESC[H to clear, ESC[row;colH to place a cell (left
// out when the cell follows the one before), ESC[?25l / ESC[?25h to hide and show
// the cursor. Output is buffered and written by flush(), which the screen model
// calls at the end of each operation; a large redraw is written as it goes.
//
// Window size: once follow_window has given it the screen model, the renderer
// looks at the window after every change of its size (SIGWINCH, see
// platform/terminal_window.h) and draws the whole screen afresh from the model.
// A window smaller than 80 x 25 gets a message that says so instead (wrapped on
// words to the window's width), and nothing else until it is large enough
// again: the model goes on changing meanwhile.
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

    // Redraws from model whenever the window changes size (model outlives the
    // renderer, or is detached with nullptr first).
    void follow_window(const Screen *model);
    // The message shown in a window too small for the screen, as one line;
    // esc_leaves adds that ESC leaves (where the program waits for it).
    static std::string too_small_line(int columns, int rows, bool esc_leaves = false);
    // The same message as it is drawn in that window: its lines broken on words
    // to the window's width, each placed at column 1 of its row from the top
    // (the screen is cleared first by the caller); lines below the window's last
    // row are left out.
    static std::string too_small_text(int columns, int rows, bool esc_leaves = false);

private:
    void append_cell(unsigned char cell);
    void move_to(int column, int row);
    void redraw_for_window();
    void write_pending();
    int fd_;
    bool utf8_;
    const Screen *model_ = nullptr;
    unsigned long drawn_for_change_ = 0;  // window_change_count() of the last redraw
    bool too_small_ = false;              // the window shows the too-small message
    std::string pending_;
    int next_column_ = 0;  // where the terminal's cursor is after the last cell; 0 unknown
    int next_row_ = 0;
};

// true when the user's locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8. Leaves the
// program's own locale as it was.
bool locale_is_utf8();

#endif
