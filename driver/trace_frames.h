// The frames of the radio service protocol as the wire trace shows them, one
// line each: what the frame is, its memory and address where it has them, its
// length, and whether its checksum is right. Registered with the trace by the
// programs that talk to a radio (platform/serial_trace.h).
//
//   read memory 0 address 0x00000 length 255 checksum ok   a read request, the bytes asked
//   write memory 4 address 0x10000 length 512 checksum ok  a write or image block, its data bytes
//   raw F119 length 3 checksum ok                          any other request, the whole frame
//   acknowledgement
//   reply 11 memory 0 address 0x00000 length 255 checksum ok  a long reply, its data bytes
//   status F4 length 6 checksum ok / write failed (85) ...  a short reply
//   refused length 3 checksum ok
//   incomplete reply: 4 of 7 bytes                         a reply cut short
// The bytes the PC sent are frames only when every byte belongs to a whole one
// (the bootstrap's never do); the radio's answer to them is an optional
// acknowledgement and one reply.
#ifndef DRIVER_TRACE_FRAMES_H
#define DRIVER_TRACE_FRAMES_H

#include <cstddef>
#include <string>
#include <vector>

std::vector<std::string> describe_service_frames(bool from_pc, const unsigned char *bytes, size_t n);

#endif
