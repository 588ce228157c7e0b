// What the screens' files share: the console, keyboard and speaker in use, and
// the small steps every screen is made of (a text at its place, the banner, the
// wait for a key, the tones). Private to screens/.
#ifndef SCREENS_DISPLAY_CONTEXT_H
#define SCREENS_DISPLAY_CONTEXT_H

class Keyboard;
class Speaker;

Keyboard &display_keyboard();
Speaker &display_speaker();

// Writes text at column, row (1-based) of the screen in use.
void write_at(int column, int row, const char *text);

// The three banner lines on rows first_row, first_row + 2 and first_row + 4,
// the last being the rule given.
constexpr const char *BANNER_RULE = "*********";
constexpr const char *FAILURE_BANNER_RULE = "********";
void draw_banner(int first_row, const char *rule);

constexpr const char *CONTINUE_PROMPT = "Press any key to continue .....";

// Empties the keyboard buffer, then blocks for one key and returns it. Callers
// sound their tone first, so keys struck during the tone are thrown away.
int wait_for_key();

// 'a'..'z' to upper case; every other code, an extended key's 0 included, as is.
int upper_key(int key);

// The tones; each blocks for its whole length.
void success_tone();
void warning_tone();
void idle_beep();

// The upgrading screen's wait line at row 17, with the resume and progress
// lines as last set (upgrade_lines.cpp).
void draw_upgrading_wait_line();
void reset_upgrade_lines();

// The spinner back to its state at start (for tests).
void reset_busy_indicator();

#endif
