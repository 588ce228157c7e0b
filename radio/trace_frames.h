// The frames of the radio service protocol as the wire trace shows them, one
// line each: what the frame is, its memory (by the memory field of mptcmd's
// command strings, and its name) and address where it has them, its length,
// and whether its checksum is right. Registered with the trace by the
// programs that talk to a radio (platform/serial_trace.h).
//
//   read memory 03 internal EEPROM address 0x000 length 255, checksum ok
//   write memory 05 FLASH address 0x10000 length 512, checksum ok   its data bytes
//   raw F215 length 4 (erase FLASH), checksum ok                    any other request
//   acknowledgement
//   reply 11 memory 02 external EEPROM address 0x81F5 length 11, checksum ok
//   status F4 length 6, checksum ok / write failed (85) ...         a short reply
//   refused length 3, checksum ok
//   incomplete reply: 4 of 7 bytes                                  a reply cut short
// The bytes the PC sent are frames only when every byte belongs to a whole one
// (the bootstrap's never do); the radio's answer to them is an optional
// acknowledgement and one reply.
#ifndef RADIO_TRACE_FRAMES_H
#define RADIO_TRACE_FRAMES_H

#include <cstddef>
#include <vector>

#include "platform/serial_trace_lines.h"

std::vector<TraceFrame> describe_service_frames(bool from_pc, const unsigned char *bytes, size_t n);

#endif
