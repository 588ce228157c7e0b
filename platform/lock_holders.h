// Who holds what: the process behind a lock or an open device, so that a
// refusal can name the other program ("pid 1234"). Best effort: every function
// returns 0 when the system does not tell (no /proc, a process of another user
// or of another pid namespace), and the caller then says nothing of a pid.
#ifndef PLATFORM_LOCK_HOLDERS_H
#define PLATFORM_LOCK_HOLDERS_H

#include <cstdint>

// The process holding an flock(2) lock on the file (device and inode as
// fstat gives them), from /proc/locks; 0 when none is listed.
long flock_holder_pid(uint64_t device, uint64_t inode);

// The one process other than this one that has the character device rdev
// open, from /proc/<pid>/fd; 0 when there is none or more than one (a
// pseudo-terminal's slave is also held by the program on its master, so two
// holders cannot be told apart).
long sole_other_opener_pid(uint64_t rdev);

#endif
