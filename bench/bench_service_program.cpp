// Programming a FLASH image over the radio service protocol against the
// simulated radio, which paces every byte at the line rate in both directions.
// The time taken is compared with the wire time of everything that crossed the
// line (request frames, acknowledgements, replies; 10 bits a character): the PC
// side should add next to nothing, ratio at most 1.02. The PC thread's processor
// time as a share of the wall time shows that it waits without spinning: under
// 2 %.
//
//   bench_service_program [--quick] [--speed BITS]...
//
// Without --speed both 19200 and 115200 bits/s are run. The full image is the
// 256 KB application "MIRL_J" (about 140 s at 19200 bits/s); --quick programs a
// 32 KB image instead.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "command/link_settings.h"
#include "command/line_speeds.h"
#include "command/radio_link.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "images/packed_image.h"
#include "platform/serial_port.h"
#include "radio/memory_ops.h"
#include "radio/service_protocol.h"
#include "sim/sim_radio.h"

namespace {

// What "USER_IMG" stands for here.
IMAGE_STRUCT user_img;
const UserImageBinding user_img_binding{user_img};

constexpr double BITS_PER_CHARACTER = 10.0;  // start, 8 data, stop
constexpr double RATIO_LIMIT = 1.02;
constexpr double CPU_SHARE_LIMIT = 0.02;
constexpr const char *FULL_IMAGE = "MIRL_J";
constexpr const char *QUICK_IMAGE = "USER_IMG";
constexpr const char *QUICK_IMAGE_FILE = "quick.bin";
constexpr int32_t QUICK_IMAGE_SIZE = 32 * 1024;

struct Outcome {
    int result = RESULT_OK;
    double wall_s = 0;
    double cpu_s = 0;
    double wire_s = 0;
    long frames = 0;
    int32_t image_bytes = 0;
};

double thread_cpu_seconds()
{
    struct timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The service-protocol speed index of a speed of the line-speed table.
int speed_index(long speed)
{
    for (int i = 0; i < LINE_SPEED_COUNT; ++i)
        if (line_speed_table[i] == speed) return i;
    return -1;
}

bool write_images(std::string &error)
{
    std::vector<uint8_t> packed = blank_packed_image();
    fill_slot_with_pattern(packed, packed_row_index(FULL_IMAGE));
    seal_packed_image(packed);
    if (!write_file_replacing(PACKED_IMAGE_FILE, packed, error)) return false;

    std::vector<uint8_t> quick(static_cast<size_t>(QUICK_IMAGE_SIZE));
    for (size_t k = 0; k < quick.size(); ++k) quick[k] = static_cast<uint8_t>(k * 7 + 3);
    if (!write_file_replacing(QUICK_IMAGE_FILE, quick, error)) return false;
    user_img.file_name = QUICK_IMAGE_FILE;
    user_img.file_offset = 0;
    user_img.start_address = 0;
    user_img.end_address = QUICK_IMAGE_SIZE - 1;
    return true;
}

Outcome program_at(long speed, bool quick)
{
    Outcome outcome;
    SimRadio radio;
    radio.pace_at_line_rate = true;
    radio.start_with_loader_at = speed;
    if (radio.open() != 0) {
        std::perror("pseudo-terminal");
        outcome.result = -1;
        return outcome;
    }
    setenv("MPTUPG_COM1", radio.slave_path().c_str(), 1);
    radio.start();

    RadioLink link{start_up_link_settings(), service_link_makers()};
    outcome.result = link.open_protocol(PROTOCOL_TYPE_QDLP, speed_index(speed));
    const char *image = quick ? QUICK_IMAGE : FULL_IMAGE;
    const IMAGE_STRUCT *row = is_filename_an_image_struct(image);
    outcome.image_bytes = row->end_address - row->start_address + 1;

    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = thread_cpu_seconds();
    if (outcome.result == RESULT_OK) outcome.result = program_memory_from_file(link, image, Memory::flash);
    outcome.cpu_s = thread_cpu_seconds() - cpu_started;
    outcome.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    link.close_protocol();
    radio.stop();

    // Everything that crossed the line during the download; the line is idle
    // before it (the type-01 command sends nothing).
    const size_t characters = radio.transcript().size();
    outcome.frames = static_cast<long>(radio.service_frames().size());
    outcome.wire_s = static_cast<double>(characters) * BITS_PER_CHARACTER / static_cast<double>(uart_effective_speed(speed));
    return outcome;
}

void usage()
{
    std::fprintf(stderr, "usage: bench_service_program [--quick] [--speed BITS]...\n");
}

}  // namespace

int main(int argc, char **argv)
{
    bool quick = false;
    std::vector<long> speeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--speed") == 0 && i + 1 < argc) {
            const long speed = std::strtol(argv[++i], nullptr, 10);
            if (speed_index(speed) < 0) {
                std::fprintf(stderr, "not a speed of the line-speed table: %s\n", argv[i]);
                return 1;
            }
            speeds.push_back(speed);
        } else {
            usage();
            return 1;
        }
    }
    if (speeds.empty()) speeds = {19200, 115200};

    BenchDirectory directory;
    if (!directory.ok()) return 1;
    std::string error;
    const bool written = write_images(error);
    lower_timer_slack();

    bool within = written;
    if (!written) std::fprintf(stderr, "images: %s\n", error.c_str());
    for (long speed : speeds) {
        if (!written) break;
        const Outcome o = program_at(speed, quick);
        if (o.result != RESULT_OK) {
            std::fprintf(stderr, "programming at %ld bits/s failed with result %d\n", speed, o.result);
            within = false;
            continue;
        }
        const double ratio = o.wall_s / o.wire_s;
        const double cpu_share = o.cpu_s / o.wall_s;
        std::printf("%d bytes in %ld frames at %ld bits/s: %.3f s, wire time %.3f s, ratio %.4f (limit %.2f); "
                    "PC thread CPU %.3f s = %.2f %% of wall time (limit %.0f %%)\n",
                    o.image_bytes, o.frames, speed, o.wall_s, o.wire_s, ratio, RATIO_LIMIT, o.cpu_s,
                    100 * cpu_share, 100 * CPU_SHARE_LIMIT);
        within = within && ratio <= RATIO_LIMIT && cpu_share < CPU_SHARE_LIMIT;
    }

    return within ? 0 : 2;
}
