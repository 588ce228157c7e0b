// Operator screens: every full-screen text, the two progress bars, the busy
// indicator, the warning dialogues, the failure and success screens and their
// tones. Layouts are fixed on the 80 x 25 screen model; the screens know nothing
// of radios. Nothing here fails.
//
// A screen that waits for a key first sounds its tone, then empties the keyboard
// buffer, then blocks for one key: keys struck before or during the tone are
// thrown away. The cursor is hidden by the start-up screen and shown again only
// by set_display_for_exit.
#ifndef SCREENS_DISPLAYS_H
#define SCREENS_DISPLAYS_H

#include <cstdint>

class Screen;
class Keyboard;
class Speaker;

// The console the screens draw on, the keyboard they wait on and the speaker
// they sound. Until attached, they draw on a model nobody renders, take ESC for
// every key and play no tone.
void displays_attach(Screen *screen, Keyboard *keyboard, Speaker *speaker);
Screen &display_screen();

void display_start_up();
void display_start_up_state(uint8_t step);
int display_idle_screen();
void display_upgrading_radio();
void display_upgrade_state(uint8_t state);
void config_busy_display(uint8_t period);
void display_busy();
int display_ext_cp_file_found(const char *serial_number);
void display_corrupted_external_cp();
void display_failure(int code);
void display_success();
void set_display_for_exit();

// The failure screen's message for a result code, and the column it is shown at.
struct FailureMessage {
    const char *text;
    int column;
};
FailureMessage failure_message(int code);

// Puts the module's counters back to their state at start (for tests).
void reset_display_state();

#endif
