// A station's wire traces: one file for each port, since the ports' bytes
// mixed in one file could not be told apart. MPTUPG_TRACE names either a
// directory, where each port's trace is "mptupg-<port tag>.trace" (the tag of
// station_port.h: /dev/ttyUSB0 gives mptupg-ttyUSB0.trace), or a name with
// "%p" in it, which stands for the port's tag ("trace-%p.txt").
#ifndef STATION_STATION_TRACES_H
#define STATION_STATION_TRACES_H

#include <string>

// What is wrong with the setting for a station ("" when nothing): a single
// file's name, or a directory that is not there.
std::string station_trace_problem(const std::string &setting);
// The trace file of the port's device under the setting.
std::string station_trace_path(const std::string &setting, const std::string &device);

#endif
