// The size of the terminal window, and word of its changes (SIGWINCH).
//
// watch_window_changes installs a SIGWINCH handler that counts the changes and
// makes window_change_fd() readable, so that a program asleep in poll(2) for a
// key wakes when the window is resized. The keyboard then drains the pipe and
// runs the action set with set_window_change_action (the program redraws);
// whoever draws compares window_change_count() with the count it last drew for.
#ifndef PLATFORM_TERMINAL_WINDOW_H
#define PLATFORM_TERMINAL_WINDOW_H

#include <string>
#include <vector>

struct WindowSize {
    int columns = 0;
    int rows = 0;
};

// The window of the terminal on fd; false when fd is no terminal or tells no size.
bool window_size(int fd, WindowSize &size);
// true when fd is a terminal (not a file or a pipe).
bool is_terminal(int fd);

// text in lines of at most columns characters for a window that narrow,
// broken at blanks (which go with the break); only a word longer than a whole
// line is cut. No line for an empty text; every line for columns below 1.
std::vector<std::string> wrap_on_words(const std::string &text, int columns);

void watch_window_changes();
// Counts a change and wakes the wait as SIGWINCH does, for a screen that must
// be drawn afresh though its size stayed (the program continued after Ctrl-Z).
// Safe in a signal handler.
void note_window_change();
int window_change_fd();                   // -1 until watched
unsigned long window_change_count();      // changes seen so far
void set_window_change_action(void (*action)());
// Empties the wake-up pipe and runs the action (from ordinary code, never from
// the signal handler).
void take_window_change();

#endif
