// Screen model: the 80 x 25 text screen that every operator screen writes to.
//
// The model holds the cells (code-page-437 bytes), the cursor and the cursor
// shape. Tests read the model; on a terminal a ScreenRenderer attached to it
// draws every change as it is made. Positions are 1-based, column first, as the
// screens' layouts give them. Writing never fails; text that runs past column 80
// goes on at column 1 of the next row, and nothing is written below row 25: once
// the last cell (column 80, row 25) has been written, further characters are
// dropped until the cursor is moved. Positions off the screen given to gotoxy are
// clamped to it. cell() off the screen reads as a blank; row_text and text_at
// return only the cells that lie on the screen.
#ifndef PLATFORM_SCREEN_H
#define PLATFORM_SCREEN_H

#include <string>

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr unsigned char CELL_LIGHT_SHADE = 0xB1;  // empty progress cell
constexpr unsigned char CELL_FULL_BLOCK = 0xDB;   // filled progress cell

enum class CursorShape { Underline, Hidden };

class ScreenRenderer {
public:
    virtual ~ScreenRenderer() = default;
    virtual void clear() = 0;
    virtual void put(int column, int row, unsigned char cell) = 0;
    // Redraws rows from..SCREEN_ROWS from the model after a line deletion.
    virtual void redraw_rows(const class Screen &screen, int from_row) = 0;
    virtual void set_cursor(CursorShape shape) = 0;
    virtual void flush() = 0;
};

class Screen {
public:
    Screen();

    void attach(ScreenRenderer *renderer) { renderer_ = renderer; }

    void clear();                        // blanks every cell, cursor to 1,1
    void gotoxy(int column, int row);
    void putch(unsigned char c);         // at the cursor, which moves on
    void cputs(const char *text);
    int cprintf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void delete_line();                  // the cursor's row; rows below move up
    void set_cursor(CursorShape shape);

    unsigned char cell(int column, int row) const;
    std::string row_text(int row) const; // the row's 80 cells as bytes
    // The text at column..column+length-1 of row.
    std::string text_at(int column, int row, int length) const;
    int cursor_column() const { return column_; }
    int cursor_row() const { return row_; }
    CursorShape cursor_shape() const { return shape_; }

private:
    void write_cell(unsigned char c);  // putch without the renderer's flush
    void flush_renderer();

    unsigned char cells_[SCREEN_ROWS][SCREEN_COLUMNS];
    int column_ = 1;
    int row_ = 1;
    CursorShape shape_ = CursorShape::Underline;
    bool past_end_ = false;            // the last cell has been written
    ScreenRenderer *renderer_ = nullptr;
};

#endif
