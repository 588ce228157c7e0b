/*
 * Builds the packed file in one byte vector that is handed from step to step: blank_packed_image
 * makes it at full size, the fill and place functions write into a row's slot, seal_packed_image
 * comes last because a later write would spoil the XOR, and write_file_replacing puts the bytes on
 * disk. Image addresses count from the start of the slot, so address a lands at file_offset + a.
 * Bounds come from image_file_list and not from the vector's size, so the vector passed in must
 * already be full size.
 */
#include "images/packed_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "images/given_bytes.h"
#include "images/srecord.h"
#include "platform/files.h"

namespace {

constexpr uint8_t ERASED_BYTE = 0xFF;
constexpr uint8_t PATTERN_MODULUS = 0xFF;  // pattern bytes are 0..0xFE

std::string hex(int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// Guards the table accesses: an index outside the table, -1 included, counts as no slot, so
// callers may pass the result of packed_row_index or row_index + 1 unchecked.
bool has_slot(int row_index)
{
    return row_index >= 0 && row_index < IMAGE_LIST_ROWS &&
           image_file_list[row_index]->file_name == PACKED_IMAGE_FILE;
}

}  // namespace

int32_t packed_slot_length(int row_index)
{
    if (!has_slot(row_index))
        return 0;
    const int32_t offset = image_file_list[row_index]->file_offset;
    // Relies on slot rows being adjacent in the table and in rising offset order: offsets 0x1000
    // and then 0x5000 give 0x4000. A row followed by one without a slot counts as the last.
    if (has_slot(row_index + 1))
        return image_file_list[row_index + 1]->file_offset - offset;
    return PACKED_IMAGE_FINAL_BYTE - offset;
}

int packed_row_index(const std::string &name)
{
    for (int i = 0; i < IMAGE_LIST_ROWS; ++i) {
        if (has_slot(i) && image_file_list[i]->image_name == name)
            return i;
    }
    return -1;
}

std::vector<uint8_t> blank_packed_image()
{
    std::vector<uint8_t> packed(PACKED_IMAGE_SIZE, ERASED_BYTE);
    const uint32_t stamp = static_cast<uint32_t>(PACKED_IMAGE_STAMP);
    // Stored most significant byte first by shifts, so the file is the same whatever the host's
    // byte order.
    packed[0] = static_cast<uint8_t>(stamp >> 24);
    packed[1] = static_cast<uint8_t>(stamp >> 16);
    packed[2] = static_cast<uint8_t>(stamp >> 8);
    packed[3] = static_cast<uint8_t>(stamp);
    packed[PACKED_IMAGE_FINAL_BYTE] = 0;
    return packed;
}

uint8_t image_pattern_byte(int row_index, int32_t address)
{
    const uint32_t a = static_cast<uint32_t>(address);
    // The remainder by 0xFF keeps the result apart from ERASED_BYTE. Row 2, address 0x100: (256 +
    // 1 + 14) % 255 = 16.
    return static_cast<uint8_t>((a + (a >> 8) + 7u * static_cast<uint32_t>(row_index)) % PATTERN_MODULUS);
}

void fill_slot_with_pattern(std::vector<uint8_t> &packed, int row_index)
{
    if (!has_slot(row_index))
        return;
    const IMAGE_STRUCT &row = *image_file_list[row_index];
    for (int32_t a = row.start_address; a <= row.end_address; ++a)
        packed[static_cast<size_t>(row.file_offset + a)] = image_pattern_byte(row_index, a);
}

bool place_binary_image(std::vector<uint8_t> &packed, int row_index,
                        const std::vector<uint8_t> &memory, std::string &error)
{
    if (!has_slot(row_index)) {
        error = "the image has no slot in the packed file";
        return false;
    }
    const int32_t length = packed_slot_length(row_index);
    // Checked before anything is copied, so a refused image leaves packed as it was. A shorter one
    // leaves the rest of the slot untouched.
    if (memory.size() > static_cast<size_t>(length)) {
        error = "memory image of " + std::to_string(memory.size()) + " bytes is longer than the slot (" +
                std::to_string(length) + " bytes)";
        return false;
    }
    if (!memory.empty())
        std::memcpy(&packed[static_cast<size_t>(image_file_list[row_index]->file_offset)], memory.data(),
                    memory.size());
    return true;
}

bool place_srecord_image(std::vector<uint8_t> &packed, int row_index,
                         const std::string &text, std::string &error)
{
    if (!has_slot(row_index)) {
        error = "the image has no slot in the packed file";
        return false;
    }
    const int32_t length = packed_slot_length(row_index);
    const size_t offset = static_cast<size_t>(image_file_list[row_index]->file_offset);
    size_t position = 0;
    int line_number = 0;
    SRecord record;
    GivenBytes given;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(position, end - position);
        position = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::string where = "line " + std::to_string(line_number) + ": ";
        if (decode_srecord(line.data(), line.size(), record) != 0) {
            error = where + srecord_fault_words(record.fault);
            return false;
        }
        // Header and end records are dealt with before the checksum test, so a wrong checksum in
        // them is not refused. Text without an end record is accepted too.
        if (record.kind == SRecordKind::Header)
            continue;
        if (record.kind == SRecordKind::End)
            break;
        if (!record.checksum_ok) {
            error = where + "checksum wrong";
            return false;
        }
        // An address has at most 24 bits, so the sum cannot overflow. With a slot of 0x4000 bytes,
        // two bytes at 0x3FFE fit; three are refused and the message names 0x4000.
        if (record.data_length > 0 && record.address + record.data_length > length) {
            error = where + "address " + hex(record.address + record.data_length - 1) +
                    " is outside the slot (0.." + hex(length - 1) + ")";
            return false;
        }
        // As in the image table: records may give a byte twice, never two values.
        if (!given.give(static_cast<uint32_t>(record.address), record.data, record.data_length)) {
            error = where + "gives a byte an earlier record gave another value";
            return false;
        }
        if (record.data_length > 0)
            std::memcpy(&packed[offset + static_cast<size_t>(record.address)], record.data,
                        static_cast<size_t>(record.data_length));
    }
    return true;
}

bool looks_like_srecord_text(const std::vector<uint8_t> &bytes)
{
    if (bytes.size() < 2 || bytes[0] != 'S')
        return false;
    for (uint8_t b : bytes) {
        if (b != '\n' && b != '\r' && b != '\t' && (b < 0x20 || b > 0x7E))
            return false;
    }
    return true;
}

void seal_packed_image(std::vector<uint8_t> &packed)
{
    // The old final byte must not enter the XOR, or sealing twice would give a wrong result. If
    // the other bytes XOR to 0x5A, the final byte becomes 0x5A and the total 0.
    packed[PACKED_IMAGE_FINAL_BYTE] = 0;
    uint8_t check = 0;
    for (uint8_t b : packed)
        check ^= b;
    packed[PACKED_IMAGE_FINAL_BYTE] = check;
}

bool write_file_replacing(const std::string &path, const std::vector<uint8_t> &bytes,
                          std::string &error)
{
    const int result = write_file_durably(path.c_str(), bytes.data(), bytes.size());
    if (result == DURABLE_CREATE_FAILED)
        error = "cannot create " + path + ": " + file_error_text(errno);
    else if (result != 0)
        error = "cannot write " + path + ": " + std::strerror(errno);
    return result == 0;
}
