// Decoding of one line of a Motorola S-record text image. Pure: no file, no
// state; the caller owns the file and the line number.
//
// A line is "S", the record type, the count (two hex digits: bytes that follow,
// address + data + checksum), the address (4 hex digits for types 0, 1 and 9,
// 6 for types 2 and 8), the data and the checksum, the ones' complement of the
// low byte of the sum of the count, address and data bytes. After the checksum
// only blanks (spaces, tabs, CR) may follow before the line ends: anything else
// is a newline lost between two records, a digit too many or junk, and taking
// the record would silently drop what follows it. The first character is not
// examined. The pairs are decoded with ASCII_to_Binary, which does not refuse
// non-hex characters; the record's length is checked against the count, so a
// decoded record never holds more than its own line gave.
#ifndef IMAGES_SRECORD_H
#define IMAGES_SRECORD_H

#include <cstddef>
#include <cstdint>

enum class SRecordKind { Header, Data, End };

// Why a line is not a record, for the technician's words.
enum class SRecordFault {
    None,
    UnknownType,       // blank line, or a type other than 0, 1, 2, 8 and 9
    CountTooSmall,     // the count leaves no room for the address and checksum
    CutShort,          // the line ends before the checksum pair
    TextAfterChecksum  // more than blanks after the checksum
};

constexpr int SRECORD_MAX_DATA = 255;

struct SRecord {
    SRecordKind kind = SRecordKind::Header;
    SRecordFault fault = SRecordFault::None;
    char type = 0;           // the record type character: '0', '1', '2', '8' or '9'
    int address_bytes = 0;   // 2 (types 0, 1, 9) or 3 (types 2, 8)
    int32_t address = 0;
    int count = 0;           // the count byte
    int data_length = 0;     // count - address_bytes - 1
    uint8_t data[SRECORD_MAX_DATA] = {};
    uint8_t checksum = 0;    // as written in the line
    bool checksum_ok = false;
    // The address of the last data byte as the table keeps it:
    // address + count - address_bytes - 2 (address - 1 for a record without data).
    int32_t last_address() const { return address + count - address_bytes - 2; }
};

// Decodes the line of length characters (a NUL among them is a character like
// any other); it ends at the first LF, or after length characters. Every record
// is decoded the same way; only data records' checksums matter to the callers.
// Returns 0 (see record.checksum_ok), RESULT_BAD_RECORD_TYPE for a blank line
// or a type other than 0, 1, 2, 8 and 9, RESULT_BAD_RECORD for a record whose
// count is too small for its address and checksum, whose line ends before the
// checksum pair, or that has more than blanks after the checksum. record.fault
// says which.
int decode_srecord(const char *line, size_t length, SRecord &record);
// The same for a NUL-terminated line.
int decode_srecord(const char *line, SRecord &record);

// The fault in a few words: "characters after the checksum (a lost line end?)".
const char *srecord_fault_words(SRecordFault fault);

#endif
