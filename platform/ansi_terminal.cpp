// The screen model drawn on an ANSI/VT100 terminal. Output collects in a buffer
// and goes to the terminal on flush(), which the screen model calls at the end of
// every public operation, so each operation appears whole and at once.
//
// Cells: printable ASCII as it is; control bytes as blanks (they would move the
// terminal's cursor); the shade and block cells of the progress bars as U+2591
// and U+2588 in a UTF-8 locale. Every other cell above 0x7E, and the shade and
// block outside UTF-8, as its ASCII stand-in (platform/cp437_cells.h): a
// terminal in the C locale or a Latin-1 one would show a code-page-437 byte as
// nothing or as some other letter.
#include "platform/ansi_terminal.h"

#include "platform/cp437_cells.h"
#include "platform/terminal_window.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char CLEAR_AND_HOME[] = "\x1b[2J\x1b[H";
constexpr const char CURSOR_HIDE[] = "\x1b[?25l";
constexpr const char CURSOR_SHOW[] = "\x1b[?25h";
constexpr const char UTF8_LIGHT_SHADE[] = "\xe2\x96\x91";  // U+2591
constexpr const char UTF8_FULL_BLOCK[] = "\xe2\x96\x88";   // U+2588
constexpr std::size_t FLUSH_THRESHOLD = 8192;  // bytes; a whole screen is about 2 KB
constexpr int NOWHERE = 0;

bool names_utf8(const char *name)
{
    if (name == nullptr) return false;
    for (const char *p = name; *p != '\0'; ++p) {
        if ((p[0] == 'U' || p[0] == 'u') && (p[1] == 'T' || p[1] == 't') && (p[2] == 'F' || p[2] == 'f')) {
            const char *digits = p[3] == '-' ? p + 4 : p + 3;
            if (digits[0] == '8' && (digits[1] < '0' || digits[1] > '9')) return true;
        }
    }
    return false;
}

const char *locale_variable()
{
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

}  // namespace

bool locale_is_utf8()
{
    // Ask the C library with the user's locale, then put the program's locale
    // back: the rest of the program works on bytes in the "C" locale.
    const char *current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const bool utf8 = names_utf8(nl_langinfo(CODESET));
        std::setlocale(LC_CTYPE, saved.c_str());
        return utf8;
    }
    // The locale named is not installed; its name still tells the terminal's code.
    return names_utf8(locale_variable());
}

AnsiTerminalRenderer::AnsiTerminalRenderer(int fd, bool utf8) : fd_(fd), utf8_(utf8) {}

AnsiTerminalRenderer::~AnsiTerminalRenderer()
{
    if (too_small_) pending_ += CLEAR_AND_HOME;  // the too-small line goes with the program
    pending_ += CURSOR_SHOW;
    write_pending();  // the model may be gone already
}

void AnsiTerminalRenderer::clear()
{
    if (too_small_) return;
    pending_ += CLEAR_AND_HOME;
    next_column_ = 1;
    next_row_ = 1;
}

void AnsiTerminalRenderer::move_to(int column, int row)
{
    if (column == next_column_ && row == next_row_) return;
    char sequence[16];
    std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
    pending_ += sequence;
}

void AnsiTerminalRenderer::put(int column, int row, unsigned char cell)
{
    if (too_small_ || column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) return;
    move_to(column, row);
    append_cell(cell);
    // After the last column the terminal's wrap is pending; never rely on it.
    next_column_ = column < SCREEN_COLUMNS ? column + 1 : NOWHERE;
    next_row_ = column < SCREEN_COLUMNS ? row : NOWHERE;
    if (pending_.size() >= FLUSH_THRESHOLD) write_pending();
}

void AnsiTerminalRenderer::redraw_rows(const Screen &screen, int from_row)
{
    for (int row = from_row < 1 ? 1 : from_row; row <= SCREEN_ROWS; ++row)
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) put(column, row, screen.cell(column, row));
}

void AnsiTerminalRenderer::set_cursor(CursorShape shape)
{
    if (too_small_) return;  // the model's shape is drawn with the screen
    pending_ += shape == CursorShape::Hidden ? CURSOR_HIDE : CURSOR_SHOW;
}

void AnsiTerminalRenderer::follow_window(const Screen *model)
{
    model_ = model;
    drawn_for_change_ = window_change_count();
}

std::string AnsiTerminalRenderer::too_small_line(int columns, int rows, bool esc_leaves)
{
    char line[128];
    std::snprintf(line, sizeof line, "The window is %d x %d; the screen needs %d x %d: make the window larger%s",
                  columns, rows, SCREEN_COLUMNS, SCREEN_ROWS, esc_leaves ? ", or press ESC to leave." : ".");
    return line;
}

std::string AnsiTerminalRenderer::too_small_text(int columns, int rows, bool esc_leaves)
{
    // Each line placed on its own row: the terminal's own wrap would break
    // words, and where it leaves the cursor after the last column differs.
    std::string text;
    const std::vector<std::string> lines = wrap_on_words(too_small_line(columns, rows, esc_leaves), columns);
    for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < rows; ++i) {
        char place[16];
        std::snprintf(place, sizeof place, "\x1b[%zu;1H", i + 1);
        text += place + lines[i];
    }
    return text;
}

// The whole screen again after the window changed size, or the message when
// it is now too small for it.
void AnsiTerminalRenderer::redraw_for_window()
{
    drawn_for_change_ = window_change_count();
    pending_.clear();
    pending_ += CLEAR_AND_HOME;
    next_column_ = next_row_ = 1;
    WindowSize size;
    too_small_ = window_size(fd_, size) && (size.columns < SCREEN_COLUMNS || size.rows < SCREEN_ROWS);
    if (too_small_) {
        pending_ += too_small_text(size.columns, size.rows);
        next_column_ = next_row_ = NOWHERE;
        return;
    }
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const unsigned char cell = model_->cell(column, row);
            if (cell != ' ') put(column, row, cell);  // the clear left blanks
        }
    pending_ += model_->cursor_shape() == CursorShape::Hidden ? CURSOR_HIDE : CURSOR_SHOW;
}

void AnsiTerminalRenderer::append_cell(unsigned char cell)
{
    if (utf8_ && cell == CELL_LIGHT_SHADE)
        pending_ += UTF8_LIGHT_SHADE;
    else if (utf8_ && cell == CELL_FULL_BLOCK)
        pending_ += UTF8_FULL_BLOCK;
    else
        pending_ += cp437_ascii(cell);
}

// Writes everything pending. A terminal that is gone (the window closed) takes
// nothing more; what it could not take is dropped rather than kept growing.
void AnsiTerminalRenderer::flush()
{
    if (model_ != nullptr && window_change_count() != drawn_for_change_) redraw_for_window();
    write_pending();
}

void AnsiTerminalRenderer::write_pending()
{
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t r = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd p = {fd_, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) break;
        } else {
            break;
        }
    }
    pending_.clear();
}
