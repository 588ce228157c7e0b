#include "radio/read_back.h"

#include <cstring>
#include <string>
#include <vector>

#include "command/proc_com.h"
#include "command/protocol.h"
#include "command/radio_link.h"
#include "core/hex_text.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "radio/memory_ops.h"

namespace {

ReadBackMismatch mismatch;

// Where the upgrade keeps its data in the external EEPROM.
constexpr long CODEPLUG_FIRST_ADDRESS = 0x0200;
constexpr long CODEPLUG_LAST_ADDRESS = 0x21FF;
constexpr long UPGRADE_RECORD_FIRST_ADDRESS = 0x81F5;
constexpr long UPGRADE_RECORD_LAST_ADDRESS = 0x81FF;

// The parts a read-back found as written, in the order the log names them.
enum VerifiedPart : unsigned {
    VERIFIED_FLASH = 1u << 0,
    VERIFIED_INTERNAL_EE = 1u << 1,
    VERIFIED_CODEPLUG = 1u << 2,
    VERIFIED_UPGRADE_RECORD = 1u << 3,
    VERIFIED_OTHER_EXTERNAL_EE = 1u << 4,
};
constexpr struct {
    unsigned part;
    const char *name;
} VERIFIED_PART_NAMES[] = {
    {VERIFIED_FLASH, "FLASH"},
    {VERIFIED_INTERNAL_EE, "internal EEPROM"},
    {VERIFIED_CODEPLUG, "codeplug"},
    {VERIFIED_UPGRADE_RECORD, "upgrade record"},
    {VERIFIED_OTHER_EXTERNAL_EE, "external EEPROM"},
};
unsigned verified = 0;

bool is_read_back(const RadioLink &link, Memory memory)
{
    switch (link.settings.read_back) {
    case ReadBackScope::none: return false;
    case ReadBackScope::eeprom: return memory == Memory::external_ee || memory == Memory::internal_ee;
    case ReadBackScope::everything:
        return memory == Memory::external_ee || memory == Memory::internal_ee || memory == Memory::flash;
    }
    return false;
}

// The part a range that was read back and found as written belongs to, by
// its first address.
void note_verified(Memory memory, long address)
{
    if (memory == Memory::flash)
        verified |= VERIFIED_FLASH;
    else if (address <= static_cast<long>(INTERNAL_EE_TOP_ADDRESS))
        verified |= VERIFIED_INTERNAL_EE;
    else if (address >= CODEPLUG_FIRST_ADDRESS && address <= CODEPLUG_LAST_ADDRESS)
        verified |= VERIFIED_CODEPLUG;
    else if (address >= UPGRADE_RECORD_FIRST_ADDRESS && address <= UPGRADE_RECORD_LAST_ADDRESS)
        verified |= VERIFIED_UPGRADE_RECORD;
    else
        verified |= VERIFIED_OTHER_EXTERNAL_EE;
}

// Only the service protocol reads; the bootstrap download sends alone.
bool link_reads(const RadioLink &link) { return link.speaks(PROTOCOL_TYPE_QDLP); }

// Both EEPROMs are one address space on the wire: the address tells which
// chip holds the byte, whichever of the two fields wrote it.
const char *memory_name(Memory memory, long address)
{
    if (memory == Memory::flash) return "FLASH";
    return address <= static_cast<long>(INTERNAL_EE_TOP_ADDRESS) ? "internal EEPROM" : "external EEPROM";
}

int read_piece(RadioLink &link, Memory memory, long address, unsigned length, uint8_t *into)
{
    if (memory == Memory::flash) return read_flash_rom(link, address, length, into);
    return read_eeprom(link, static_cast<unsigned>(address), length, into);
}

// Reads length bytes from address and compares them with expected.
int compare_piece(RadioLink &link, Memory memory, long address, const uint8_t *expected, unsigned length)
{
    uint8_t found[READ_BACK_PIECE];
    const int result = read_piece(link, memory, address, length, found);
    if (result != RESULT_OK) return result;
    for (unsigned i = 0; i < length; ++i) {
        if (found[i] == expected[i]) continue;
        mismatch.memory = memory_name(memory, address + i);
        mismatch.address = address + i;
        mismatch.expected = expected[i];
        mismatch.found = found[i];
        return RESULT_READ_BACK_DIFFERS;
    }
    return RESULT_OK;
}

int compare_bytes(RadioLink &link, Memory memory, long address, const uint8_t *expected, size_t count)
{
    for (size_t done = 0; done < count; done += READ_BACK_PIECE) {
        const size_t left = count - done;
        const unsigned length = static_cast<unsigned>(left < READ_BACK_PIECE ? left : READ_BACK_PIECE);
        const int result = compare_piece(link, memory, address + static_cast<long>(done), &expected[done], length);
        if (result != RESULT_OK) return result;
    }
    note_verified(memory, address);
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
int compare_image(RadioLink &link, Memory memory, const IMAGE_STRUCT &image)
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
        const int result = compare_piece(link, memory, address, expected.data(), length);
        if (result != RESULT_OK) return result;
    }
    note_verified(memory, image.start_address);
    return RESULT_OK;
}

int compare_programmed(RadioLink &link, Memory memory)
{
    const IMAGE_STRUCT *image = link.images().entry[memory_field(memory)].get();
    return image != nullptr ? compare_image(link, memory, *image) : RESULT_IMAGE_NOT_PRESENT;
}

// What the command just carried out wrote, read back; the packet description
// still tells what it was (a write's data are gone: they come from the
// command text).
int read_back_last_command(RadioLink &link, const std::string &command)
{
    const PROTOCOL_BASE &protocol = *link.protocol();
    Memory memory{};
    if (!memory_of_field(protocol.command_memory_index() - 1, memory) || !is_read_back(link, memory)) return RESULT_OK;
    switch (protocol.command()) {
    case COMMAND_WRITE: {
        const size_t length = static_cast<size_t>(protocol.length());
        const std::vector<uint8_t> expected = write_data(command, length);
        if (expected.size() != length) return RESULT_DATA_LENGTH_MISMATCH;
        return compare_bytes(link, memory, protocol.address(), expected.data(), expected.size());
    }
    case COMMAND_PROGRAM:
        return compare_programmed(link, memory);
    default:
        return RESULT_OK;
    }
}

}  // namespace

std::string verified_parts()
{
    std::string text;
    for (const auto &p : VERIFIED_PART_NAMES) {
        if ((verified & p.part) == 0) continue;
        if (!text.empty()) text += ", ";
        text += p.name;
    }
    return text;
}

void forget_verified_parts() { verified = 0; }

const ReadBackMismatch &last_read_back_mismatch() { return mismatch; }
void forget_read_back_mismatch() { mismatch = ReadBackMismatch{}; }

int process_command_and_read_back(RadioLink &link, const char *command)
{
    if (link.settings.read_back == ReadBackScope::none) return process_command(link, command);
    // The text may lie in response_buffer, which the exchange overwrites.
    const std::string text = command;
    const int result = process_command(link, text.c_str());
    if (result != RESULT_OK || !link_reads(link)) return result;
    const int16_t type = link.protocol()->command();
    if (type != COMMAND_WRITE && type != COMMAND_PROGRAM) return result;
    forget_read_back_mismatch();
    return read_back_last_command(link, text);
}

int read_back_written(RadioLink &link, Memory memory, long address, const uint8_t *data, unsigned count)
{
    if (!is_read_back(link, memory) || !link_reads(link)) return RESULT_OK;
    forget_read_back_mismatch();
    return compare_bytes(link, memory, address, data, count);
}

int read_back_programmed(RadioLink &link, Memory memory)
{
    if (!is_read_back(link, memory) || !link_reads(link)) return RESULT_OK;
    forget_read_back_mismatch();
    return compare_programmed(link, memory);
}
