// The console, keyboard and speaker the screens use. Until the program attaches
// its own, the screens draw on a model of their own that nobody renders, read ESC
// for every key (an empty script) and stay silent, so that code drawing screens
// can be run and tested without a terminal.
#include "screens/display_context.h"

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "screens/displays.h"

namespace {
class SilentSpeaker : public Speaker {
public:
    void tone(int, int) override {}
};

Screen &own_screen()
{
    static Screen screen;
    return screen;
}

Keyboard &own_keyboard()
{
    static ScriptedKeyboard keyboard;  // never given a key
    return keyboard;
}

Speaker &own_speaker()
{
    static SilentSpeaker speaker;
    return speaker;
}

Screen *attached_screen = nullptr;
Keyboard *attached_keyboard = nullptr;
Speaker *attached_speaker = nullptr;

constexpr const char *BANNER_TITLE = "VARDELIN QX40 SERIES";
constexpr int BANNER_TITLE_COLUMN = 30;
constexpr const char *BANNER_SUBTITLE = "MPT RADIO UPGRADE UTILITY";
constexpr int BANNER_SUBTITLE_COLUMN = 28;
constexpr int BANNER_RULE_COLUMN = 36;
constexpr int BANNER_LINE_SPACING = 2;  // rows between banner lines
}  // namespace

void displays_attach(Screen *screen, Keyboard *keyboard, Speaker *speaker)
{
    attached_screen = screen;
    attached_keyboard = keyboard;
    attached_speaker = speaker;
}

Screen &display_screen()
{
    return attached_screen ? *attached_screen : own_screen();
}

Keyboard &display_keyboard()
{
    return attached_keyboard ? *attached_keyboard : own_keyboard();
}

Speaker &display_speaker()
{
    return attached_speaker ? *attached_speaker : own_speaker();
}

void write_at(int column, int row, const char *text)
{
    Screen &screen = display_screen();
    screen.gotoxy(column, row);
    screen.cputs(text);
}

void draw_banner(int first_row, const char *rule)
{
    write_at(BANNER_TITLE_COLUMN, first_row, BANNER_TITLE);
    write_at(BANNER_SUBTITLE_COLUMN, first_row + BANNER_LINE_SPACING, BANNER_SUBTITLE);
    write_at(BANNER_RULE_COLUMN, first_row + 2 * BANNER_LINE_SPACING, rule);
}

int wait_for_key()
{
    Keyboard &keyboard = display_keyboard();
    while (keyboard.key_pending()) keyboard.read_key();
    return keyboard.read_key();
}

int upper_key(int key)
{
    return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key;
}
