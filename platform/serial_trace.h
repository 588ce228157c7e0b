// The wire trace for support: every byte that passes a serial port's
// descriptor, with its time in microseconds and the line speed, and each frame
// of the radio service protocol decoded in one line.
//
// Principles of operation
// - The ports report bytes as they pass (SerialWireObserver). A report only
//   appends to a buffer in memory under a lock. A writer thread of the trace
//   formats what has collected and writes it to the file every 100 ms, and at
//   once when a port closes, so the thread that drives the line never waits for
//   the file and tracing does not change the timing on the line.
// - The trace starts with start_serial_trace, or at the first port opened when
//   MPTUPG_TRACE names a file; finish_serial_trace (also run at exit) writes
//   the rest and closes the file. A program stopped by a signal loses at most
//   the last 100 ms.
// - Frames are found by the describer the program registers (the serial layer
//   knows no frames): a run of bytes the PC sent, and the radio's answer to a
//   run that held frames, are handed to it whole when the line turns round.
//
// File format, one line each, fields separated by one space:
//   # ...                                  comments: the header
//   <us> port <device> opened <speed>      a port opened at speed bits/s
//   <us> port <device> closed
//   <us> > <speed> <HH>                    a byte the PC sent, in hex
//   <us> < <speed> <HH>                    a byte the PC received
//   <us> discarded <HH> <HH> ...           received bytes the PC threw away
//                                          unread (left waiting before a request:
//                                          they answer nothing it asked)
//   <us> > frame <description>             a frame, after its last byte
// <us> counts microseconds from the start of the trace.
#ifndef PLATFORM_SERIAL_TRACE_H
#define PLATFORM_SERIAL_TRACE_H

#include <cstddef>
#include <string>
#include <vector>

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

// One line per frame found in bytes (without the time and direction), none
// when they hold no frame. from_pc: the PC sent them.
using TraceFrameDescriber = std::vector<std::string> (*)(bool from_pc, const unsigned char *bytes, size_t n);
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

#endif
