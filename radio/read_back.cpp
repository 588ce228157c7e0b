#include "radio/read_back.h"

#include <cstring>
#include <string>
#include <vector>

#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/hex_text.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "radio/memory_ops.h"

namespace {

// Memory fields of the commands, as written in the command strings.
constexpr int EXTERNAL_EE_FIELD = 0x02;
constexpr int INTERNAL_EE_FIELD = 0x03;
constexpr int FLASH_FIELD = 0x05;

bool read_back_on = false;
ReadBackMismatch mismatch;

bool is_read_back(int memory_field)
{
    return memory_field == EXTERNAL_EE_FIELD || memory_field == INTERNAL_EE_FIELD || memory_field == FLASH_FIELD;
}

// Both EEPROMs are one address space on the wire: the address tells which
// chip holds the byte, whichever of the two fields wrote it.
const char *memory_name(int memory_field, long address)
{
    if (memory_field == FLASH_FIELD) return "FLASH";
    return address <= static_cast<long>(INTERNAL_EE_TOP_ADDRESS) ? "internal EEPROM" : "external EEPROM";
}

int read_piece(int memory_field, long address, unsigned length)
{
    if (memory_field == FLASH_FIELD) return read_flash_rom(address, length);
    return read_eeprom(static_cast<unsigned>(address), length);
}

// Reads length bytes from address and compares them with expected.
int compare_piece(int memory_field, long address, const uint8_t *expected, unsigned length)
{
    const int result = read_piece(memory_field, address, length);
    if (result != RESULT_OK) return result;
    const uint8_t *found = Protocol->response_buffer;
    for (unsigned i = 0; i < length; ++i) {
        if (found[i] == expected[i]) continue;
        mismatch.memory = memory_name(memory_field, address + i);
        mismatch.address = address + i;
        mismatch.expected = expected[i];
        mismatch.found = found[i];
        return RESULT_READ_BACK_DIFFERS;
    }
    return RESULT_OK;
}

int compare_bytes(int memory_field, long address, const std::vector<uint8_t> &expected)
{
    for (size_t done = 0; done < expected.size(); done += READ_BACK_PIECE) {
        const size_t left = expected.size() - done;
        const unsigned length = static_cast<unsigned>(left < READ_BACK_PIECE ? left : READ_BACK_PIECE);
        const int result = compare_piece(memory_field, address + static_cast<long>(done), &expected[done], length);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

// The data bytes of a write command: the first word from the data position,
// as the parser takes it, length bytes of it.
std::vector<uint8_t> write_data(const std::string &command, size_t length)
{
    std::vector<uint8_t> bytes;
    if (command.size() < DATA_TEXT_POSITION) return bytes;
    size_t at = command.find_first_not_of(" \t\n", DATA_TEXT_POSITION);
    for (size_t i = 0; i < length && at != std::string::npos && at + 1 < command.size(); ++i, at += 2)
        bytes.push_back(ASCII_to_Binary(command[at], command[at + 1]));
    return bytes;
}

// The image a programming command sent, from the file of its table entry, in
// pieces as it is read back.
int compare_image(int memory_field, const IMAGE_STRUCT &image)
{
    FileHandle file(open_file_for_reading(image.file_name.c_str()));
    if (!file.is_open()) return RESULT_IMAGE_NOT_PRESENT;
    std::vector<uint8_t> expected(READ_BACK_PIECE);
    for (long address = image.start_address; address <= image.end_address; address += READ_BACK_PIECE) {
        const long left = image.end_address - address + 1;
        const unsigned length = static_cast<unsigned>(left < static_cast<long>(READ_BACK_PIECE) ? left : READ_BACK_PIECE);
        const long got = read_file_at(file.fd(), expected.data(), length, int64_t{image.file_offset} + address);
        if (got < 0) return RESULT_IMAGE_NOT_PRESENT;
        if (got != static_cast<long>(length)) return RESULT_IMAGE_FILE_DAMAGED;
        const int result = compare_piece(memory_field, address, expected.data(), length);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

// What the command just carried out wrote, read back; the packet description
// still tells what it was (a write's data text is gone: it comes from the
// command text).
int read_back_last_command(const std::string &command)
{
    const PROTOCOL_BASE &protocol = *Protocol;
    const int memory_field = protocol.memory_field_index - 1;
    if (!is_read_back(memory_field)) return RESULT_OK;
    switch (protocol.command_type) {
    case COMMAND_WRITE: {
        const size_t length = static_cast<size_t>(protocol.command_length);
        const std::vector<uint8_t> expected = write_data(command, length);
        if (expected.size() != length) return RESULT_DATA_LENGTH_MISMATCH;
        return compare_bytes(memory_field, protocol.command_address, expected);
    }
    case COMMAND_PROGRAM: {
        const IMAGE_STRUCT *image = image_table.entry[memory_field].get();
        return image != nullptr ? compare_image(memory_field, *image) : RESULT_IMAGE_NOT_PRESENT;
    }
    default:
        return RESULT_OK;
    }
}

}  // namespace

void set_read_back_after_writes(bool on) { read_back_on = on; }
bool read_back_after_writes() { return read_back_on; }

const ReadBackMismatch &last_read_back_mismatch() { return mismatch; }
void forget_read_back_mismatch() { mismatch = ReadBackMismatch{}; }

int process_command_and_read_back(const char *command)
{
    if (!read_back_on) return process_command(command);
    // The text may lie in response_buffer, which the exchange overwrites.
    const std::string text = command;
    const int result = process_command(text.c_str());
    // Only the service protocol reads; the bootstrap download sends alone.
    if (result != RESULT_OK || dynamic_cast<Protocol_QDLP *>(Protocol.get()) == nullptr) return result;
    const int16_t type = Protocol->command_type;
    if (type != COMMAND_WRITE && type != COMMAND_PROGRAM) return result;
    forget_read_back_mismatch();
    return read_back_last_command(text);
}
