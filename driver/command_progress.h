// mptcmd's progress line for the long commands (a bootstrap download, an
// image programmed into the radio): on stderr, only when stderr is a terminal,
// redrawn in place a few times a second and wiped when the command ends:
//   VOSK_BTS  12480 of 32768 bytes  411 bytes/s  0:49 left
// The bootstrap download counts bytes, the service protocol frames.
#ifndef DRIVER_COMMAND_PROGRESS_H
#define DRIVER_COMMAND_PROGRESS_H

#include <cstdint>
#include <string>

// The line for done of total units after seconds (the rate and the time left
// once there is something to go by).
std::string progress_line(const std::string &what, int64_t done, int64_t total, const char *unit, double seconds);

class RadioLink;

// Connects the progress reports of the link layers for one command on the
// link (which must outlive it); nothing when stderr is not a terminal or the
// command is not a type-0C one.
void begin_command_progress(RadioLink &link, const char *command);
// Wipes the line and disconnects.
void end_command_progress();

#endif
