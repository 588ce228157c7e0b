// The service protocol's replies, against a radio double on a fake port: how
// they are taken apart, which fault gives which code, how a frame is sent, and
// how the object lets go of its port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/protocol.h"
#include "core/result_codes.h"
#include "radio/protqdlp.h"
#include "tests/radio/service_radio_double.h"

namespace {

// ---- Replies and their faults ----

using QdlpReplies = ServiceProtocolTest;

// Each row sends one request through Packet_Loop and gives the double's raw bytes, the result code
// and the bytes that must stay in the port. The rows show a reply being taken in steps: the
// acknowledgement, then a head of three bytes (four for a 0xFF frame, whose length takes two),
// then the body. A head that does not arrive whole is RESULT_REPLY_MISSING, a body cut short is
// RESULT_REPLY_INCOMPLETE. The checksum is judged before the match with the request, so the
// mismatch rows are sealed.
TEST_F(QdlpReplies, AreJudgedByTheirFormAndNothingUnreceivedIsTested)
{
    const Bytes ack{QDLP_ACKNOWLEDGE};
    // Takes its first argument by value, so ack stays a single byte and can head the next answer
    // as well.
    auto then = [](Bytes a, const Bytes &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Sealing appends one checksum byte, so this frame is 5 bytes long; hence the 5 left unread
    // where reading stops at the acknowledgement.
    const Bytes good_short = sealed({0xF3, 0x19, 0x00, 0x00});
    struct Case {
        const char *name;
        const char *command;
        Bytes answer;
        int result;
        // Bytes still in the port when Packet_Loop returns, which shows how far it read. In the
        // "refused" row 4 bytes follow the acknowledgement and 1 is left, so the refusal was known
        // after three. A length of 0x8000 is turned down on the head alone, leaving both body
        // bytes.
        long left_unread;
    } cases[] = {
        {"no acknowledgement", "03F119", {}, RESULT_NO_ACKNOWLEDGE, 0},
        {"wrong acknowledgement", "03F119", then({0x51}, good_short), RESULT_NO_ACKNOWLEDGE, 5},
        {"wrong acknowledgement to a read", "0403000000000001", then({0x00}, good_short), RESULT_NO_ACKNOWLEDGE, 5},
        {"raw request answered by the acknowledgement alone", "02F119", then(ack, good_short), RESULT_OK, 5},
        {"refused", "03F119", then(ack, {0xF1, 0x19, 0xF5, 0xEE}), RESULT_RADIO_REFUSED, 1},
        {"no reply form", "03F119", then(ack, {0x12, 0x34, 0x56, 0x78, 0x9A}), RESULT_REPLY_CHECKSUM, 2},
        {"bad checksum", "03F119", then(ack, {0xF3, 0x19, 0x00, 0x00, 0x00}), RESULT_REPLY_CHECKSUM, 0},
        {"bad checksum of a read", "0403000000000001", then(ack, {0xFF, 0x11, 0x00, 0x05, 0, 0, 0, 0xAB, 0x00}),
         RESULT_REPLY_CHECKSUM, 0},
        {"no reply", "03F119", ack, RESULT_REPLY_MISSING, 0},
        {"two reply bytes", "03F119", then(ack, {0xF3, 0x19}), RESULT_REPLY_MISSING, 0},
        {"long reply without its low length", "0403000000000001", then(ack, {0xFF, 0x11, 0x00}), RESULT_REPLY_MISSING, 0},
        {"long reply without a body", "0403000000000001", then(ack, {0xFF, 0x11, 0x00, 0x05}), RESULT_REPLY_MISSING, 0},
        {"long reply cut short", "0403000000000001", then(ack, {0xFF, 0x11, 0x00, 0x05, 0, 0}), RESULT_REPLY_INCOMPLETE, 0},
        {"long reply of 0x8000 bytes", "0403000000000001", then(ack, {0xFF, 0x11, 0x80, 0x00, 0, 0}),
         RESULT_REPLY_INCOMPLETE, 2},
        {"long reply without a checksum", "03F119", then(ack, {0xFF, 0x11, 0x00, 0x00}), RESULT_REPLY_INCOMPLETE, 0},
        {"short reply cut short", "03F119", then(ack, {0xF3, 0x19, 0x00, 0x00}), RESULT_REPLY_INCOMPLETE, 0},
        {"status reply cut short", "03F119", then(ack, {0xF4, 0x19, 0x00, 0x00, 0x00}), RESULT_REPLY_INCOMPLETE, 0},
        // Well-formed frames that do not answer the request.
        {"read answered by a short reply", "0403000000000001", then(ack, good_short), RESULT_REPLY_MISMATCH, 0},
        {"read answered by a status reply", "0403000000000001", then(ack, sealed({0xF4, 0x11, 0, 0, 0})),
         RESULT_REPLY_MISMATCH, 0},
        {"read of 2 answered with 1 byte", "0403000000000002", then(ack, sealed({0xFF, 0x11, 0x00, 0x05, 0, 0, 0, 0xAB})),
         RESULT_REPLY_MISMATCH, 0},
        {"read answered from another address", "0403000000000001",
         then(ack, sealed({0xFF, 0x11, 0x00, 0x05, 0, 0, 1, 0xAB})), RESULT_REPLY_MISMATCH, 0},
        {"read answered by another operation", "0403000000000001",
         then(ack, sealed({0xFF, 0x17, 0x00, 0x05, 0, 0, 0, 0xAB})), RESULT_REPLY_MISMATCH, 0},
        {"write answered by a long frame", "050300000000000111",
         then(ack, sealed({0xFF, 0x17, 0x00, 0x05, 0, 0, 0, 0x11})), RESULT_REPLY_MISMATCH, 0},
        {"write answered by a short reply", "050300000000000111", then(ack, good_short), RESULT_REPLY_MISMATCH, 0},
        {"write answered by a refusal", "050300000000000111", then(ack, {0xF1, 0x17, 0x00}), RESULT_RADIO_REFUSED, 0},
        {"write answered by a status reply", "050300000000000111", then(ack, sealed({0xF4, 0x17, 0, 0, 0})),
         RESULT_OK, 0},
        {"raw request answered by a status reply", "03F119", then(ack, sealed({0xF4, 0x19, 0, 0, 0})), RESULT_OK, 0},
    };
    for (const Case &c : cases) {
        radio.frames.clear();
        // The lambda stays in radio.answer after this pass of the loop has ended, so it holds its
        // own copy of the answer and no reference to a local.
        const Bytes answer = c.answer;
        radio.answer = [answer](size_t, const Bytes &) { return answer; };
        EXPECT_EQ(link.protocol()->Packet_Loop(c.command), c.result) << c.name;
        EXPECT_EQ(port->received_count(), c.left_unread) << c.name;
        // Some rows leave bytes behind on purpose; they are dropped here so that the next row's
        // count covers its own answer alone.
        port->clear_rx_buffer();
    }
}

TEST_F(QdlpReplies, OfARawRequestStayInTheResponseBuffer)
{
    ASSERT_EQ(link.protocol()->Packet_Loop("03F119"), RESULT_OK);
    EXPECT_EQ(Bytes(link.protocol()->response(), link.protocol()->response() + 5), sealed({0xF3, 0x19, 0x00, 0x00}));
}

TEST_F(QdlpReplies, ThatReportAFailedWriteGive31WithTheReportWhateverTheChecksum)
{
    struct Case {
        const char *command;
        Bytes reply;
        Bytes report;
    } cases[] = {
        {"0502000081FF000103", {0xF4, 0x85, 0x01, 0x02, 0x03, 0x00}, {0x01, 0x02, 0x03}},
        {"0502000081FF000103", {0xF4, 0x85, 0x40, 0x07, 0x09, 0x77}, {0x01, 0x07, 0x09}},
        {"0502000081FF000103", sealed({0xF4, 0x85, 0x00, 0x07, 0x09}), {0x00, 0x07, 0x09}},
        {"03F119", {0xF3, 0x85, 0x02, 0x0A, 0x0B}, {0x01, 0x0A, 0x0B}},
    };
    for (const Case &c : cases) {
        Bytes answer{QDLP_ACKNOWLEDGE};
        answer.insert(answer.end(), c.reply.begin(), c.reply.end());
        radio.answer = [answer](size_t, const Bytes &) { return answer; };
        EXPECT_EQ(link.protocol()->Packet_Loop(c.command), RESULT_RADIO_WRITE_FAILED) << c.command;
        EXPECT_EQ(Bytes(link.protocol()->response(), link.protocol()->response() + 3), c.report) << c.command;
    }
}

TEST_F(QdlpReplies, ToAReadAreNotWriteReports)
{
    radio.answer = [](size_t, const Bytes &) {
        Bytes a{QDLP_ACKNOWLEDGE};
        // Length, address and checksum all suit a 1-byte read at address 0, so the second byte,
        // 0x85 in place of 0x11, is the one thing that can cause the mismatch.
        const Bytes f = sealed({0xFF, 0x85, 0x00, 0x05, 0x00, 0x00, 0x00, 0xAB});
        a.insert(a.end(), f.begin(), f.end());
        return a;
    };
    // Byte 1 of 0x85 is the failed-write report only in answer to a write; to a
    // read it is a frame of another operation.
    EXPECT_EQ(link.protocol()->Packet_Loop("0403000000000001"), RESULT_REPLY_MISMATCH);
}

TEST_F(QdlpReplies, ThatWouldNotFitInTheResponseBufferAreRefusedUnstored)
{
    // A raw reply lands at offset 0: a long frame of L + 4 bytes fits when L is
    // 1028 at most.
    auto long_reply = [](int length) {
        Bytes f{0xFF, 0x19, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
        f.resize(static_cast<size_t>(length) + 3, 0x5A);
        Bytes a{QDLP_ACKNOWLEDGE};
        const Bytes s = sealed(f);
        a.insert(a.end(), s.begin(), s.end());
        return a;
    };
    radio.answer = [&](size_t, const Bytes &) { return long_reply(RESPONSE_BUFFER_SIZE - 4); };
    EXPECT_EQ(link.protocol()->Packet_Loop("03F119"), RESULT_OK);
    EXPECT_EQ(link.protocol()->response()[RESPONSE_BUFFER_SIZE - 2], 0x5A);

    radio.answer = [&](size_t, const Bytes &) { return long_reply(RESPONSE_BUFFER_SIZE - 3); };
    EXPECT_EQ(link.protocol()->Packet_Loop("03F119"), RESULT_REPLY_INCOMPLETE);
    EXPECT_EQ(port->received_count(), RESPONSE_BUFFER_SIZE - 3) << "the body is left unread";
    port->clear_rx_buffer();

    // The last block of a 1024-byte read lands at offset 1020: its reply may
    // carry the 4 bytes asked, not more.
    int reads = 0;
    radio.answer = [&](size_t, const Bytes &frame) {
        if (++reads < 5) return radio.reply(frame);
        Bytes f{0xFF, 0x11, 0x00, 0x0D, frame[3], frame[4], frame[5]};
        f.resize(16, 0x66);
        Bytes a{QDLP_ACKNOWLEDGE};
        const Bytes s = sealed(f);
        a.insert(a.end(), s.begin(), s.end());
        return a;
    };
    EXPECT_EQ(link.protocol()->Packet_Loop("0403000000000400"), RESULT_REPLY_INCOMPLETE);
}

// ---- Sending ----

// A port whose transmitter takes a number of polls to empty, or never does.
class SlowTransmitterPort : public FakeSerialPort {
public:
    int busy_polls = 0;  // -1: never empty
    int polls = 0;
    int is_tx_empty() override
    {
        ++polls;
        // With busy_polls at 3 the first three polls say busy and the fourth says empty. A
        // negative value never gets as far as the comparison.
        return busy_polls >= 0 && polls > busy_polls;
    }
};

class QdlpSending : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<SlowTransmitterPort>();
        port = fake.get();
        protocol.use_port(std::move(fake), 115200);
        radio.attach(*port);
    }
    Protocol_QDLP protocol;
    SlowTransmitterPort *port = nullptr;
    ServiceRadioDouble radio;
};

TEST_F(QdlpSending, WaitsForTheTransmitterToEmpty)
{
    port->busy_polls = 3;
    EXPECT_EQ(protocol.Packet_Loop("03F119"), RESULT_OK);
    // Three busy polls and the one that finds the transmitter empty; polling stops there.
    EXPECT_EQ(port->polls, 4);
}

TEST_F(QdlpSending, GivesUpOnATransmitterThatNeverEmpties)
{
    port->busy_polls = -1;
    EXPECT_EQ(protocol.Packet_Loop("03F119"), RESULT_PORT_WRITE_FAILED);
    // The double had already answered with the acknowledgement and a 5-byte reply. All 6 bytes are
    // still there, so Packet_Loop gave up before it read anything.
    EXPECT_EQ(port->received_count(), 6) << "the answer was never waited for";
}

TEST_F(QdlpSending, ReportsAFailedWrite)
{
    port->fail_writes = 1;
    EXPECT_EQ(protocol.Packet_Loop("03F119"), RESULT_PORT_WRITE_FAILED);
    // The frame did not reach the radio, so the result comes from the port and not from a missing
    // answer.
    EXPECT_TRUE(radio.frames.empty());
}

// ---- End of the object ----

TEST(QdlpObject, TurnsDtrOffBeforeItClosesThePort)
{
    std::vector<std::string> events;
    class LoggingPort : public FakeSerialPort {
    public:
        explicit LoggingPort(std::vector<std::string> &log) : log_(log) {}
        ~LoggingPort() override { log_.push_back("closed"); }
        int set_dtr(int on) override
        {
            log_.push_back(on ? "dtr on" : "dtr off");
            return 0;
        }

    private:
        std::vector<std::string> &log_;
    };
    {
        Protocol_QDLP protocol;
        protocol.use_port(std::make_unique<LoggingPort>(events), 19200);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"dtr off", "closed"}));
}

}  // namespace
