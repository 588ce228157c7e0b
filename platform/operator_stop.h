// A stop asked for by the operator: SIGINT (Ctrl-C), SIGTERM or SIGHUP while
// the program may be talking to a radio.
//
// Principles of operation
// - A frame cut off half-way would leave the radio's loader waiting for bytes
//   that never come, and the line raw. So the signal handler only notes the
//   stop (note_operator_stop), and the program's own waits look at it:
//   the real serial port's idle hook ends a timed read at once with
//   OPERATOR_STOP_STATUS, the packet loop starts no new frame (a frame on its
//   way is written whole first), the keyboard reads ESC. The exchange then
//   unwinds through the usual result codes, the port and the terminal get
//   their settings back, and the program ends by the signal itself
//   (end_by_signal): a shell sees 128 + the signal number, and a script
//   looping over radios stops at Ctrl-C as it would for any program.
// - The first signal is kept; what to do with a second one is the handler's
//   business (platform/terminal_keyboard.h ends the program at once).
// - operator_stop_requested() is one read of a sig_atomic_t: cheap enough for
//   every poll of a timed read and every frame.
#ifndef PLATFORM_OPERATOR_STOP_H
#define PLATFORM_OPERATOR_STOP_H

#include <csignal>

// The idle hook's value once a stop is noted (no other port status has it).
constexpr int OPERATOR_STOP_STATUS = -16;

extern volatile sig_atomic_t operator_stop_signal_number;

// The signal that asked for the stop; 0 while none did.
inline int operator_stop_signal() { return operator_stop_signal_number; }
inline bool operator_stop_requested() { return operator_stop_signal_number != 0; }

// Notes a stop; the first signal is kept. Safe in a signal handler.
void note_operator_stop(int signal_number);

// Makes the descriptor that turns readable once a stop is noted, so that a
// wait in poll(2) wakes for it even when the signal lands just before the
// call. -1 until watch_operator_stop has run (or when it could not be made).
void watch_operator_stop();
int operator_stop_fd();

// For a process that reads no terminal (a station's port): SIGINT, SIGTERM
// and SIGHUP note a stop, SIGPIPE, SIGWINCH and the terminal's job-control
// signals are ignored, SIGQUIT and SIGCONT keep their default action; then
// watch_operator_stop.
void take_stop_signals_away_from_terminal();

// Forgets the stop (for tests that note one in their own process).
void clear_operator_stop();

// Ends the program by the signal's default action, once everything has been
// put back: standard output flushed, nothing of the program's own exit run
// (remove its temporary files first).
[[noreturn]] void end_by_signal(int signal_number);

#endif
