// The wire trace over a real pseudo-terminal: every byte each way with its
// time and the line speed, the ports' opening and closing, and the frames the
// describer finds, each after its last byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "platform/serial_trace.h"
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
        long long time = -1;
        fields >> time;
        EXPECT_GE(time, last_time) << "times only grow: " << line;
        last_time = time;
        std::string rest;
        std::getline(fields, rest);
        lines.push_back(rest.substr(1));
    }
    return lines;
}

// A describer that calls a run of at least two bytes a frame.
std::vector<std::string> two_or_more(bool from_pc, const unsigned char *bytes, size_t n)
{
    if (n < 2) return {};
    return {std::string(from_pc ? "request " : "reply ") + std::to_string(n) + " from " + std::to_string(bytes[0])};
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

TEST_F(SerialTraceTest, WritesEveryByteBothWaysWithTheSpeedAndThePortsLife)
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
        "> 19200 F1", "> 19200 19", "< 19200 50",
        "> 4114 01", "< 4114 A2", "< 4114 33",
        "port " + pty.slave_path() + " closed",
    };
    EXPECT_EQ(expected, untimed_lines(trace));
}

TEST_F(SerialTraceTest, FramesFollowTheirBytesAndAnAnswerCountsOnlyAfterARequestFrame)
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
        "> 9600 01", "< 9600 02", "< 9600 03",
        "> 9600 04", "> 9600 05", "> frame request 2 from 4",
        "< 9600 06", "< 9600 07", "< frame reply 2 from 6",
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
        "> 9600 04", "> 9600 05", "> frame request 2 from 4",
        "< 9600 06", "< 9600 07", "< 9600 06", "< 9600 07", "< frame reply 4 from 6",
        "discarded 06 07",
        "> 9600 08", "> 9600 09", "> frame request 2 from 8",
        "< 9600 0A", "< 9600 0B", "< frame reply 2 from 10",
        "port " + pty.slave_path() + " closed",
    };
    EXPECT_EQ(expected, untimed_lines(trace));
}

TEST_F(SerialTraceTest, AFileThatCannotBeWrittenIsRefusedAndNothingIsTraced)
{
    EXPECT_NE(0, start_serial_trace(dir.file("no-such-dir/wire.trace")));
    EXPECT_EQ(nullptr, serial_trace_observer());
}

}  // namespace
