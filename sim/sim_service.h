// The loader's answers to service requests, from the request frame alone.
//
// Every request with a good checksum is acknowledged (0x50) by the caller and
// then gets one reply frame from here; the radio cannot tell a request the PC
// sends as type 02 (acknowledgement only) from one of type 03, and none of the
// program's requests is of type 02, so every request is answered.
//
//   request                                   reply
//   F5 11 N A2 A1 A0 cs          read         FF 11 L L A2 A1 A0 data cs, L = N + 4
//                                refused      F1 11 cs
//   FF 17 L L A2 A1 A0 data cs   write        F4 17 A2 A1 A0 cs
//                                refused      F4 85 01 reason code cs
//   F1 19 cs                     start ext.   F3 19 00 00 cs (extension in RAM)
//                                             F1 19 cs (nothing loaded into RAM)
//   F2 15 40 cs                  erase FLASH  F3 15 00 00 cs
//   anything else                             F1 op cs (op = byte 1, or 0)
//
// A2 = memory code << 4 | address bits 16-19, A1 and A0 the address's low bytes.
// A refused read answers in the F1 form: the 0x85 report only means something
// to the PC for writes, and a read reply without data would pass as success.
// In the 0x85 report, byte 3 is the reason (SimWriteError) and byte 4 the
// memory code of the request. A refused write stores nothing of its frame; nor
// does a dropped one (SimFaults::drop_write_at), which gets the good reply.
#ifndef SIM_SIM_SERVICE_H
#define SIM_SIM_SERVICE_H

#include <cstdint>
#include <vector>

#include "sim/sim_memory.h"

struct SimFaults;

constexpr uint8_t SIM_ACKNOWLEDGE = 0x50;
constexpr uint8_t SIM_OP_READ = 0x11;
constexpr uint8_t SIM_OP_WRITE = 0x17;
constexpr uint8_t SIM_OP_ERASE = 0x15;
constexpr uint8_t SIM_ERASE_FLASH = 0x40;
constexpr uint8_t SIM_OP_START_EXTENSION = 0x19;
constexpr uint8_t SIM_WRITE_FAILED = 0x85;
constexpr uint8_t SIM_REFUSED = 0xF1;

// What the loader remembers between requests; cleared by a power cut.
struct SimServiceState {
    bool extension_loaded = false;   // something was written into RAM
    bool extension_running = false;  // F1 19 accepted
};

// The reply frame to a request whose checksum is good.
std::vector<uint8_t> sim_service_reply(const std::vector<uint8_t> &request, SimMemory memory,
                                       SimServiceState &state, const SimFaults &faults);

#endif
