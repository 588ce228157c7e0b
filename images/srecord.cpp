/*
 * Turns one line of text into an SRecord in a fixed order: the type sets the address width, the
 * count sets where the record must end, and only when the line is known to reach that far are the
 * address, data and checksum pairs read. Each refusal goes through refuse, which keeps the fault
 * in the record and picks the matching result code. A wrong checksum is no refusal: it only clears
 * checksum_ok, and the caller decides.
 */
#include "images/srecord.h"

#include <cstring>

#include "core/hex_text.h"
#include "core/result_codes.h"

namespace {

constexpr size_t TYPE_POSITION = 1;   // index of the record type character
constexpr size_t COUNT_POSITION = 2;  // index of the count's first digit
constexpr int SHORT_ADDRESS_BYTES = 2;  // types 0, 1 and 9
constexpr int LONG_ADDRESS_BYTES = 3;   // types 2 and 8

// Characters of the record proper: up to the line end, or a CR or NUL, which no
// record holds.
size_t record_length(const char *line, size_t length)
{
    size_t n = 0;
    while (n < length && line[n] != '\n' && line[n] != '\r' && line[n] != '\0')
        ++n;
    return n;
}

// What may follow the checksum: trailing blanks, and the CR of a CR LF line end.
bool only_blanks(const char *line, size_t from, size_t length)
{
    for (size_t i = from; i < length && line[i] != '\n'; ++i)
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            return false;
    return true;
}

// Reads two characters without a bounds check; callers first make sure that index + 1 is inside
// the record.
uint8_t pair_at(const char *line, size_t index)
{
    return ASCII_to_Binary(line[index], line[index + 1]);
}

int refuse(SRecord &record, SRecordFault fault)
{
    record.fault = fault;
    return fault == SRecordFault::UnknownType ? RESULT_BAD_RECORD_TYPE : RESULT_BAD_RECORD;
}

}  // namespace

int decode_srecord(const char *line, size_t length, SRecord &record)
{
    // Callers reuse one record for many lines, so nothing of the previous line may remain.
    record = SRecord();
    if (length <= TYPE_POSITION)
        return refuse(record, SRecordFault::UnknownType);
    record.type = line[TYPE_POSITION];
    switch (record.type) {
    case '0':
        record.kind = SRecordKind::Header;
        record.address_bytes = SHORT_ADDRESS_BYTES;
        break;
    case '1':
        record.kind = SRecordKind::Data;
        record.address_bytes = SHORT_ADDRESS_BYTES;
        break;
    case '2':
        record.kind = SRecordKind::Data;
        record.address_bytes = LONG_ADDRESS_BYTES;
        break;
    case '8':
        record.kind = SRecordKind::End;
        record.address_bytes = LONG_ADDRESS_BYTES;
        break;
    case '9':
        record.kind = SRecordKind::End;
        record.address_bytes = SHORT_ADDRESS_BYTES;
        break;
    default:
        return refuse(record, SRecordFault::UnknownType);
    }

    const size_t present = record_length(line, length);
    if (present < COUNT_POSITION + 2)
        return refuse(record, SRecordFault::CutShort);
    record.count = pair_at(line, COUNT_POSITION);
    // The count covers the address, the data and the checksum byte.
    if (record.count < record.address_bytes + 1)
        return refuse(record, SRecordFault::CountTooSmall);
    // Two characters per counted byte after the type and count: S1051000AABB85 has count 5, so end
    // is 4 + 10 = 14, its full length.
    const size_t end = COUNT_POSITION + 2 + 2 * static_cast<size_t>(record.count);
    if (present < end)
        return refuse(record, SRecordFault::CutShort);
    // Scans to length and not to present, so text behind a CR or NUL is still noticed.
    if (!only_blanks(line, end, length))
        return refuse(record, SRecordFault::TextAfterChecksum);

    size_t position = COUNT_POSITION + 2;
    unsigned sum = static_cast<unsigned>(record.count);
    int32_t address = 0;
    for (int i = 0; i < record.address_bytes; ++i, position += 2) {
        const uint8_t b = pair_at(line, position);
        address = (address << 8) | b;
        sum += b;
    }
    record.address = address;
    // The count is one byte, so at most 255 - 2 - 1 = 252 data bytes result, which fit in
    // record.data.
    record.data_length = record.count - record.address_bytes - 1;
    for (int i = 0; i < record.data_length; ++i, position += 2) {
        record.data[i] = pair_at(line, position);
        sum += record.data[i];
    }
    record.checksum = pair_at(line, position);
    // For S1051000AABB85 the sum 05 + 10 + 00 + AA + BB is 0x17A; its low byte 0x7A gives 0xFF -
    // 0x7A = 0x85, a match.
    record.checksum_ok = record.checksum == static_cast<uint8_t>(0xFF - (sum & 0xFF));
    return RESULT_OK;
}

int decode_srecord(const char *line, SRecord &record)
{
    return decode_srecord(line, std::strlen(line), record);
}

const char *srecord_fault_words(SRecordFault fault)
{
    switch (fault) {
    case SRecordFault::None: return "";
    case SRecordFault::UnknownType: return "unknown record type, or a blank line";
    case SRecordFault::CountTooSmall: return "count too small for the record's address";
    case SRecordFault::CutShort: return "record shorter than its count, or cut before its checksum";
    case SRecordFault::TextAfterChecksum: return "characters after the checksum (a lost line end?)";
    }
    return "";
}
