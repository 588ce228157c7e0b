// Reading back what was written: a radio can acknowledge a write it never
// made, and only its memory then tells. After a write (type 05) or programming
// command (type 0C) to a memory the scope covers has succeeded, the range it
// wrote is read back in reads of at most READ_BACK_PIECE bytes and compared
// with what was sent: the command's data bytes, or the image bytes of the
// image-table entry the command programmed. The EEPROM writes (the codeplug,
// the internal EEPROM, the upgrade record: a few kilobytes, seconds on the
// line) are read back on every upgrade; FLASH (the 256 KB application, as
// long again as its programming) only when the technician asks (--verify).
// The bootstrap loader and the loader extension (memory fields 01 and 00,
// RAM) are never read back, nor is anything sent through the bootstrap
// download protocol.
//
// A difference gives RESULT_READ_BACK_DIFFERS and notes the first differing
// byte; the write itself is not repeated. A read that fails gives its own
// code: what the radio holds is then not known. Either way the caller treats
// the write as failed, so that the upgrade state is not advanced and the next
// attempt makes that step again.
#ifndef RADIO_READ_BACK_H
#define RADIO_READ_BACK_H

#include <cstdint>
#include <string>

#include "radio/protqdlp.h"

class RadioLink;
enum class Memory : uint8_t;

// Four full read frames: the most one read command asks without a short frame.
constexpr unsigned READ_BACK_PIECE = 4 * QDLP_MAX_READ_BLOCK;

// What is read back after a write is the link settings' read_back
// (ReadBackScope, command/link_settings.h).

// The parts of the radio whose writes were read back and found as written
// since the tally was last forgotten (at the start of each attempt), as the
// service log names them: "FLASH, internal EEPROM, codeplug, upgrade record"
// in that order, "external EEPROM" for any other EEPROM address; "" for none.
std::string verified_parts();
void forget_verified_parts();

// The first byte that differed in the last read-back that found a difference.
struct ReadBackMismatch {
    const char *memory = nullptr;  // "internal EEPROM", "external EEPROM", "FLASH"; nullptr: none noted
    long address = 0;              // radio address of the byte
    uint8_t expected = 0;          // what was written there
    uint8_t found = 0;             // what the radio gave back
};
const ReadBackMismatch &last_read_back_mismatch();
void forget_read_back_mismatch();

// Runs one command string through process_command and, when the command wrote
// a memory the scope covers, reads that range back.
// 0, the command's own code, RESULT_READ_BACK_DIFFERS, or the code of a failed
// read-back.
int process_command_and_read_back(RadioLink &link, const char *command);

// After a write or programming that succeeded on the link: with the link on
// the service protocol and the memory in the scope, the range read back and
// compared. 0 when the memory is not read back, else as above.
int read_back_written(RadioLink &link, Memory memory, long address, const uint8_t *data, unsigned count);
int read_back_programmed(RadioLink &link, Memory memory);

#endif
