// The command interpreter: the grammar of the command strings in front of the
// radio link. A type-01 command replaces the link's protocol object (and with
// it the open serial port); every other type is parsed by the packet loop of
// the current object.
#include "command/proc_com.h"

#include <cstring>

#include "command/protocol.h"
#include "command/radio_link.h"
#include "core/hex_text.h"
#include "core/result_codes.h"

namespace {

constexpr size_t OPEN_COMMAND_LENGTH = 6;
constexpr size_t MIN_RAW_COMMAND_LENGTH = 3;
constexpr size_t MIN_MEMORY_COMMAND_LENGTH = 16;

}  // namespace

int process_command(RadioLink &link, const char *command)
{
    const size_t length = strnlen(command, MIN_MEMORY_COMMAND_LENGTH);
    switch (read_hex_field(command, 0, 2)) {
    case COMMAND_OPEN:
        return length == OPEN_COMMAND_LENGTH ? initialize_protocol(link, command) : RESULT_WRONG_LENGTH;
    case COMMAND_READ:
    case COMMAND_WRITE:
        if (length < MIN_MEMORY_COMMAND_LENGTH) return RESULT_WRONG_LENGTH;
        return protocol_manager(link, command);
    case COMMAND_RAW:
    case COMMAND_RAW_REPLY:
        if (length < MIN_RAW_COMMAND_LENGTH) return RESULT_WRONG_LENGTH;
        return protocol_manager(link, command);
    case COMMAND_PROGRAM:
        return protocol_manager(link, command);  // the type-0C parser judges its length
    default:
        return RESULT_BAD_COMMAND_TYPE;
    }
}

int initialize_protocol(RadioLink &link, const char *command)
{
    const long protocol_field = read_hex_field(command, 2, 2);
    const long speed_index = read_hex_field(command, 4, 2);
    return link.open_protocol(protocol_field, speed_index);
}

int protocol_manager(RadioLink &link, const char *command)
{
    PROTOCOL_BASE *protocol = link.protocol();
    if (protocol == nullptr) return RESULT_NO_PROTOCOL;
    return protocol->Packet_Loop(command);
}
