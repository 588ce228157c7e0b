// The operator's screens on this terminal, for as long as the object lives:
// the screen model rendered with ANSI sequences (blocks in a UTF-8 locale), the
// bell for the speaker, a redraw when the window changes size, and the
// screens module attached to them with the keyboard given. The destructor
// takes all of it back, in the reverse order.
#ifndef TERMINAL_TERMINAL_DISPLAYS_H
#define TERMINAL_TERMINAL_DISPLAYS_H

#include "platform/ansi_terminal.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"

class TerminalDisplays {
public:
    TerminalDisplays(int terminal_out, Keyboard &keyboard);
    ~TerminalDisplays();
    TerminalDisplays(const TerminalDisplays &) = delete;
    TerminalDisplays &operator=(const TerminalDisplays &) = delete;

    Screen &screen() { return screen_; }

private:
    AnsiTerminalRenderer renderer_;
    TerminalSpeaker speaker_;
    Screen screen_;
};

#endif
