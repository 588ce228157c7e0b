#include "images/srecord.h"

#include "core/hex_text.h"
#include "core/result_codes.h"

namespace {

constexpr int TYPE_POSITION = 1;   // index of the record type character
constexpr int COUNT_POSITION = 2;  // index of the count's first digit
constexpr int S1_ADDRESS_BYTES = 2;
constexpr int S2_ADDRESS_BYTES = 3;

bool ends_line(char c)
{
    return c == '\0' || c == '\n' || c == '\r';
}

// Characters of the record proper, up to the line end.
int record_length(const char *line)
{
    int n = 0;
    while (!ends_line(line[n]))
        ++n;
    return n;
}

uint8_t pair_at(const char *line, int index)
{
    return ASCII_to_Binary(line[index], line[index + 1]);
}

}  // namespace

int decode_srecord(const char *line, SRecord &record)
{
    record = SRecord();
    if (line[0] == '\0')
        return RESULT_BAD_RECORD_TYPE;
    record.type = line[TYPE_POSITION];
    switch (record.type) {
    case '0':
        record.kind = SRecordKind::Header;
        return RESULT_OK;
    case '8':
    case '9':
        record.kind = SRecordKind::End;
        return RESULT_OK;
    case '1':
        record.address_bytes = S1_ADDRESS_BYTES;
        break;
    case '2':
        record.address_bytes = S2_ADDRESS_BYTES;
        break;
    default:
        return RESULT_BAD_RECORD_TYPE;
    }
    record.kind = SRecordKind::Data;

    const int length = record_length(line);
    if (length < COUNT_POSITION + 2)
        return RESULT_BAD_RECORD;
    record.count = pair_at(line, COUNT_POSITION);
    // The count covers the address, the data and the checksum byte.
    if (record.count < record.address_bytes + 1)
        return RESULT_BAD_RECORD;
    if (length < COUNT_POSITION + 2 + 2 * record.count)
        return RESULT_BAD_RECORD;

    int position = COUNT_POSITION + 2;
    unsigned sum = static_cast<unsigned>(record.count);
    int32_t address = 0;
    for (int i = 0; i < record.address_bytes; ++i, position += 2) {
        const uint8_t b = pair_at(line, position);
        address = (address << 8) | b;
        sum += b;
    }
    record.address = address;
    record.data_length = record.count - record.address_bytes - 1;
    for (int i = 0; i < record.data_length; ++i, position += 2) {
        record.data[i] = pair_at(line, position);
        sum += record.data[i];
    }
    record.checksum = pair_at(line, position);
    record.checksum_ok = record.checksum == static_cast<uint8_t>(0xFF - (sum & 0xFF));
    return RESULT_OK;
}
