// The wire trace over a real pseudo-terminal: the bytes each way with their
// time and the line speed, the ports' opening and closing, the frames the
// describer finds, bytes thrown away, and timed reads that gave up.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "platform/serial_trace.h"
#include "platform/timed_reads.h"
#include "tests/platform/pty_pair.h"
#include "tests/support/scratch_dir.h"

namespace {

// Lines of the trace without their time stamps (and without the comments).
std::vector<std::string> untimed_lines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    long long last_time = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        long long seconds = -1, us = -1;
        char point = 0;
        fields >> seconds >> point >> us;
        EXPECT_EQ('.', point) << line;
        const long long time = seconds * 1000000 + us;
        EXPECT_GE(time, last_time) << "times only grow: " << line;
        last_time = time;
        std::string rest;
        std::getline(fields, rest);
        lines.push_back(rest.substr(1));
    }
    return lines;
}

// A describer that calls a run of at least two bytes a frame.
std::vector<TraceFrame> two_or_more(bool from_pc, const unsigned char *bytes, size_t n)
{
    if (n < 2) return {};
    return {{n, std::string(from_pc ? "request " : "reply ") + std::to_string(n) + " from " + std::to_string(bytes[0])}};
}

class SerialTraceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }
    void TearDown() override
    {
        finish_serial_trace();
        set_trace_frame_describer(nullptr);
    }

    // Sends bytes from the port and answers them from the radio's end.
    void exchange(SerialPort &port, const std::string &request, const std::string &answer)
    {
        port.write_block(reinterpret_cast<const unsigned char *>(request.data()), static_cast<int>(request.size()));
        ASSERT_EQ(request, pty.receive(request.size(), 1000));
        ASSERT_TRUE(pty.send(answer));
        unsigned char got[64];
        int taken = 0;
        for (int polls = 0; taken < static_cast<int>(answer.size()) && polls < 1000; ++polls) {
            port.wait_for_data(1);
            taken += port.read_block(got + taken, static_cast<int>(answer.size()) - taken);
        }
        ASSERT_EQ(static_cast<int>(answer.size()), taken);
    }

    ScratchDir dir;
    PtyPair pty;
};

TEST_F(SerialTraceTest, WritesTheBytesBothWaysWithTheSpeedAndThePortsLife)
{
    const std::string trace = dir.file("wire.trace");
    ASSERT_EQ(0, start_serial_trace(trace));
    {
        auto port = open_serial_port(pty.slave_path(), 19200, 'N', 8, 1);
        ASSERT_EQ(0, port->status());
        exchange(*port, "\xF1\x19", "P");
        ASSERT_EQ(0, port->set_line(4114, 'N', 8, 1));
        exchange(*port, "\x01", "\xA2\x33");
    }
    finish_serial_trace();
    const std::vector<std::string> expected = {
        "port " + pty.slave_path() + " opened 19200",
        "> 19200 F119", "< 19200 50",
        "> 4114 01", "< 4114 A233",
        "port " + pty.slave_path() + " closed",
    };
    EXPECT_EQ(expected, untimed_lines(trace));
}

TEST_F(SerialTraceTest, FramesCarryTheirWordsAndAnAnswerCountsOnlyAfterARequestFrame)
{
    set_trace_frame_describer(two_or_more);
    const std::string trace = dir.file("frames.trace");
    ASSERT_EQ(0, start_serial_trace(trace));
    {
        auto port = open_serial_port(pty.slave_path(), 9600, 'N', 8, 1);
        ASSERT_EQ(0, port->status());
        exchange(*port, "\x01", "\x02\x03");       // no request frame: its answer is not looked at
        exchange(*port, "\x04\x05", "\x06\x07");   // a request frame and its answer
    }
    finish_serial_trace();
    const std::vector<std::string> expected = {
        "port " + pty.slave_path() + " opened 9600",
        "> 9600 01", "< 9600 0203",
        "> 9600 request 2 from 4 0405",
        "< 9600 reply 2 from 6 0607",
        "port " + pty.slave_path() + " closed",
    };
    EXPECT_EQ(expected, untimed_lines(trace));
}

TEST_F(SerialTraceTest, BytesThrownAwayShowAsReceivedThenAsDiscarded)
{
    set_trace_frame_describer(two_or_more);
    const std::string trace = dir.file("discarded.trace");
    ASSERT_EQ(0, start_serial_trace(trace));
    {
        auto port = open_serial_port(pty.slave_path(), 9600, 'N', 8, 1);
        ASSERT_EQ(0, port->status());
        exchange(*port, "\x04\x05", "\x06\x07");
        ASSERT_TRUE(pty.send("\x06\x07"));  // the answer once more, unasked
        for (int polls = 0; port->received_count() < 2 && polls < 1000; ++polls) port->wait_for_data(1);
        port->clear_rx_buffer();
        port->clear_rx_buffer();  // nothing left: nothing traced
        exchange(*port, "\x08\x09", "\x0A\x0B");
    }
    finish_serial_trace();
    const std::vector<std::string> expected = {
        "port " + pty.slave_path() + " opened 9600",
        "> 9600 request 2 from 4 0405",
        "< 9600 reply 4 from 6 06070607",
        "discarded 2 bytes unread 0607",
        "> 9600 request 2 from 8 0809",
        "< 9600 reply 2 from 10 0A0B",
        "port " + pty.slave_path() + " closed",
    };
    EXPECT_EQ(expected, untimed_lines(trace));
}

// A timed read that gives up says how long it waited and what came; it ends
// the run before it, and the program's own notes fall in order between the bytes.
TEST_F(SerialTraceTest, ATimeOutSaysHowLongItWaitedAndWhatCame)
{
    const std::string trace = dir.file("timeout.trace");
    ASSERT_EQ(0, start_serial_trace(trace));
    constexpr int32_t WAIT_MS = 30;
    {
        auto port = open_serial_port(pty.slave_path(), 115200, 'N', 8, 1);
        ASSERT_EQ(0, port->status());
        trace_serial_note("step: asking");
        port->write_char(0x01);
        ASSERT_EQ("\x01", pty.receive(1, 1000));
        EXPECT_EQ(TIMED_OUT, ReadCharTimed(*port, WAIT_MS));
        ASSERT_TRUE(pty.send("\x02"));
        unsigned char buffer[3];
        EXPECT_EQ(TIMED_OUT, ReadBufferTimed(*port, buffer, 3, WAIT_MS));
    }
    finish_serial_trace();
    const std::vector<std::string> lines = untimed_lines(trace);
    ASSERT_EQ(7u, lines.size()) << ::testing::PrintToString(lines);
    EXPECT_EQ("step: asking", lines[1]);
    EXPECT_EQ("> 115200 01", lines[2]);
    int waited = 0;
    char rest[64] = "";
    ASSERT_EQ(2, std::sscanf(lines[3].c_str(), "timeout after %d ms %63[^\n]", &waited, rest)) << lines[3];
    EXPECT_GE(waited, WAIT_MS);
    EXPECT_LT(waited, WAIT_MS + 500);
    EXPECT_EQ(std::string("awaiting 1 byte, 0 came"), rest);
    EXPECT_EQ("< 115200 02", lines[4]);
    EXPECT_NE(std::string::npos, lines[5].find(" ms awaiting 3 bytes, 1 came")) << lines[5];
}

TEST_F(SerialTraceTest, AFileThatCannotBeWrittenIsRefusedAndNothingIsTraced)
{
    EXPECT_NE(0, start_serial_trace(dir.file("no-such-dir/wire.trace")));
    EXPECT_EQ(nullptr, serial_trace_observer());
}

}  // namespace
