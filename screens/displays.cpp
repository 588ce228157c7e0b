// The full screens of the utility: start-up with its progress bar, idle, the
// upgrading screen with its upgrade-state bar, failure, success and exit. Every
// full screen starts by clearing the whole screen. The cursor is hidden at
// start-up and shown again only at exit.
#include "screens/displays.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/screen.h"
#include "screens/display_context.h"

namespace {
// The what-string marker lets the version be found in the program file.
constexpr const char VERSION_TEXT[] = "@(#)" MPT_RELEASE;
constexpr int WHAT_MARKER_LENGTH = 4;  // "@(#)"
constexpr const char BUILD_STAMP[] = "15/03/99 - 14:36:19";

constexpr int START_UP_BANNER_ROW = 7;
constexpr int SCREEN_BANNER_ROW = 4;  // idle, upgrading, failure, success

// Start-up progress: steps 0..20 fill one cell each, step + 29 on row 23.
constexpr int START_UP_BAR_COLUMN = 30;
constexpr int START_UP_BAR_ROW = 23;
constexpr int START_UP_BAR_CELLS = 22;
constexpr int START_UP_STEP_COLUMN_OFFSET = 29;
constexpr uint8_t NO_START_UP_STEP = 255;

// Upgrade state: state n fills columns 38..38 + n - 1 of row 23.
constexpr int UPGRADE_BAR_COLUMN = 38;
constexpr int UPGRADE_BAR_ROW = 23;
constexpr int UPGRADE_BAR_CELLS = 5;

uint8_t last_start_up_step = NO_START_UP_STEP;
std::string idle_port_text;  // the idle screen's port line; empty until set

constexpr int IDLE_PORT_COLUMN = 6;
constexpr int IDLE_LINE_END = 75;  // the last column of the caution texts
constexpr const char *PROGRAM_RELEASE = "mptupg " MPT_RELEASE;

void put_cell_at(int column, int row, unsigned char cell)
{
    // A step or state beyond the bars' range would lie off the screen.
    if (column < 1 || column > SCREEN_COLUMNS) return;
    Screen &screen = display_screen();
    screen.gotoxy(column, row);
    screen.putch(cell);
}

void write_note(const std::string &note)
{
    if (!note.empty()) write_at(SCREEN_NOTE_COLUMN, SCREEN_NOTE_ROW, note.c_str());
}

// The success screen's layout: its line of text at column 25 row 11, a
// second line below it when there is one, the prompt, the success tone.
void draw_result_screen(const char *text, const char *second_line, const std::string &note)
{
    display_screen().clear();
    draw_banner(SCREEN_BANNER_ROW, BANNER_RULE);
    write_at(25, 11, text);
    if (*second_line != '\0') write_at(25, 12, second_line);
    write_note(note);
    write_at(25, 14, CONTINUE_PROMPT);  // the last text drawn
    success_tone();
    wait_for_key();
}

void draw_cells(int column, int row, int count, unsigned char cell)
{
    Screen &screen = display_screen();
    screen.gotoxy(column, row);
    for (int i = 0; i < count; ++i) screen.putch(cell);
}
}  // namespace

void display_start_up()
{
    Screen &screen = display_screen();
    screen.clear();
    screen.set_cursor(CursorShape::Hidden);
    draw_banner(START_UP_BANNER_ROW, BANNER_RULE);
    screen.gotoxy(24, 13);
    screen.cprintf("VERSION : %s", VERSION_TEXT + WHAT_MARKER_LENGTH);
    screen.gotoxy(47, 13);
    screen.cprintf("%s", BUILD_STAMP);
    write_at(12, 17, "Copyright (c) 1999");
    write_at(48, 17, "All rights reserved");
    write_at(35, 21, "Please Wait");
    draw_cells(START_UP_BAR_COLUMN, START_UP_BAR_ROW, START_UP_BAR_CELLS, CELL_LIGHT_SHADE);
}

void display_start_up_state(uint8_t step)
{
    // The image check reports after every block; most blocks repeat a step.
    if (step == last_start_up_step) return;
    last_start_up_step = step;
    put_cell_at(step + START_UP_STEP_COLUMN_OFFSET, START_UP_BAR_ROW, CELL_FULL_BLOCK);
}

int display_idle_screen()
{
    display_screen().clear();
    draw_banner(SCREEN_BANNER_ROW, BANNER_RULE);
    write_at(37, 10, "CAUTION");
    write_at(37, 11, "-------");
    write_at(6, 13, "For mobiles ensure that the supply voltage to the radio is 12.5 +/- 0.25v");
    write_at(6, 15, "For portables ensure that the supply voltage to the LPX is 13.0 +/- 0.25v");
    write_at(6, 17, "FLASH memory failure is not covered under warranty.");
    if (!idle_port_text.empty()) write_at(IDLE_PORT_COLUMN, IDLE_PORT_ROW, idle_port_text.c_str());
    write_at(6, 20, "1) Connect accessory connector to radio.");
    write_at(6, 22, "2) Apply power to radio (mobiles) or turn the radio on (portables)");
    write_at(10, 24, "Press any key to start the upgrade or ESC to exit utility.......");
    idle_beep();
    return wait_for_key();
}

void display_upgrading_radio()
{
    display_screen().clear();
    draw_banner(SCREEN_BANNER_ROW, BANNER_RULE);
    write_at(33, 14, "UPGRADING RADIO");
    draw_cells(UPGRADE_BAR_COLUMN, UPGRADE_BAR_ROW, UPGRADE_BAR_CELLS, CELL_LIGHT_SHADE);
    draw_upgrading_wait_line();
}

void display_upgrade_state(uint8_t state)
{
    // Drawn right to left and never erased: the bar only grows until the next
    // screen clears it. The last state also fills the cell behind the bar.
    for (int n = state; n >= 1; --n)
        put_cell_at(UPGRADE_BAR_COLUMN + n - 1, UPGRADE_BAR_ROW, CELL_FULL_BLOCK);
}

void display_failure(int code)
{
    display_failure(code, FailureFacts{});
}

void display_failure(int code, const FailureFacts &facts)
{
    Screen &screen = display_screen();
    const auto code16 = static_cast<int16_t>(code);
    const FailureMessage message = failure_message(code16);
    screen.clear();
    draw_banner(SCREEN_BANNER_ROW, FAILURE_BANNER_RULE);
    write_at(message.column, 14, message.text);
    screen.gotoxy(33, 16);
    screen.cprintf("Error Code : %d", code16);
    const std::string detail = failure_detail(code16, facts);
    const PartWayLines part_way = part_way_lines(facts.part_way_state);
    if (!part_way.first.empty()) {
        write_at(FAILURE_DETAIL_COLUMN, PART_WAY_ROW, part_way.first.c_str());
        write_at(FAILURE_DETAIL_COLUMN, PART_WAY_ROW + 1, part_way.second.c_str());
    }
    if (!detail.empty()) write_at(FAILURE_DETAIL_COLUMN, FAILURE_DETAIL_ROW, detail.c_str());
    write_note(facts.note);
    write_at(26, 24, CONTINUE_PROMPT);
    warning_tone();
    wait_for_key();
}

void display_success()
{
    display_success("");
}

void display_success(const std::string &note)
{
    draw_result_screen("Upgrade successfully completed.", "", note);
}

void display_not_upgraded(int stored_state, const std::string &note)
{
    char part_way[SCREEN_COLUMNS + 1] = "";
    if (stored_state >= 1)
        std::snprintf(part_way, sizeof part_way, "This radio is part-way (state %d): it must be finished.",
                      stored_state);
    draw_result_screen("Radio not upgraded: you chose not to continue.", part_way, note);
}

std::string service_log_note(const char *log_file, int error, bool written)
{
    // A symbolic link or a hard link of that name is said to be one.
    std::string words = file_error_text(error);
    if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    const std::string note = written ? std::string("The log ") + log_file + ": written, not confirmed on disk: " + words
                                     : std::string("The service log ") + log_file + " was not written: " + words;
    return note.substr(0, SCREEN_COLUMNS - SCREEN_NOTE_COLUMN + 1);
}

std::string idle_port_line(const char *port_name, const std::string &device)
{
    const std::string head = std::string("Serial port ") + port_name + ": ";
    const int release_column = IDLE_LINE_END - static_cast<int>(std::strlen(PROGRAM_RELEASE)) + 1;
    // The device's end tells ports apart: a long path loses its front.
    const size_t room = static_cast<size_t>(release_column - IDLE_PORT_COLUMN - 2) - head.size();
    std::string shown = device;
    if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));
    std::string line = head + shown;
    line.resize(static_cast<size_t>(release_column - IDLE_PORT_COLUMN), ' ');
    return line + PROGRAM_RELEASE;
}

void set_idle_screen_port(const char *port_name, const std::string &device)
{
    idle_port_text = idle_port_line(port_name, device);
}

void set_display_for_exit()
{
    Screen &screen = display_screen();
    screen.clear();
    screen.set_cursor(CursorShape::Underline);
}

void reset_display_state()
{
    last_start_up_step = NO_START_UP_STEP;
    idle_port_text.clear();
    reset_busy_indicator();
    reset_upgrade_lines();
}
