// The wire trace's lines from the ports' reports, without a port or a clock:
// runs one way, frames cut by the describer, echoed runs, and every other
// event ending the runs held.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/serial_trace_lines.h"

namespace {

// A frame is its first byte's count of bytes; what the PC sent counts only
// when it is all whole frames, as the service protocol's describer does it.
std::vector<TraceFrame> counted_frames(bool from_pc, const unsigned char *bytes, size_t n)
{
    std::vector<TraceFrame> frames;
    for (size_t at = 0; at < n;) {
        const size_t length = bytes[at];
        if (length == 0 || length > n - at) break;
        frames.push_back({length, (from_pc ? "request " : "reply ") + std::to_string(length)});
        at += length;
    }
    if (from_pc) {
        size_t covered = 0;
        for (const TraceFrame &f : frames) covered += f.length;
        if (covered != n) frames.clear();
    }
    return frames;
}

constexpr int64_t T = 1000000;  // events one second apart: the time tells them apart
constexpr long SLOW = 4114;
constexpr long FAST = 19200;

// The events of one case, each a second after the one before.
struct Script {
    std::vector<TraceEvent> events;
    Script &bytes(TraceEventKind kind, std::vector<unsigned char> b, long speed = SLOW)
    {
        TraceEvent e;
        e.us = T * static_cast<int64_t>(events.size() + 1);
        e.kind = kind;
        e.speed = speed;
        e.bytes = std::move(b);
        events.push_back(e);
        return *this;
    }
    Script &sent(std::vector<unsigned char> b, long speed = SLOW) { return bytes(TraceEventKind::sent, b, speed); }
    Script &received(std::vector<unsigned char> b, long speed = SLOW)
    {
        return bytes(TraceEventKind::received, b, speed);
    }
    Script &echo(unsigned char b, long speed = SLOW) { return sent({b}, speed).received({b}, speed); }
    Script &note(const std::string &text)
    {
        bytes(TraceEventKind::note, {});
        events.back().text = text;
        return *this;
    }
};

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> run_script(const Script &script, TraceFrameDescriber describer)
{
    TraceLines lines(describer);
    std::string out;
    for (const TraceEvent &e : script.events) lines.add(e, out);
    lines.flush(out);
    return lines_of(out);
}

struct LinesCase {
    const char *what;
    Script script;
    std::vector<std::string> lines;
};

TEST(TraceLines, RunsFramesAndEchoesBecomeOneLineEach)
{
    Script echoes;
    echoes.sent({0xFF}).sent({0x00, 0x01}).received({0xA2, 0x01}).echo(0x02).echo(0x03).note("done");
    Script wrong_echo;
    wrong_echo.echo(0x02).sent({0x03}).received({0x02}).echo(0x04);
    Script speeds;
    speeds.sent({0x10}, FAST).sent({0x20}, SLOW).received({0x50}, SLOW).received({0x51}, FAST);
    Script frames;
    frames.sent({0x02, 0xAA, 0x03, 0xBB, 0xCC}, FAST).received({0x01, 0x02, 0x77}, FAST).received({0x99}, FAST);
    Script no_request;
    no_request.sent({0x05, 0x01}, FAST).received({0x01, 0x01}, FAST);
    Script note_ends;
    note_ends.sent({0x00}).note("timeout after 10 ms awaiting 1 byte, 0 came").received({0x00});
    Script discarded;
    discarded.sent({0x00}, FAST).received({0x00, 0x50}, FAST);
    discarded.bytes(TraceEventKind::discarded, {0x50}, 0);

    const std::vector<LinesCase> cases = {
        {"the bootstrap's lead, its lock answer, then echoes", echoes,
         {"1.000000 > 4114 FF0001", "3.000000 < 4114 A201", "4.000000 = 4114 echoed 2 0203", "8.000000 done"}},
        {"a wrong echo ends the echoed run", wrong_echo,
         {"1.000000 = 4114 echoed 1 02", "3.000000 > 4114 03", "4.000000 < 4114 02", "5.000000 = 4114 echoed 1 04"}},
        {"a change of speed ends a run", speeds,
         {"1.000000 > 19200 10", "2.000000 > 4114 20", "3.000000 < 4114 50", "4.000000 < 19200 51"}},
        {"frames of a request and of its answer, each with its own bytes and the time of its chunk", frames,
         {"1.000000 > 19200 request 2 02AA", "1.000000 > 19200 request 3 03BBCC", "2.000000 < 19200 reply 1 01",
          "2.000000 < 19200 reply 2 0277", "3.000000 < 19200 99"}},
        {"an answer to what was no request is not described", no_request,
         {"1.000000 > 19200 0501", "2.000000 < 19200 0101"}},
        {"a note ends what is held", note_ends,
         {"1.000000 > 4114 00", "2.000000 timeout after 10 ms awaiting 1 byte, 0 came", "3.000000 < 4114 00"}},
        {"bytes thrown away", discarded, {"1.000000 > 19200 00", "2.000000 < 19200 0050", "3.000000 discarded 1 bytes unread 50"}},
    };
    for (const LinesCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.lines, run_script(c.script, counted_frames));
    }
}

TEST(TraceLines, AnEchoedRunIsCutIntoLinesOfBoundedLength)
{
    Script script;
    const size_t n = ECHO_LINE_BYTES + 3;
    for (size_t i = 0; i < n; ++i) script.echo(static_cast<unsigned char>(i));
    const std::vector<std::string> lines = run_script(script, nullptr);
    ASSERT_EQ(2u, lines.size());
    const std::string first = "1.000000 = 4114 echoed " + std::to_string(ECHO_LINE_BYTES) + " 000102";
    EXPECT_EQ(first, lines[0].substr(0, first.size()));
    EXPECT_EQ(2 * ECHO_LINE_BYTES, lines[0].size() - lines[0].rfind(' ') - 1);
    EXPECT_EQ(std::to_string(2 * ECHO_LINE_BYTES + 1) + ".000000 = 4114 echoed 3 000102", lines[1]);
}

// A request that is whole frames is written at the end of the writer's round,
// before its answer comes (a FLASH erase keeps the radio quiet for seconds);
// the answer is still described. An idle round writes what is held.
TEST(TraceLines, AWholeRequestGoesOutAtTheRoundsEndAndAnIdleRoundWritesTheRest)
{
    Script script;
    script.sent({0x02, 0xAA}, FAST).received({0x01}, FAST).sent({0x05}, FAST);
    TraceLines lines(counted_frames);
    std::string out;
    lines.add(script.events[0], out);
    EXPECT_EQ("", out) << "written when the round ends";
    lines.round_ended(false, out);
    EXPECT_EQ("1.000000 > 19200 request 2 02AA\n", out);
    out.clear();
    lines.add(script.events[1], out);
    lines.round_ended(false, out);
    EXPECT_EQ("", out) << "an answer may still be coming";
    lines.round_ended(true, out);
    EXPECT_EQ("2.000000 < 19200 reply 1 01\n", out);
    out.clear();
    lines.add(script.events[2], out);
    lines.round_ended(false, out);
    EXPECT_EQ("", out) << "no whole request: more may come, or its echo";
    lines.flush(out);
    EXPECT_EQ("3.000000 > 19200 05\n", out);
}

}  // namespace
