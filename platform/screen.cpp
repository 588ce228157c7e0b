// The 80 x 25 screen model. Every public call that changes the screen tells the
// attached renderer cell by cell as it goes and flushes it once at its end, so a
// terminal shows each screen operation whole, never half a line.
#include "platform/screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr unsigned char BLANK = ' ';
// One formatted write never needs more than the whole screen.
constexpr int FORMAT_BUFFER_SIZE = SCREEN_COLUMNS * SCREEN_ROWS + 1;

bool on_screen(int column, int row)
{
    return column >= 1 && column <= SCREEN_COLUMNS && row >= 1 && row <= SCREEN_ROWS;
}

int clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}
}  // namespace

Screen::Screen()
{
    std::memset(cells_, BLANK, sizeof cells_);
}

void Screen::flush_renderer()
{
    if (renderer_) renderer_->flush();
}

void Screen::clear()
{
    std::memset(cells_, BLANK, sizeof cells_);
    column_ = 1;
    row_ = 1;
    past_end_ = false;
    if (renderer_) renderer_->clear();
    flush_renderer();
}

void Screen::gotoxy(int column, int row)
{
    column_ = clamp(column, 1, SCREEN_COLUMNS);
    row_ = clamp(row, 1, SCREEN_ROWS);
    past_end_ = false;
}

void Screen::write_cell(unsigned char c)
{
    if (past_end_) return;
    cells_[row_ - 1][column_ - 1] = c;
    if (renderer_) renderer_->put(column_, row_, c);
    if (column_ < SCREEN_COLUMNS) {
        ++column_;
    } else if (row_ < SCREEN_ROWS) {
        column_ = 1;
        ++row_;
    } else {
        past_end_ = true;  // the screen does not scroll
    }
}

void Screen::putch(unsigned char c)
{
    write_cell(c);
    flush_renderer();
}

void Screen::cputs(const char *text)
{
    for (const char *p = text; *p != '\0'; ++p)
        write_cell(static_cast<unsigned char>(*p));
    flush_renderer();
}

int Screen::cprintf(const char *format, ...)
{
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (formatted <= 0) return 0;
    // Every formatted byte is written, a NUL from "%c" included, so that a
    // field of fixed width keeps its width on the screen.
    const int length = formatted < FORMAT_BUFFER_SIZE ? formatted : FORMAT_BUFFER_SIZE - 1;
    for (int i = 0; i < length; ++i)
        write_cell(static_cast<unsigned char>(buffer[i]));
    flush_renderer();
    return length;
}

void Screen::delete_line()
{
    for (int row = row_; row < SCREEN_ROWS; ++row)
        std::memcpy(cells_[row - 1], cells_[row], SCREEN_COLUMNS);
    std::memset(cells_[SCREEN_ROWS - 1], BLANK, SCREEN_COLUMNS);
    if (renderer_) renderer_->redraw_rows(*this, row_);
    flush_renderer();
}

void Screen::set_cursor(CursorShape shape)
{
    shape_ = shape;
    if (renderer_) renderer_->set_cursor(shape);
    flush_renderer();
}

unsigned char Screen::cell(int column, int row) const
{
    return on_screen(column, row) ? cells_[row - 1][column - 1] : BLANK;
}

std::string Screen::row_text(int row) const
{
    if (row < 1 || row > SCREEN_ROWS) return std::string();
    return std::string(reinterpret_cast<const char *>(cells_[row - 1]), SCREEN_COLUMNS);
}

std::string Screen::text_at(int column, int row, int length) const
{
    std::string text;
    for (int c = column; c < column + length; ++c)
        if (on_screen(c, row)) text.push_back(static_cast<char>(cells_[row - 1][c - 1]));
    return text;
}
