/*
 * Draws the two full-screen texts of an inspection on the shared screen: a notice while the radio
 * is read, then the findings, held until a key. Both clear it first, so neither depends on what
 * was shown before.
 */
#include "screens/look_screen.h"

#include "platform/screen.h"
#include "screens/display_context.h"
#include "screens/displays.h"

namespace {
constexpr int TITLE_ROW = 2;
constexpr int TEXT_COLUMN = 2;
constexpr int PROMPT_ROW = 24;
constexpr size_t TEXT_WIDTH = SCREEN_COLUMNS - 2;  // a column free at each side
}  // namespace

void display_inspecting_radio()
{
    display_screen().clear();
    write_at(29, 12, "INSPECTING THE RADIO");
    write_at(14, 14, "Reading it: nothing is written. Leave it connected.");
}

void display_inspection(const std::vector<std::string> &lines)
{
    Screen &screen = display_screen();
    screen.clear();
    const std::string title = INSPECTION_TITLE;
    // Columns count from 1: on 80 columns the title's 43 characters start at (80 - 43) / 2 + 1 =
    // 19.
    write_at(static_cast<int>((SCREEN_COLUMNS - title.size()) / 2) + 1, TITLE_ROW, title.c_str());
    int row = INSPECTION_FIRST_ROW;
    for (const std::string &line : lines) {
        if (row > INSPECTION_LAST_ROW) break;
        write_at(TEXT_COLUMN, row++, line.substr(0, TEXT_WIDTH).c_str());
    }
    write_at(TEXT_COLUMN, PROMPT_ROW, CONTINUE_PROMPT);  // the last text drawn
    success_tone();
    wait_for_key();
}
