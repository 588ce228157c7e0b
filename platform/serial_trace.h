// The wire trace for support: every byte that passes a serial port's
// descriptor, gathered into one line per frame or echoed run with its time,
// direction and line speed and what the frame is; the program's own marks (an
// upgrade attempt begun and ended, each step), every timed read that gave up
// and how long it waited, and received bytes thrown away unread.
//
// Principles of operation
// - The ports report bytes as they pass (SerialWireObserver). A report only
//   appends to a list in memory under a lock. A writer thread of the trace
//   turns what has collected into lines (platform/serial_trace_lines.h) and
//   writes them to the file every 100 ms, and at once when a port closes, so
//   the thread that drives the line never waits for the file and tracing does
//   not change the timing on the line.
// - The trace starts with start_serial_trace, or at the first port opened when
//   MPTUPG_TRACE names a file; finish_serial_trace (also run at exit) writes
//   the rest and closes the file. A program killed outright loses what the
//   writer had not written: at most the last 100 ms, a run waiting for its
//   answer and an echoed run under way.
// - Frames are found by the describer the program registers (the serial layer
//   knows no frames).
//
// File format, one line each, fields separated by one space; <t> is the time
// in seconds since the trace began, to the microsecond:
//   # ...                                  comments: the header
//   <t> port <device> opened <speed>       a port opened at speed bits/s
//   <t> port <device> closed
//   <t> > <speed> [<words>] <HEX>          bytes the PC sent: one frame, and what
//                                          the describer calls it, or a run that
//                                          is no frame
//   <t> < <speed> [<words>] <HEX>          bytes the PC received, the same way
//   <t> = <speed> echoed <n> <HEX>         n bytes the PC sent one at a time, each
//                                          received back unchanged before the next
//   <t> discarded <n> bytes unread <HEX>   received bytes (already on a < line)
//                                          that the PC threw away: left waiting
//                                          before a request, they answer nothing
//                                          it asked
//   <t> timeout after <ms> ms ...          a timed read that gave up
//   <t> <words>                            the program's marks (trace_serial_note)
// On a >, < or = line the last field is the bytes, two hex digits each, in the
// order they passed; the time is that of the line's first byte.
#ifndef PLATFORM_SERIAL_TRACE_H
#define PLATFORM_SERIAL_TRACE_H

#include <cstdint>
#include <string>

#include "platform/serial_trace_lines.h"

class SerialWireObserver {
public:
    virtual ~SerialWireObserver() = default;
    virtual void opened(const std::string &device, long speed) = 0;
    virtual void sent(const unsigned char *bytes, int n, long speed) = 0;
    virtual void received(const unsigned char *bytes, int n, long speed) = 0;
    // Bytes received (and reported by received) that the PC then discarded.
    virtual void discarded(const unsigned char *bytes, int n) { (void)bytes; (void)n; }
    virtual void closed(const std::string &device) = 0;
};

void set_trace_frame_describer(TraceFrameDescriber describer);

// Starts the trace into path (created or emptied). 0, or the errno of a file
// that cannot be written. A trace already running is finished first.
int start_serial_trace(const std::string &path);
// Writes what is left and closes the file; later reports are dropped.
void finish_serial_trace();

// The running trace for a port being opened; on the first call starts one
// from MPTUPG_TRACE when no trace was started or finished before. nullptr: no
// trace.
SerialWireObserver *serial_trace_observer();

// A line of the program's own, in order with the bytes ("attempt begins");
// dropped when no trace runs.
void trace_serial_note(const std::string &words);
// A timed read that gave up after waited_ms: awaited bytes were asked for,
// came of them arrived.
void trace_serial_timeout(int64_t waited_ms, long awaited, long came);

#endif
