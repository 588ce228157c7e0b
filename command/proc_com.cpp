// The command interpreter. A type-01 command replaces the current protocol
// object (and with it the open serial port); every other type is carried out by
// the packet loop of the current object.
#include "command/proc_com.h"

#include <cstring>

#include "command/defaults.h"
#include "command/line_speeds.h"
#include "command/protocol.h"
#include "command/protocol_factory.h"
#include "platform/timed_reads.h"
#include "core/hex_text.h"
#include "core/result_codes.h"
#include "platform/interrupt_controller.h"
#include "platform/serial_port.h"

namespace {

constexpr size_t OPEN_COMMAND_LENGTH = 6;
constexpr size_t MIN_RAW_COMMAND_LENGTH = 3;
constexpr size_t MIN_MEMORY_COMMAND_LENGTH = 16;

}  // namespace

int process_command(const char *command)
{
    const size_t length = strnlen(command, MIN_MEMORY_COMMAND_LENGTH);
    switch (read_hex_field(command, 0, 2)) {
    case COMMAND_OPEN:
        return length == OPEN_COMMAND_LENGTH ? initialize_protocol(command) : RESULT_WRONG_LENGTH;
    case COMMAND_READ:
    case COMMAND_WRITE:
        if (length < MIN_MEMORY_COMMAND_LENGTH) return RESULT_WRONG_LENGTH;
        return protocol_manager(command);
    case COMMAND_RAW:
    case COMMAND_RAW_REPLY:
        if (length < MIN_RAW_COMMAND_LENGTH) return RESULT_WRONG_LENGTH;
        return protocol_manager(command);
    case COMMAND_PROGRAM:
        return protocol_manager(command);  // the type-0C parser judges its length
    default:
        return RESULT_BAD_COMMAND_TYPE;
    }
}

int initialize_protocol(const char *command)
{
    // Both fields are read before the old object goes: the command must not lie
    // in it, but nothing here relies on that.
    const long protocol_field = read_hex_field(command, 2, 2);
    const long speed_index = read_hex_field(command, 4, 2);

    // The old object goes first, closing its port, so that a refused command
    // also leaves no protocol behind.
    Protocol.reset();

    const long speed = line_speed_of_index(speed_index);
    if (speed == 0) return RESULT_BAD_SPEED_INDEX;
    if (protocol_field != PROTOCOL_TYPE_KT26 && protocol_field != PROTOCOL_TYPE_QDLP) return RESULT_BAD_PROTOCOL;

    std::unique_ptr<PROTOCOL_BASE> protocol = make_protocol(protocol_field);
    if (!protocol) return RESULT_NO_PROTOCOL;
    protocol->protocol_type = static_cast<int16_t>(protocol_field);
    protocol->line_speed = static_cast<int32_t>(speed);

    // The bootstrap's echo pacing needs every byte to leave at once, and the
    // receive side to hand over each character as it comes.
    set_16550_trigger_level(0);
    set_16550_use_tx_fifos(0);
    protocol->serial_port = open_serial_port(serial_device_path(Defaults.port_number), speed, LINE_PARITY,
                                             LINE_DATA_BITS, LINE_STOP_BITS);
    if (!protocol->serial_port) return RESULT_PORT_OPEN_FAILED;

    SerialPort &port = *protocol->serial_port;
    port.set_dtr_dsr_handshake(0);
    port.set_rts_cts_handshake(0);
    port.set_rts(0);
    port.set_dtr(1);

    Protocol = std::move(protocol);
    // A port that did not open stays with its object: later commands fail on it
    // until the next type-01 command.
    const int result = port.status() != 0 ? RESULT_PORT_OPEN_FAILED : RESULT_OK;
    interrupt_controller.change_priority(Defaults.port_number == PORT_COM1 ? PIC_PRIORITY_COM1 : PIC_PRIORITY_COM2);
    return result;
}

int protocol_manager(const char *command)
{
    if (!Protocol) return RESULT_NO_PROTOCOL;
    return Protocol->Packet_Loop(command);
}
