// The screen model: cursor movement, wrapping, line deletion, formatted output
// and what an attached renderer is told. Also the scripted keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

// Turns each callback into a line of text in the order received, so a single vector comparison
// checks the calls, their arguments, their order and where the flushes fall.
class RecordingRenderer : public ScreenRenderer {
public:
    void clear() override { events.push_back("clear"); }
    void put(int column, int row, unsigned char cell) override
    {
        events.push_back("put " + std::to_string(column) + "," + std::to_string(row) + " " +
                         std::string(1, static_cast<char>(cell)));
    }
    void redraw_rows(const Screen &screen, int from_row) override
    {
        // Reads the first cell of from_row back from the screen during the callback. The recorded
        // letter therefore shows whether the model had already moved its rows when it told the
        // renderer.
        events.push_back("redraw " + std::to_string(from_row) + " " + screen.text_at(1, from_row, 1));
    }
    void set_cursor(CursorShape shape) override
    {
        events.push_back(shape == CursorShape::Hidden ? "cursor hidden" : "cursor underline");
    }
    void flush() override { events.push_back("flush"); }
    std::vector<std::string> events;
};

TEST(ScreenModel, StartsBlankWithTheCursorHome)
{
    Screen screen;
    // Rows and columns count from 1, so the loop includes SCREEN_ROWS itself.
    for (int row = 1; row <= SCREEN_ROWS; ++row) EXPECT_EQ(screen.row_text(row), std::string(SCREEN_COLUMNS, ' '));
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_shape(), CursorShape::Underline);
}

TEST(ScreenModel, GotoxyClampsToTheScreen)
{
    // Each coordinate is clamped on its own: -7,12 becomes 1,12 with the row untouched, and 40,300
    // becomes 40,25.
    struct Case { int column, row, want_column, want_row; };
    const Case cases[] = {
        {1, 1, 1, 1}, {80, 25, 80, 25}, {0, 0, 1, 1}, {-7, 12, 1, 12}, {81, 26, 80, 25}, {40, 300, 40, 25},
    };
    for (const Case &c : cases) {
        // A new screen for each case keeps a cursor position left by the previous case from
        // passing as the result.
        Screen screen;
        screen.gotoxy(c.column, c.row);
        EXPECT_EQ(screen.cursor_column(), c.want_column) << c.column << "," << c.row;
        EXPECT_EQ(screen.cursor_row(), c.want_row) << c.column << "," << c.row;
    }
}

TEST(ScreenModel, TextRunsOnToTheNextRowAndStopsAtTheLastCell)
{
    Screen screen;
    screen.gotoxy(79, 3);
    // The a and b take columns 79 and 80 of row 3, c goes on to column 1 of row 4, and the cursor
    // rests after it at column 2.
    screen.cputs("abc");
    EXPECT_EQ(screen.text_at(79, 3, 2), "ab");
    EXPECT_EQ(screen.cell(1, 4), 'c');
    EXPECT_EQ(screen.cursor_column(), 2);
    EXPECT_EQ(screen.cursor_row(), 4);

    screen.gotoxy(79, 25);
    // Only two cells are left, so x and y fill columns 79 and 80 and z is dropped.
    screen.cputs("xyz");
    EXPECT_EQ(screen.text_at(79, 25, 2), "xy");
    EXPECT_EQ(screen.cell(1, 1), ' ') << "nothing wraps to the top";
    // The model has to remember that it is past the end. A cursor merely held at 80,25 would let
    // this character replace the y.
    screen.putch('!');
    EXPECT_EQ(screen.cell(80, 25), 'y') << "the last cell is not overwritten";

    screen.gotoxy(1, 25);  // moving the cursor makes the screen writable again
    screen.putch('q');
    EXPECT_EQ(screen.cell(1, 25), 'q');
}

TEST(ScreenModel, ClearBlanksEveryCellAndHomesTheCursor)
{
    Screen screen;
    screen.gotoxy(80, 25);
    screen.putch('z');
    screen.putch('z');  // dropped: past the end
    // Clearing must also end the past-the-end state left by the dropped z, or the a written below
    // would be lost too.
    screen.clear();
    EXPECT_EQ(screen.cell(80, 25), ' ');
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.cursor_row(), 1);
    screen.putch('a');
    EXPECT_EQ(screen.cell(1, 1), 'a');
}

TEST(ScreenModel, DeleteLineMovesTheRowsBelowUp)
{
    Screen screen;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        screen.gotoxy(1, row);
        // Each row carries its own number, so after the deletion the text tells which row it came
        // from.
        screen.cprintf("row %d", row);
    }
    screen.gotoxy(10, 16);
    // The cursor's row picks the line: row 16 goes, rows 17 to 25 each move up one, and row 25 is
    // left blank. The cursor keeps its column, 10, although the deletion affects the whole row.
    screen.delete_line();
    EXPECT_EQ(screen.text_at(1, 15, 6), "row 15");
    EXPECT_EQ(screen.text_at(1, 16, 6), "row 17");
    EXPECT_EQ(screen.text_at(1, 24, 6), "row 25");
    EXPECT_EQ(screen.row_text(25), std::string(SCREEN_COLUMNS, ' '));
    EXPECT_EQ(screen.cursor_column(), 10);
    EXPECT_EQ(screen.cursor_row(), 16);

    screen.gotoxy(1, 25);
    screen.cputs("last");
    // On the last row nothing lies below to move up, so the row is simply blanked.
    screen.delete_line();
    EXPECT_EQ(screen.row_text(25), std::string(SCREEN_COLUMNS, ' '));
}

TEST(ScreenModel, CprintfFormatsAndWritesEveryByte)
{
    Screen screen;
    screen.gotoxy(5, 2);
    // The result is the number of characters written: 13 for the fixed part and 2 for -3.
    EXPECT_EQ(screen.cprintf("Error Code : %d", -3), 15);
    EXPECT_EQ(screen.text_at(5, 2, 15), "Error Code : -3");

    // A NUL from "%c" takes its cell like any other character.
    screen.gotoxy(1, 3);
    // The length has to come from the formatting, not from a search for the terminator, which
    // would find an empty string here.
    EXPECT_EQ(screen.cprintf("%c", 0), 1);
    EXPECT_EQ(screen.cursor_column(), 2);

    // Longer than the whole screen: bounded, and it stops at the last cell
    // instead of going round to the top.
    const std::string long_text(3000, 'x');
    // From row 2 there are 24 rows of 80, or 1920 cells, for 3000 characters. Starting below row 1
    // leaves that row blank as proof that nothing went round to the top.
    screen.gotoxy(1, 2);
    screen.cprintf("%s", long_text.c_str());
    EXPECT_EQ(screen.row_text(1), std::string(SCREEN_COLUMNS, ' '));
    EXPECT_EQ(screen.row_text(25), std::string(SCREEN_COLUMNS, 'x'));
}

TEST(ScreenModel, TextAtReturnsOnlyCellsOnTheScreen)
{
    Screen screen;
    screen.gotoxy(1, 1);
    screen.cputs("abc");
    // The range covers columns 0 to 2. Column 0 does not exist and is left out rather than padded,
    // so the result has two characters instead of three.
    EXPECT_EQ(screen.text_at(0, 1, 3), "ab");
    EXPECT_EQ(screen.text_at(79, 1, 5), "  ");
    // A single cell off the screen reads as a blank, whereas a whole row off the screen gives an
    // empty string.
    EXPECT_EQ(screen.cell(0, 1), ' ');
    EXPECT_EQ(screen.cell(1, 26), ' ');
    EXPECT_EQ(screen.row_text(26), "");
}

TEST(ScreenModel, TellsTheRendererEveryChangeAndFlushesOncePerCall)
{
    Screen screen;
    RecordingRenderer renderer;
    screen.gotoxy(3, 2);
    screen.putch('x');  // before attaching: the renderer hears nothing of it
    // Attaching repaints nothing: the first event expected below is the a, not the x already on
    // the screen.
    screen.attach(&renderer);

    // Moving the cursor sends no event, so the expected list has no entry for any gotoxy.
    screen.gotoxy(5, 2);
    screen.cputs("ab");
    screen.putch('c');
    screen.cprintf("%d", 4);
    screen.gotoxy(1, 3);
    screen.cputs("Z");
    screen.gotoxy(9, 2);
    // The cursor is on row 2, so the redraw starts there, and the Z written on row 3 has already
    // moved up into it.
    screen.delete_line();
    screen.set_cursor(CursorShape::Hidden);
    screen.clear();
    const std::vector<std::string> want = {
        "put 5,2 a", "put 6,2 b", "flush",
        "put 7,2 c", "flush",
        "put 8,2 4", "flush",
        "put 1,3 Z", "flush",
        "redraw 2 Z", "flush",
        "cursor hidden", "flush",
        "clear", "flush",
    };
    EXPECT_EQ(renderer.events, want);
}

TEST(ScriptedKeyboard, GivesTheKeysInOrderThenEsc)
{
    ScriptedKeyboard keyboard;
    keyboard.push('a');
    // An extended key takes two reads, the marker and then its code, and both count.
    keyboard.push(KEY_EXTENDED);
    keyboard.push(0x48);
    EXPECT_TRUE(keyboard.key_pending());
    EXPECT_EQ(keyboard.read_key(), 'a');
    EXPECT_EQ(keyboard.read_key(), KEY_EXTENDED);
    EXPECT_EQ(keyboard.read_key(), 0x48);
    EXPECT_FALSE(keyboard.key_pending());
    // Once the script runs out, each further read gives ESC, so code waiting for a key cannot
    // hang. These reads are counted as well: three keys and two ESCs make five.
    EXPECT_EQ(keyboard.read_key(), KEY_ESC);
    EXPECT_EQ(keyboard.read_key(), KEY_ESC);
    EXPECT_EQ(keyboard.reads(), 5);
}

}  // namespace
