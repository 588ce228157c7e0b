/*
 * Draws a one-line display of progress, rate and time left on standard error while a programming
 * command runs. begin_command_progress hooks one shared object to the link, which stores its block
 * reports there, and connects on_tick to the busy ticks, which measure and redraw.
 * end_command_progress undoes both; it must run while the link still exists, because only a bare
 * pointer to it is kept.
 */
#include "driver/command_progress.h"

#include <chrono>
#include <cstdio>

#include "command/link_report.h"
#include "command/protocol.h"
#include "command/radio_link.h"
#include "core/hex_text.h"
#include "core/progress.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "platform/terminal_window.h"

namespace {

constexpr int ERROR_OUT = 2;
constexpr auto REDRAW_PERIOD = std::chrono::milliseconds(200);
constexpr const char WIPE_LINE[] = "\r\x1b[K";
constexpr int SECONDS_PER_MINUTE = 60;

using Clock = std::chrono::steady_clock;

// The link tells of the blocks as they go; the line is drawn at the ticks.
struct Progress : LinkReport {
    void blocks_sent(const BlocksSent &told) override
    {
        sent = told;
        // A report without an image keeps the name last shown.
        if (told.image != nullptr && image != *told.image) image = *told.image;
    }
    RadioLink *link = nullptr;  // whose blocks are counted
    BlocksSent sent;            // the link's last word of its command
    std::string image;          // the image it programs
    bool shown = false;
    Clock::time_point started;
    Clock::time_point drawn;
    int32_t block = -1;        // the bootstrap's block being sent
    int64_t ticks_in_block = 0;
};
Progress progress;

// Done and total of the current command, in bytes (bootstrap download) or
// frames (service protocol), from the blocks the link told of.
bool measure(int64_t &done, int64_t &total, const char *&unit)
{
    const BlocksSent &p = progress.sent;
    if (!p.programming || p.total <= 0) return false;
    const int32_t block = p.done;
    if (p.protocol_field == PROTOCOL_TYPE_KT26) {
        // One report per byte sent; a new block starts the count again.
        if (block != progress.block) {
            progress.block = block;
            progress.ticks_in_block = 0;
        }
        ++progress.ticks_in_block;
        total = p.image_bytes;
        // With blocks of 32 bytes, the fifth tick in block 2 gives 2 * 32 + 5 = 69 bytes.
        done = int64_t{block} * p.block_bytes + progress.ticks_in_block;
        unit = "bytes";
    } else {
        total = p.total;
        done = block;
        unit = "frames";
    }
    // Surplus ticks must not pass the total, or the time left would turn negative.
    if (done > total) done = total;
    return true;
}

void on_tick()
{
    int64_t done = 0;
    int64_t total = 0;
    const char *unit = "";
    // Measured ahead of the redraw check because in the bootstrap download each call counts one
    // byte, drawn or not.
    if (!measure(done, total, unit)) return;
    const Clock::time_point now = Clock::now();
    if (now - progress.drawn < REDRAW_PERIOD) return;
    progress.drawn = now;
    const double seconds = std::chrono::duration<double>(now - progress.started).count();
    const std::string line = WIPE_LINE + progress_line(progress.image, done, total, unit, seconds);
    write_to_stream(ERROR_OUT, line.data(), line.size());
    progress.shown = true;
}

}  // namespace

std::string progress_line(const std::string &what, int64_t done, int64_t total, const char *unit, double seconds)
{
    char line[160];
    int n = std::snprintf(line, sizeof line, "%s  %lld of %lld %s", what.c_str(), static_cast<long long>(done),
                          static_cast<long long>(total), unit);
    // Zero progress or time would spoil the divisions. snprintf returns the untruncated length, so
    // n is checked before it serves as an offset.
    if (done > 0 && seconds > 0 && n > 0 && static_cast<size_t>(n) < sizeof line) {
        const double rate = static_cast<double>(done) / seconds;
        // Example: 300 of 1000 frames in 60 s is 5 frames/s; the other 700 take 140 s, shown as
        // 2:20.
        const long left = static_cast<long>(static_cast<double>(total - done) / rate + 0.5);
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "  %.0f %s/s  %ld:%02ld left", rate, unit,
                      left / SECONDS_PER_MINUTE, left % SECONDS_PER_MINUTE);
    }
    return line;
}

void begin_command_progress(RadioLink &link, const char *command)
{
    if (!is_terminal(ERROR_OUT) || read_hex_field(command, 0, 2) != COMMAND_PROGRAM) return;
    progress = Progress{};
    progress.link = &link;
    link.report_to(&progress);
    progress.started = Clock::now();
    // Set one period back so that the first measurable tick draws at once.
    progress.drawn = progress.started - REDRAW_PERIOD;
    ProgressSink sink;
    sink.busy_tick = on_tick;
    progress_connect(sink);
}

void end_command_progress()
{
    progress_connect(ProgressSink{});
    if (progress.link != nullptr) progress.link->report_to(nullptr);
    progress.link = nullptr;
    // The size less one leaves out the string's terminator.
    if (progress.shown) write_to_stream(ERROR_OUT, WIPE_LINE, sizeof WIPE_LINE - 1);
    progress.shown = false;
}
