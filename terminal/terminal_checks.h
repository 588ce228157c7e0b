// mptupg's terminal: its screens need a window of at least 80 x 25.
#ifndef TERMINAL_TERMINAL_CHECKS_H
#define TERMINAL_TERMINAL_CHECKS_H

class TerminalKeyboard;

// Until the window on out_fd is large enough (or tells no size), a message says
// so; it is looked at again whenever the window changes size. true once it is
// large enough, false when the operator pressed ESC instead. Needs
// watch_window_changes (platform/terminal_window.h).
bool wait_for_large_enough_window(int out_fd, TerminalKeyboard &keyboard);

#endif
