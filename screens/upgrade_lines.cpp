// The lines the upgrading screen carries beside its fixed texts: how long the
// upgrade takes at this link's speed, the step under way with its percentage
// and the time left, and that an interrupted upgrade is being continued. The
// progress line changes many times a second; only the cells that change are
// drawn, so the line never flickers and the terminal gets a few bytes.
#include <cstdio>
#include <string>

#include "core/progress_plan.h"
#include "platform/screen.h"
#include "screens/display_context.h"
#include "screens/displays.h"

namespace {

constexpr const char DEFAULT_SPEED_WAIT[] = "Please Wait about 3 minutes";
constexpr long SECONDS_PER_MINUTE = 60;
constexpr long SECONDS_PER_HOUR = 3600;
constexpr long WAIT_IN_SECONDS_BELOW = 90;  // shorter waits are said in seconds
constexpr long WAIT_SECONDS_STEP = 10;      // and rounded to ten

constexpr int PROGRESS_COLUMN = 15;
constexpr int PROGRESS_WORDS_WIDTH = 34;  // the longest step's words
constexpr int PROGRESS_WIDTH = 55;        // words, percentage and time left
constexpr int RESUME_COLUMN = 17;

long expected_seconds = 0;     // 0: the default speed's text
std::string progress_text;     // the progress line as last drawn, or to be drawn
int resumed_state = 0;         // 1..5 while an interrupted upgrade is continued

bool upgrading_screen_shown()
{
    return display_screen().text_at(33, 14, 15) == "UPGRADING RADIO";
}

// Writes text over width cells at column, row, drawing only the cells that
// differ from what the screen holds.
void draw_changed(int column, int row, const std::string &text, int width)
{
    Screen &screen = display_screen();
    for (int i = 0; i < width && column + i <= SCREEN_COLUMNS; ++i) {
        const unsigned char wanted = i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : ' ';
        if (screen.cell(column + i, row) == wanted) continue;
        screen.gotoxy(column + i, row);
        screen.putch(wanted);
    }
}

std::string resume_text(int state)
{
    const int step = upgrade_step_number(state);
    if (state < 1 || step == 0) return "";
    char text[SCREEN_COLUMNS + 1];
    std::snprintf(text, sizeof text, "Continuing an interrupted upgrade at step %d of %d", step, UPGRADE_STEP_COUNT);
    return text;
}

void draw_resume_line()
{
    draw_changed(1, UPGRADE_RESUME_ROW, std::string(RESUME_COLUMN - 1, ' ') + resume_text(resumed_state),
                 SCREEN_COLUMNS);
}

}  // namespace

std::string please_wait_text(long seconds)
{
    if (seconds <= 0) return DEFAULT_SPEED_WAIT;
    char text[SCREEN_COLUMNS + 1];
    if (seconds < WAIT_IN_SECONDS_BELOW) {
        long rounded = (seconds + WAIT_SECONDS_STEP / 2) / WAIT_SECONDS_STEP * WAIT_SECONDS_STEP;
        if (rounded < WAIT_SECONDS_STEP) rounded = WAIT_SECONDS_STEP;
        std::snprintf(text, sizeof text, "Please Wait about %ld seconds", rounded);
    } else {
        const long minutes = (seconds + SECONDS_PER_MINUTE / 2) / SECONDS_PER_MINUTE;
        std::snprintf(text, sizeof text, "Please Wait about %ld minute%s", minutes, minutes == 1 ? "" : "s");
    }
    return text;
}

void set_expected_upgrade_seconds(long seconds)
{
    expected_seconds = seconds;
}

void draw_upgrading_wait_line()
{
    write_at(28, 17, please_wait_text(expected_seconds).c_str());
    // Back after a warning screen: what was shown before it.
    draw_resume_line();
    draw_changed(PROGRESS_COLUMN, UPGRADE_PROGRESS_ROW, progress_text, PROGRESS_WIDTH);
}

std::string time_left_text(long seconds)
{
    if (seconds < 0) return "";
    char text[48];
    if (seconds >= SECONDS_PER_HOUR)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / SECONDS_PER_HOUR,
                      seconds % SECONDS_PER_HOUR / SECONDS_PER_MINUTE, seconds % SECONDS_PER_MINUTE);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / SECONDS_PER_MINUTE, seconds % SECONDS_PER_MINUTE);
    return text;
}

std::string upgrade_progress_text(const char *step_words, int percent, long seconds_left)
{
    if (step_words == nullptr || *step_words == '\0') return "";
    char text[SCREEN_COLUMNS + 1];
    const int n = std::snprintf(text, sizeof text, "%-*.*s  %3d%%", PROGRESS_WORDS_WIDTH, PROGRESS_WORDS_WIDTH,
                                step_words, percent < 0 ? 0 : percent > 100 ? 100 : percent);
    if (seconds_left >= 0 && n > 0 && n < static_cast<int>(sizeof text))
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "   %7s left", time_left_text(seconds_left).c_str());
    return text;
}

void display_upgrade_progress(const char *step_words, int percent, long seconds_left)
{
    progress_text = upgrade_progress_text(step_words, percent, seconds_left);
    if (upgrading_screen_shown()) draw_changed(PROGRESS_COLUMN, UPGRADE_PROGRESS_ROW, progress_text, PROGRESS_WIDTH);
}

void display_resumed_upgrade(int stored_state)
{
    resumed_state = stored_state;
    if (upgrading_screen_shown()) draw_resume_line();
}

void reset_upgrade_lines()
{
    expected_seconds = 0;
    progress_text.clear();
    resumed_state = 0;
}
