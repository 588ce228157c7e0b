/*
 * Tests a serial port in two ways: with two bytes sent on a port it opens for itself, or with a
 * one-byte EEPROM read through a link whose loader may still run. The first needs the device free,
 * so a caller that holds a link closes its protocol before it probes.
 */
#include "driver/station_probe.h"

#include "command/protocol.h"
#include "command/radio_link.h"
#include "platform/serial_port.h"
#include "platform/timed_reads.h"
#include "radio/memory_ops.h"
#include "screens/displays.h"

namespace {

constexpr long BOOTSTRAP_SPEED = 4114;
constexpr int SYNC_BYTE = 0xFF;
constexpr int PROBE_BYTE = 0x00;
constexpr int LOCKED_ANSWER = 0xA2;
constexpr int SYNC_PAUSE_MS = 4;         // as the download leaves after its 0xFF
constexpr int32_t ANSWER_TIMEOUT = 100;  // polls of about 1 ms, as for an echo

}  // namespace

ProbeAnswer probe_for_bootstrap_radio(const std::string &device, std::string &why)
{
    // Owned here, so the device is released on every return. The text in why is set just on the
    // port_failed returns; with any other answer it keeps what the caller had in it.
    std::unique_ptr<SerialPort> port = open_serial_port(device, BOOTSTRAP_SPEED, 'N', 8, 1);
    if (port->status() < 0) {
        why = port_error_words(last_serial_failure().error);
        return ProbeAnswer::port_failed;
    }
    port->clear_rx_buffer();
    if (port->write_char(SYNC_BYTE) < 0) {
        why = port_error_words(last_serial_failure().error);
        return ProbeAnswer::port_failed;
    }
    const int64_t until = port->clock_ms() + SYNC_PAUSE_MS;
    while (port->clock_ms() < until) port->wait_for_data(1);
    port->clear_rx_buffer();  // nothing answers the 0xFF: anything here is noise
    if (port->write_char(PROBE_BYTE) < 0) {
        why = port_error_words(last_serial_failure().error);
        return ProbeAnswer::port_failed;
    }
    const int answer = ReadCharTimed(*port, ANSWER_TIMEOUT);
    if (answer < 0) return ProbeAnswer::nothing;
    return answer == LOCKED_ANSWER || answer == PROBE_BYTE ? ProbeAnswer::bootstrap_radio : ProbeAnswer::other;
}

bool loader_answers(RadioLink &link)
{
    const PROTOCOL_BASE *protocol = link.protocol();
    // With no protocol object, or one of another type, nothing is sent and the answer is false;
    // the caller then falls back on the bootstrap probe.
    if (protocol == nullptr || protocol->protocol_type != PROTOCOL_TYPE_QDLP) return false;
    unsigned char byte = 0;
    return read_eeprom(link, 0, 1, &byte) == 0;
}
