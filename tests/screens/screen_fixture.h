// The screens drawn on a screen model, with an operator at the keyboard and a
// speaker that records the tones; and the expected screen built from a layout.
#ifndef TESTS_SCREENS_SCREEN_FIXTURE_H
#define TESTS_SCREENS_SCREEN_FIXTURE_H

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "screens/displays.h"

// A keyboard with a buffer, as the PC's is. The buffer holds keys struck before
// the program asks; each time the program blocks on an empty buffer the operator
// strikes the next burst of keys (one key, or an extended key's two codes, or a
// key and another typed ahead). With nothing left to strike the operator presses
// ESC.
class OperatorKeyboard : public Keyboard {
public:
    bool key_pending() override { return !buffer.empty(); }
    int read_key() override
    {
        ++reads;
        if (buffer.empty()) {
            if (strikes.empty()) return KEY_ESC;
            buffer.insert(buffer.end(), strikes.front().begin(), strikes.front().end());
            strikes.pop_front();
        }
        const int key = buffer.front();
        buffer.pop_front();
        return key;
    }

    std::deque<int> buffer;
    std::deque<std::vector<int>> strikes;
    int reads = 0;
};

// A text of a layout: column and row 1-based.
struct Placed {
    int column;
    int row;
    std::string text;
};

inline std::string cells(int count, unsigned char cell) { return std::string(count, static_cast<char>(cell)); }

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_display_state();
        displays_attach(&screen, &keyboard, &speaker);
    }
    void TearDown() override { displays_attach(nullptr, nullptr, nullptr); }

    // Every row of the screen against the layout: the texts at their places and
    // blanks everywhere else. Rows listed in skip_rows are not compared.
    void expect_screen(const std::vector<Placed> &layout, const std::vector<int> &skip_rows = {})
    {
        std::vector<std::string> rows(SCREEN_ROWS, std::string(SCREEN_COLUMNS, ' '));
        for (const Placed &p : layout) {
            ASSERT_LE(p.column - 1 + p.text.size(), static_cast<size_t>(SCREEN_COLUMNS)) << p.text;
            rows[p.row - 1].replace(p.column - 1, p.text.size(), p.text);
        }
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            bool skipped = false;
            for (int s : skip_rows) skipped = skipped || s == row;
            if (skipped) continue;
            EXPECT_EQ(screen.row_text(row), rows[row - 1]) << "row " << row;
        }
    }

    Screen screen;
    OperatorKeyboard keyboard;
    RecordingSpeaker speaker;
};

inline std::vector<Placed> banner(int first_row, const std::string &rule)
{
    return {{30, first_row, "VARDELIN QX40 SERIES"},
            {28, first_row + 2, "MPT RADIO UPGRADE UTILITY"},
            {36, first_row + 4, rule}};
}

inline std::vector<Placed> operator+(std::vector<Placed> a, const std::vector<Placed> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

#endif
