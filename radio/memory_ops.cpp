// The memory operations build their command strings with upper-case,
// zero-padded hex digits. Programming and write commands are assembled in the
// current protocol object's response_buffer (which the exchange overwrites in
// any case); without a current object, or for a text longer than the buffer,
// the text is built locally.
#include "radio/memory_ops.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "radio/read_back.h"

namespace {

constexpr const char *ERASE_FLASH_COMMAND = "03F21540";  // raw request F2 15 40
constexpr const char *PROGRAM_COMMAND_TEMPLATE = "0C0X00000000";
constexpr char INTERNAL_EE_MEMORY = '3';
constexpr char EXTERNAL_EE_MEMORY = '2';

char eeprom_memory(unsigned int address)
{
    return address <= INTERNAL_EE_TOP_ADDRESS ? INTERNAL_EE_MEMORY : EXTERNAL_EE_MEMORY;
}

// Where a command text of size bytes (terminator included) is built: the
// current object's response_buffer when it has room, else local storage.
char *command_area(size_t size, std::string &local)
{
    if (Protocol && size <= sizeof Protocol->response_buffer)
        return reinterpret_cast<char *>(Protocol->response_buffer);
    local.assign(size, '\0');
    return &local[0];
}

bool overlaps(const void *a, size_t a_size, const void *b, size_t b_size)
{
    const std::less<const unsigned char *> before;
    const auto *a0 = static_cast<const unsigned char *>(a);
    const auto *b0 = static_cast<const unsigned char *>(b);
    return before(a0, b0 + b_size) && before(b0, a0 + a_size);
}

}  // namespace

void format_program_command(char *text, size_t room, const char *name, char memory_digit)
{
    std::snprintf(text, room, "0C0%c00000000%s", memory_digit, name);
}

void format_read_flash_command(char *text, long address, unsigned int length)
{
    std::snprintf(text, READ_COMMAND_ROOM, "040500%06lX%04X", address, length);
}

void format_read_eeprom_command(char *text, unsigned int address, unsigned int length)
{
    std::snprintf(text, READ_COMMAND_ROOM, "040%c0000%04X%04X", eeprom_memory(address), address, length);
}

void format_write_eeprom_command(char *text, unsigned int address, unsigned int n, const unsigned char *data)
{
    static const char digits[] = "0123456789ABCDEF";
    std::snprintf(text, MEMORY_COMMAND_HEAD + 1, "050%c0000%04X%04X", eeprom_memory(address), address, n);
    char *at = text + MEMORY_COMMAND_HEAD;
    for (unsigned int i = 0; i < n; ++i) {
        *at++ = digits[data[i] >> 4];
        *at++ = digits[data[i] & 0x0F];
    }
    *at = '\0';
}

int program_memory_from_file(const char *name, char memory_digit)
{
    const size_t size = std::strlen(PROGRAM_COMMAND_TEMPLATE) + std::strlen(name) + 1;
    std::string local;
    char *text = command_area(size, local);
    format_program_command(text, size, name, memory_digit);
    return process_command_and_read_back(text);
}

int erase_flash_rom() { return process_command(ERASE_FLASH_COMMAND); }

int read_flash_rom(long address, unsigned int length)
{
    // An address of more than six digits would shift the length field and read
    // somewhere else.
    if (address < 0 || address > MAX_COMMAND_ADDRESS) return RESULT_BAD_EEPROM_ADDRESS;
    char text[READ_COMMAND_ROOM];
    format_read_flash_command(text, address, length);
    return process_command(text);
}

int read_eeprom(unsigned int address, unsigned int length)
{
    if (address > EEPROM_TOP_ADDRESS) return RESULT_BAD_EEPROM_ADDRESS;
    char text[READ_COMMAND_ROOM];
    format_read_eeprom_command(text, address, length);
    return process_command(text);
}

int write_eeprom(unsigned int address, unsigned int n, const unsigned char *data)
{
    if (n > MAX_EEPROM_WRITE) return RESULT_BAD_LENGTH;
    if (address > EEPROM_TOP_ADDRESS) return RESULT_BAD_EEPROM_ADDRESS;

    const size_t size = MEMORY_COMMAND_HEAD + 2 * static_cast<size_t>(n) + 1;
    std::string local;
    char *text = command_area(size, local);

    // The caller's bytes may lie where the text goes (the data of a read still
    // in response_buffer): take them out first.
    unsigned char copy[MAX_EEPROM_WRITE];
    if (n > 0 && overlaps(data, n, text, size)) {
        std::memcpy(copy, data, n);
        data = copy;
    }
    format_write_eeprom_command(text, address, n, data);
    return process_command_and_read_back(text);
}
