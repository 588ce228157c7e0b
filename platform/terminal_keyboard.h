// The keyboard of the terminal the program runs on: stdin in raw mode.
//
// The terminal's settings are saved when the keyboard is made and restored when
// it is destroyed, and also by restore_terminal_now(), which the signal handlers
// for SIGINT, SIGTERM, SIGHUP and SIGQUIT call before the program ends. Keys
// still raise signals (Ctrl-C, Ctrl-Z). Enter reads as 13. Escape sequences of arrows
// and function keys are read as 0 followed by the PC scan code (an unknown
// sequence as 0 and 0, the whole sequence consumed); an ESC that no sequence
// follows within about 30 ms reads as 27.
//
// On a descriptor that is not a terminal nothing is changed and bytes are read
// as keys; at the end of the input read_key returns ESC and key_pending false,
// so that nothing waits or loops for ever.
//
// While it waits for a key it also wakes when the window is resized (once
// watch_window_changes has run, platform/terminal_window.h) and runs the
// window's change action, so that the screen is redrawn at once. Once the
// operator has asked for a stop (platform/operator_stop.h) no key is pending
// and every read gives ESC at once, so that no screen holds the program.
#ifndef PLATFORM_TERMINAL_KEYBOARD_H
#define PLATFORM_TERMINAL_KEYBOARD_H

#include <deque>
#include <termios.h>

#include "platform/keyboard.h"

class TerminalKeyboard : public Keyboard {
public:
    explicit TerminalKeyboard(int fd = 0);
    ~TerminalKeyboard() override;
    TerminalKeyboard(const TerminalKeyboard &) = delete;
    TerminalKeyboard &operator=(const TerminalKeyboard &) = delete;

    bool is_terminal() const { return saved_; }
    bool key_pending() override;
    int read_key() override;
    // The next key, or WINDOW_CHANGED as soon as the window is resized.
    int read_key_or_window_change();
    static constexpr int WINDOW_CHANGED = -2;

private:
    // -1 when none came in time; WINDOW_CHANGED when the window changed first
    // and stop_at_window_change is set.
    int next_byte(int timeout_ms, bool stop_at_window_change = false);
    void decode_escape();
    int fd_;
    bool saved_ = false;
    bool at_end_ = false;  // the input ended or failed
    struct termios original_ {};
    std::deque<int> decoded_;
};

// Restores every terminal setting the program changed (keyboard mode, cursor).
// Safe to call from a signal handler.
void restore_terminal_now();

// What SIGINT, SIGTERM and SIGHUP do.
enum class StopSignals {
    end_at_once,  // restore the terminal, clean up, end by the signal
    noted,        // noted as the operator's stop (platform/operator_stop.h) for
                  // the program to end at a safe point; a second SIGINT or
                  // SIGTERM ends it at once, a second SIGHUP changes nothing
};
// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT. Ending at once,
// they restore the terminal, run the given clean-up (which must be
// signal-safe, or nullptr) and end the program by the signal's default
// action, so the exit status is right. SIGQUIT always ends at once.
void install_terminal_signal_handlers(void (*cleanup)(), StopSignals stop = StopSignals::end_at_once);
// Ctrl-Z and fg: on SIGTSTP the terminal gets its own settings back and the
// program stops; on SIGCONT the keyboard is raw again and the screen is drawn
// afresh, as after a change of the window's size (platform/terminal_window.h).
void install_job_control_handlers();

#endif
