// The busy spinner at column 40, row 20. The packet loops and the time-out clock
// of the serial reads call display_busy very often, so its common path only
// counts and compares; the spinner turns on every busy_period-th call. The count
// is 8 bits and wraps, so a period of 0 turns it on every 256th call. The
// spinner keeps its character across screens and radios.
#include "screens/displays.h"

#include "platform/screen.h"
#include "screens/display_context.h"

namespace {
constexpr unsigned char SPINNER_START = '|';
constexpr int SPINNER_COLUMN = 40;
constexpr int SPINNER_ROW = 20;

unsigned char busy_char = SPINNER_START;
uint8_t busy_period = 0;
uint8_t busy_count = 0;

// | / - \ and round again.
unsigned char next_spinner_char(unsigned char c)
{
    switch (c) {
    case '|': return '/';
    case '/': return '-';
    case '-': return '\\';
    default: return '|';
    }
}
}  // namespace

void config_busy_display(uint8_t period)
{
    busy_period = period;
    busy_count = 0;
}

void display_busy()
{
    ++busy_count;
    if (busy_count != busy_period) return;
    busy_count = 0;
    busy_char = next_spinner_char(busy_char);
    Screen &screen = display_screen();
    screen.gotoxy(SPINNER_COLUMN, SPINNER_ROW);
    screen.putch(busy_char);
}

void reset_busy_indicator()
{
    busy_char = SPINNER_START;
    busy_period = 0;
    busy_count = 0;
}
