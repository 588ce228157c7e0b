// Decoding of one line of a Motorola S-record text image. Pure: no file, no
// state; the caller owns the file and the line number.
//
// A line is "S", the record type, the count (two hex digits: bytes that follow,
// address + data + checksum), the address (4 hex digits for type 1, 6 for type 2),
// the data and the checksum, the ones' complement of the low byte of the sum of
// the count, address and data bytes. The first character is not examined. The
// pairs are decoded with ASCII_to_Binary, which does not refuse non-hex
// characters; the record's length is checked against the count, so a decoded
// record never holds more than its own line gave.
#ifndef IMAGES_SRECORD_H
#define IMAGES_SRECORD_H

#include <cstdint>

enum class SRecordKind { Header, Data, End };

constexpr int SRECORD_MAX_DATA = 255;

struct SRecord {
    SRecordKind kind = SRecordKind::Header;
    char type = 0;           // the record type character: '0', '1', '2', '8' or '9'
    int address_bytes = 0;   // data records: 2 (type 1) or 3 (type 2)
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

// Decodes the NUL-terminated line; it ends at the NUL or at a CR or LF. Header
// and end records are only classified. Returns 0 (see record.checksum_ok for
// data records), RESULT_BAD_RECORD_TYPE for a blank line or a type other than
// 0, 1, 2, 8 and 9, RESULT_BAD_RECORD for a data record whose count is too small
// for its address and checksum or whose line ends before the checksum pair.
int decode_srecord(const char *line, SRecord &record);

#endif
