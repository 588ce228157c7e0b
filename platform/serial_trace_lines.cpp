/*
 * Turns trace events into text by holding one exchange, a sent run in pc_ and the received run in
 * radio_, until a later event shows that it is complete. add puts bytes into a run and settles or
 * flushes what is held before anything that must follow it. Settling either moves a matching
 * single byte into echo_ or writes both runs through write_run. Echoed bytes are written before
 * any later line, which keeps the output in order. Nothing here locks, so calls on one object must
 * not overlap.
 */
#include "platform/serial_trace_lines.h"

#include <cstdio>

namespace {

constexpr int64_t US_PER_S = 1000000;
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

void append_hex(const unsigned char *bytes, size_t n, std::string &out)
{
    const size_t at = out.size();
    out.resize(at + 2 * n);
    for (size_t i = 0; i < n; ++i) {
        out[at + 2 * i] = HEX_DIGITS[bytes[i] >> 4];
        out[at + 2 * i + 1] = HEX_DIGITS[bytes[i] & 0x0F];
    }
}

// "<time> <direction> <speed> <words> <hex>", the words left out when there are none.
void bytes_line(int64_t us, char direction, long speed, const std::string &words, const unsigned char *bytes,
                size_t n, std::string &out)
{
    char head[64];
    std::snprintf(head, sizeof head, " %c %ld ", direction, speed);
    out += trace_time_text(us);
    out += head;
    if (!words.empty()) {
        out += words;
        out += ' ';
    }
    append_hex(bytes, n, out);
    out += '\n';
}

}  // namespace

std::string trace_time_text(int64_t us)
{
    char text[32];
    // The fraction is padded to six digits: 1002003 becomes "1.002003". The time must not be
    // negative, or both parts would carry a sign.
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / US_PER_S),
                  static_cast<long long>(us % US_PER_S));
    return text;
}

void TraceLines::Run::add(const TraceEvent &event)
{
    // A run has one speed, that of its first report; TraceLines::add settles the exchange before
    // bytes of another speed can join.
    if (bytes.empty()) speed = event.speed;
    // The size before the append is the offset at which this report's bytes start.
    chunks.emplace_back(bytes.size(), event.us);
    bytes.insert(bytes.end(), event.bytes.begin(), event.bytes.end());
}

void TraceLines::Run::clear()
{
    bytes.clear();
    chunks.clear();
}

// Gives the time of the last report that starts at or before offset. With reports at offsets 0 and
// 4, offset 3 takes the first one's time and offset 4 the second's.
int64_t TraceLines::Run::time_at(size_t offset) const
{
    int64_t us = chunks.empty() ? 0 : chunks.front().second;
    for (const auto &chunk : chunks) {
        if (chunk.first > offset) break;
        us = chunk.second;
    }
    return us;
}

void TraceLines::write_run(const Run &run, bool describe, std::string &out)
{
    const size_t n = run.bytes.size();
    if (n == 0) return;
    const char direction = run.from_pc ? '>' : '<';
    std::vector<TraceFrame> frames;
    if (describe && describer_ != nullptr) frames = describer_(run.from_pc, run.bytes.data(), n);
    // Only a sent run sets this, and it is written before its answer, so settle_exchange can pass
    // the result on for the radio's run.
    if (run.from_pc) request_had_frames_ = !frames.empty();
    size_t at = 0;
    for (const TraceFrame &frame : frames) {
        // A length of zero or beyond the remaining bytes ends the cutting; what is left goes on
        // one line without words, so no byte is lost.
        if (frame.length == 0 || frame.length > n - at) break;
        bytes_line(run.time_at(at), direction, run.speed, frame.words, run.bytes.data() + at, frame.length, out);
        at += frame.length;
    }
    if (at < n) bytes_line(run.time_at(at), direction, run.speed, "", run.bytes.data() + at, n - at, out);
}

void TraceLines::write_echo(std::string &out)
{
    if (echo_.empty()) return;
    bytes_line(echo_us_, '=', echo_speed_, "echoed " + std::to_string(echo_.size()), echo_.data(), echo_.size(), out);
    echo_.clear();
}

// The PC's run and the radio's answer to it are both complete.
void TraceLines::settle_exchange(std::string &out)
{
    const bool echoed = pc_.bytes.size() == 1 && radio_.bytes.size() == 1 && pc_.bytes[0] == radio_.bytes[0] &&
                        pc_.speed == radio_.speed;
    if (echoed) {
        // A full line is written when the next echoed byte arrives: 300 bytes at one speed give a
        // line of 256, and the other 44 wait in echo_.
        if (!echo_.empty() && (echo_speed_ != pc_.speed || echo_.size() >= ECHO_LINE_BYTES)) write_echo(out);
        if (echo_.empty()) {
            echo_speed_ = pc_.speed;
            echo_us_ = pc_.chunks.front().second;
        }
        echo_.push_back(pc_.bytes[0]);
        request_had_frames_ = false;
    } else {
        write_echo(out);
        if (!pc_.bytes.empty()) write_run(pc_, true, out);
        // pc_ may be empty here because round_ended already wrote the request; request_had_frames_
        // still holds its result, so a late answer is described all the same.
        write_run(radio_, request_had_frames_, out);
        if (!radio_.bytes.empty()) request_had_frames_ = false;
    }
    pc_.clear();
    radio_.clear();
}

void TraceLines::add(const TraceEvent &event, std::string &out)
{
    switch (event.kind) {
    case TraceEventKind::sent:
        if (event.bytes.empty()) return;
        // Sending after something was received starts a new exchange; sending again without an
        // answer extends the run, unless the speed changed.
        if (!radio_.bytes.empty() || (!pc_.bytes.empty() && pc_.speed != event.speed)) settle_exchange(out);
        pc_.add(event);
        return;
    case TraceEventKind::received:
        if (event.bytes.empty()) return;
        if (!radio_.bytes.empty() && radio_.speed != event.speed) settle_exchange(out);
        radio_.add(event);
        return;
    case TraceEventKind::discarded: {
        flush(out);
        out += trace_time_text(event.us);
        out += " discarded " + std::to_string(event.bytes.size()) + " bytes unread ";
        append_hex(event.bytes.data(), event.bytes.size(), out);
        out += '\n';
        return;
    }
    case TraceEventKind::opened:
    case TraceEventKind::closed:
        flush(out);
        // Bytes after a port opens or closes answer no earlier request, so they are not described
        // as an answer.
        request_had_frames_ = false;
        out += trace_time_text(event.us) + " port " + event.text;
        out += event.kind == TraceEventKind::opened ? " opened " + std::to_string(event.speed) + "\n" : " closed\n";
        return;
    case TraceEventKind::note:
        flush(out);
        out += trace_time_text(event.us) + " " + event.text + "\n";
        return;
    }
}

void TraceLines::round_ended(bool idle, std::string &out)
{
    if (idle) {
        flush(out);
        return;
    }
    if (pc_.bytes.empty() || !radio_.bytes.empty() || describer_ == nullptr) return;
    size_t whole = 0;
    for (const TraceFrame &frame : describer_(true, pc_.bytes.data(), pc_.bytes.size())) whole += frame.length;
    // Bytes beyond the frames found may be the start of another frame, so the run stays held: a
    // 6-byte frame in 10 sent bytes waits for more.
    if (whole != pc_.bytes.size()) return;
    write_echo(out);
    write_run(pc_, true, out);
    // Only the run is cleared; request_had_frames_ stays set for the answer still to come.
    pc_.clear();
}

void TraceLines::flush(std::string &out)
{
    if (!pc_.bytes.empty() || !radio_.bytes.empty()) settle_exchange(out);
    // Comes after the settling, which may just have added a byte to echo_.
    write_echo(out);
}
