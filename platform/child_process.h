// A process of the program's own, started with fork and spoken to through
// pipes: the station runs each port's radio in one, so that a radio that hangs
// or a port that fails holds up no other. Each child is the leader of a process
// group of its own, so the terminal's Ctrl-C and Ctrl-Z reach the parent alone,
// which then asks each child to end between two frames.
//
// Descriptors here are -1 when closed (0 is the terminal's input).
#ifndef PLATFORM_CHILD_PROCESS_H
#define PLATFORM_CHILD_PROCESS_H

#include <sys/types.h>

#include <cstddef>

// A pipe, both ends closed on exec: ends[0] reads, ends[1] writes. false, with
// errno, when none could be made.
bool make_pipe_ends(int ends[2]);
// Closes fd when it is open, then sets it to -1.
void close_descriptor(int &fd);
// Reads and writes on fd from now on return at once (EAGAIN) where they
// would wait.
void make_descriptor_not_wait(int fd);

// read(2) and write(2) of at most n bytes: the count, 0 at the end of a pipe,
// -1 with errno (EINTR, EAGAIN are the caller's to handle).
long read_descriptor(int fd, void *buffer, size_t n);
long write_descriptor(int fd, const void *buffer, size_t n);

// fork(2), the child in a process group of its own: 0 in the child, the
// child's pid in the parent, -1 with errno when no process could be made.
pid_t start_child_process();
// In a child: the terminal's input becomes /dev/null, so that only the
// parent reads the keys.
void read_nothing_from_terminal();
// In a child: ends it at once with status, without the parent's exit
// handlers or buffered output.
[[noreturn]] void end_child_process(int status);

// Asks the child to end (SIGTERM).
void ask_child_process_to_end(pid_t pid);
// Waits for the child to end: its wait status, or 0 when it cannot be had.
int wait_for_child_process(pid_t pid);

#endif
