#include "station/station_probe.h"

#include <cstdio>
#include <memory>

#include "command/protkt26.h"
#include "command/protocol.h"
#include "command/radio_link.h"
#include "core/result_codes.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "radio/memory_ops.h"
#include "screens/displays.h"
#include "upgrade/upgrade.h"

namespace {

constexpr int DRAIN_POLL_MS = 1;
constexpr int DRAIN_LIMIT_MS = 1000;  // the probe's three bytes take 7 ms at 4114 bits/s

// The probe's last byte leaves the line before anything else happens on the
// port: its settings go back when it closes, and a byte still in the UART
// would cross the line at whatever speed the port had before.
void drain(RadioLink &link)
{
    PROTOCOL_BASE *protocol = link.protocol();
    if (protocol != nullptr && protocol->port() != nullptr) {
        SerialPort &port = *protocol->port();
        // Bounded: a driver that never reports the line empty must not stop the port.
        const int64_t give_up = monotonic_ms() + DRAIN_LIMIT_MS;
        while (!port.is_tx_empty() && monotonic_ms() < give_up) delay_ms(DRAIN_POLL_MS);
    }
}

std::string answers_text(const std::vector<int> &answers)
{
    std::string text;
    for (const int c : answers) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " %02X", c & 0xFF);
        text += hex;
    }
    return text;
}

}  // namespace

ProbeAnswer probe_for_bootstrap_radio(RadioLink &link, std::string &why)
{
    const int result = probe_with_bootstrap(link);
    const PROTOCOL_BASE *probe = link.speaks(PROTOCOL_TYPE_KT26) ? link.protocol() : nullptr;
    if (result == RESULT_OK && probe != nullptr && probe->download_paused()) return ProbeAnswer::bootstrap_radio;

    ProbeAnswer answer = ProbeAnswer::other;
    const std::vector<int> answers = probe != nullptr ? probe->probe_answers() : std::vector<int>{};
    if (result == RESULT_PORT_OPEN_FAILED || result == RESULT_PORT_WRITE_FAILED ||
        result == RESULT_LINE_SETTING_FAILED) {
        answer = ProbeAnswer::port_failed;
        why = port_error_words(last_serial_failure().error);
    } else if (result == RESULT_ECHO_MISSING && answers.empty()) {
        answer = ProbeAnswer::nothing;
    } else if (result == RESULT_ECHO_WRONG || result == RESULT_ECHO_MISSING) {
        why = "something answers" + answers_text(answers) + ", not as a radio in bootstrap mode";
    } else {
        why = result_words(result);  // the loader's image, say: no radio is started without it
    }
    drain(link);
    // The port stays this station's between probes: the next probe's open
    // takes it over at once. Only a port that failed is let go.
    if (answer == ProbeAnswer::port_failed) link.close_protocol();
    return answer;
}

bool loader_answers(RadioLink &link)
{
    if (!link.speaks(PROTOCOL_TYPE_QDLP)) return false;
    unsigned char byte = 0;
    return read_eeprom(link, 0, 1, &byte) == 0;
}
