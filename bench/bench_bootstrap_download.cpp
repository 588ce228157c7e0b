// The whole bootstrap download of a 1007-byte loader at 4114 bits/s against the
// simulated radio pacing every byte at the line rate, compared with the time the
// wire itself needs when every byte waits for the echo of the one before: two
// character times of 10 bits per byte, and the loader's 'P' at the link speed.
// The PC side should add next to nothing: the ratio must stay at or below 1.05.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "command/link_settings.h"
#include "command/line_speeds.h"
#include "command/radio_link.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "images/packed_image.h"
#include "radio/service_protocol.h"
#include "sim/sim_radio.h"

namespace {

constexpr size_t LOADER_SIZE = 1007;
constexpr double BITS_PER_CHARACTER = 10.0;  // start, 8 data, stop
constexpr double BOOTSTRAP_SPEED = 4114.0;
constexpr double LIMIT = 1.05;

bool write_packed_file(std::string &error)
{
    std::vector<uint8_t> loader(LOADER_SIZE);
    for (size_t k = 0; k < loader.size(); ++k) loader[k] = static_cast<uint8_t>((k * 13 + 5) & 0x7F);
    std::vector<uint8_t> packed = blank_packed_image();
    if (!place_binary_image(packed, packed_row_index("VOSK_BTS"), loader, error)) return false;
    seal_packed_image(packed);
    return write_file_replacing(PACKED_IMAGE_FILE, packed, error);
}

}  // namespace

int main()
{
    BenchDirectory directory;
    if (!directory.ok()) return 1;
    std::string error;
    if (!write_packed_file(error)) {
        std::fprintf(stderr, "packed image file: %s\n", error.c_str());
        return 1;
    }

    lower_timer_slack();

    RadioLink link{start_up_link_settings(), service_link_makers()};
    SimRadio radio;
    radio.pace_at_line_rate = true;
    if (radio.open() != 0) {
        std::perror("pseudo-terminal");
        return 1;
    }
    setenv("MPTUPG_COM1", radio.slave_path().c_str(), 1);
    radio.start();

    int result = link.open_protocol(PROTOCOL_TYPE_KT26, BOOTSTRAP_SPEED_INDEX);
    const auto started = std::chrono::steady_clock::now();
    if (result == RESULT_OK) result = link.program_memory(Memory::loader, "VOSK_BTS");
    const auto ended = std::chrono::steady_clock::now();
    link.close_protocol();
    radio.stop();

    if (result != RESULT_OK) {
        std::fprintf(stderr, "download failed with result %d\n", result);
        return 1;
    }
    const double measured = std::chrono::duration<double>(ended - started).count();
    const double wire = (LOADER_SIZE + 1) * 2 * BITS_PER_CHARACTER / BOOTSTRAP_SPEED +
                        BITS_PER_CHARACTER / link.settings.link_speed.bits_per_second;
    const double ratio = measured / wire;
    std::printf("bootstrap download of %zu bytes at 4114 bits/s: %.3f s, echo-paced wire time %.3f s, ratio %.3f (limit %.2f)\n",
                LOADER_SIZE, measured, wire, ratio, LIMIT);
    return ratio <= LIMIT ? 0 : 2;
}
