// The loader's service protocol: requests, replies, refusals and faults, over a
// real pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sim/sim_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Plays the PC against a simulated radio: a test sets memory and faults, starts the loader, sends
// requests and compares the bytes that come back. The length given to exchange leaves out the
// leading 0x50, so its result is one byte longer. Memory is then checked with peek or in the
// radio's arrays, apart from the protocol, so a reply that claims more than was done is caught.
// The codes below pick the memory; replies carry them in the high half of the first address byte,
// so FLASH at 0xFDE1A reads 0x4F 0xDE 0x1A.
constexpr int EEPROM = 0;
constexpr int FLASH = 4;
constexpr int RAM = 8;

Bytes ack_and(const Bytes &reply)
{
    Bytes out{0x50};
    out.insert(out.end(), reply.begin(), reply.end());
    return out;
}

using SimServiceTest = SimFixture;

// The length field counts three address bytes, the data and the checksum: 3 + 4 + 1 = 0x0008 here,
// and 3 + 255 + 1 = 0x0103 for the FLASH read. With the two leading bytes and the length itself, a
// reply is the data plus 8.
TEST_F(SimServiceTest, ReadAcrossBothEepromsGivesALongReply)
{
    ASSERT_TRUE(radio.poke(EEPROM, 0x01FE, {0x11, 0x22, 0x33, 0x44}));
    start_in_loader();
    EXPECT_EQ(ack_and(with_checksum({0xFF, 0x11, 0x00, 0x08, 0x00, 0x01, 0xFE, 0x11, 0x22, 0x33, 0x44})),
              exchange(read_request(EEPROM, 0x01FE, 4), 12));
    // The poke at 0x01FE ran over the end of the internal EEPROM, so its last two bytes must open
    // the external one.
    EXPECT_EQ((Bytes{0x33, 0x44}), radio.peek(EEPROM, SIM_EXTERNAL_EE_BASE, 2));

    // The largest read the PC asks for, from FLASH with its 20-bit address.
    const Bytes reply = exchange(read_request(FLASH, 0xFDE1A, 255), 255 + 8);
    ASSERT_EQ(1u + 255 + 8, reply.size());
    EXPECT_EQ((Bytes{0x50, 0xFF, 0x11, 0x01, 0x03, 0x4F, 0xDE, 0x1A}), Bytes(reply.begin(), reply.begin() + 8));
    EXPECT_TRUE(checksum_good(Bytes(reply.begin() + 1, reply.end())));
}

TEST_F(SimServiceTest, WritesAreAppliedAndConfirmed)
{
    start_in_loader();
    // 0x81FF is the last EEPROM address: one byte fits, while two from here are refused with
    // reason 0x01 in the cases below.
    EXPECT_EQ(ack_and(with_checksum({0xF4, 0x17, 0x00, 0x81, 0xFF})),
              exchange(write_request(EEPROM, 0x81FF, {0x03}), 6));
    EXPECT_EQ(0x03, radio.peek(EEPROM, 0x81FF, 1).at(0));

    const Bytes block(512, 0xA5);
    EXPECT_EQ(ack_and(with_checksum({0xF4, 0x17, 0x80, 0x20, 0x00})), exchange(write_request(RAM, 0x2000, block), 6));
    EXPECT_EQ(block, radio.peek(RAM, 0x2000, 512));

    // FLASH programming clears bits; a second pass may clear more of them.
    EXPECT_EQ(7u, exchange(write_request(FLASH, 0x12345, {0xF0, 0x0F}), 6).size());
    EXPECT_EQ(7u, exchange(write_request(FLASH, 0x12345, {0x30, 0x0F}), 6).size());
    EXPECT_EQ((Bytes{0x30, 0x0F}), radio.peek(FLASH, 0x12345, 2));
    // The EEPROM write, the RAM write and the two FLASH passes.
    EXPECT_EQ(4, radio.frames_handled());
}

struct RefusedWriteCase {
    const char *name;
    int code;
    uint32_t address;
    Bytes data;
    uint8_t reason;
};

// Each case gives a write and the reason byte expected in its 0x85 reply.
class SimRefusedWriteTest : public SimFixture, public ::testing::WithParamInterface<RefusedWriteCase> {};

TEST_P(SimRefusedWriteTest, RefusedWriteReports85AndStoresNothing)
{
    const RefusedWriteCase &c = GetParam();
    // Sets up the flash_bit_set case: its write puts 0x00 at 0x0FFF, which is allowed, and 0x1F at
    // 0x1000, where 0x0F would need bit 4 turned from 0 to 1. The whole frame must be checked
    // before its first byte is stored.
    ASSERT_TRUE(radio.poke(FLASH, 0x1000, {0x0F}));
    // The injected fault is set for every case but meets just one: three bytes from 0x02FF cover
    // 0x0300, so the address need not be the first of the frame.
    radio.faults.refuse_write_at = 0x0300;
    radio.faults.refuse_write_memory = EEPROM;
    // The copies are taken after the poke, so they include the 0x0F.
    const auto internal = radio.internal_ee;
    const auto external = radio.external_ee;
    const auto flash = radio.flash;
    start_in_loader();
    EXPECT_EQ(ack_and(with_checksum({0xF4, 0x85, 0x01, c.reason, static_cast<uint8_t>(c.code)})),
              exchange(write_request(c.code, c.address, c.data), 6));
    // The arrays are read directly below, so the radio is stopped before the comparison.
    radio.stop();
    EXPECT_TRUE(internal == radio.internal_ee && external == radio.external_ee && flash == radio.flash);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SimRefusedWriteTest,
    ::testing::Values(RefusedWriteCase{"past_the_external_eeprom", EEPROM, 0x81FF, {1, 2}, 0x01},
                      RefusedWriteCase{"unknown_memory", 5, 0x0000, {1}, 0x02},
                      RefusedWriteCase{"flash_bit_set", FLASH, 0x0FFF, {0x00, 0x1F}, 0x03},
                      RefusedWriteCase{"injected", EEPROM, 0x02FF, {1, 2, 3}, 0x04}),
    [](const auto &case_info) { return std::string(case_info.param.name); });

TEST_F(SimServiceTest, RefusedFaultOnlyHitsItsMemory)
{
    radio.faults.refuse_write_at = 0x0300;
    radio.faults.refuse_write_memory = EEPROM;
    start_in_loader();
    // Index 2 follows the 0x50 and 0xF4: 0x17 confirms a write, 0x85 would refuse it.
    EXPECT_EQ(0x17, exchange(write_request(FLASH, 0x0300, {0x00}), 6).at(2));
}

// A radio that says it wrote what it never stored: the reply of a good write,
// and nothing of the frame in its memory; other memories, and writes that do
// not cover the address, as usual.
TEST_F(SimServiceTest, DroppedWriteIsConfirmedButNotStored)
{
    // The first write spans 0x1200 to 0x13FF and so covers this address; the one at 0x1400 starts
    // just past it.
    radio.faults.drop_write_at = 0x1234;
    radio.faults.drop_write_memory = FLASH;
    start_in_loader();
    EXPECT_EQ(ack_and(with_checksum({0xF4, 0x17, 0x40, 0x12, 0x00})),
              exchange(write_request(FLASH, 0x1200, Bytes(512, 0x5A)), 6));
    EXPECT_EQ(Bytes(512, 0xFF), radio.peek(FLASH, 0x1200, 512));
    EXPECT_EQ(7u, exchange(write_request(FLASH, 0x1400, {0x5A}), 6).size());
    EXPECT_EQ(7u, exchange(write_request(EEPROM, 0x1234, {0x5A}), 6).size());
    EXPECT_EQ((Bytes{0x5A}), radio.peek(FLASH, 0x1400, 1));
    EXPECT_EQ((Bytes{0x5A}), radio.peek(EEPROM, 0x1234, 1));
    // The dropped write counts as handled too.
    EXPECT_EQ(3, radio.frames_handled());
}

TEST_F(SimServiceTest, RefusedReadAnswersInTheF1Form)
{
    start_in_loader();
    // Two bytes from 0x81FF run one past the end. The refusal carries no address or reason, just
    // three bytes: 0xF1, 0x11 and the checksum 0xFD.
    EXPECT_EQ(ack_and(with_checksum({0xF1, 0x11})), exchange(read_request(EEPROM, 0x81FF, 2), 3));
    EXPECT_EQ(ack_and(with_checksum({0xF1, 0x11})), exchange(read_request(6, 0, 1), 3));
}

TEST_F(SimServiceTest, EraseSetsAllOfFlash)
{
    // Fresh FLASH already reads 0xFF, so without these marks at both ends an erase that did
    // nothing would pass.
    ASSERT_TRUE(radio.poke(FLASH, 0x00000, {0x00}));
    ASSERT_TRUE(radio.poke(FLASH, 0xFFFFF, {0x12}));
    start_in_loader();
    EXPECT_EQ(ack_and(with_checksum({0xF3, 0x15, 0x00, 0x00})), exchange(with_checksum({0xF2, 0x15, 0x40}), 5));
    radio.stop();
    EXPECT_TRUE(std::all_of(radio.flash.begin(), radio.flash.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(SimServiceTest, ExtensionStartsOnlyOnceSomethingIsInRam)
{
    start_in_loader();
    const Bytes start_extension = with_checksum({0xF1, 0x19});
    // 0xF1 + 0x19 is 0x0A in eight bits, and 0xFF - 0x0A gives the checksum 0xF5.
    ASSERT_EQ((Bytes{0xF1, 0x19, 0xF5}), start_extension);
    // The refusal has the same three bytes as the request, so the 0x50 in front is what tells it
    // from an echo.
    EXPECT_EQ(ack_and(with_checksum({0xF1, 0x19})), exchange(start_extension, 3));
    EXPECT_FALSE(radio.extension_running());
    ASSERT_EQ(7u, exchange(write_request(RAM, 0x2000, Bytes(16, 0x7E)), 6).size());
    EXPECT_EQ(ack_and(with_checksum({0xF3, 0x19, 0x00, 0x00})), exchange(start_extension, 5));
    EXPECT_TRUE(radio.extension_running());
}

TEST_F(SimServiceTest, SpoiltRequestGetsNoAnswerAndTheNextOneDoes)
{
    start_in_loader();
    Bytes spoilt = write_request(EEPROM, 0x0010, {0x55});
    // One flipped checksum bit spoils the frame and leaves its length and contents alone.
    spoilt.back() ^= 0x01;
    pc->send(spoilt);
    EXPECT_TRUE(pc->receive(1, SILENCE_MS).empty());
    EXPECT_EQ(0x00, radio.peek(EEPROM, 0x0010, 1).at(0));
    // Noise between frames is skipped.
    pc->send({0x00, 0x12});
    EXPECT_EQ(7u, exchange(write_request(EEPROM, 0x0010, {0x55}), 6).size());
    EXPECT_EQ(0x55, radio.peek(EEPROM, 0x0010, 1).at(0));
    // The spoilt frame is recorded but not handled, and the two noise bytes make no frame of their
    // own.
    EXPECT_EQ(2u, radio.service_frames().size());
    EXPECT_EQ(1, radio.frames_handled());
}

TEST_F(SimServiceTest, HalfAFrameIsDroppedWhenTheLineRests)
{
    start_in_loader();
    const Bytes request = read_request(EEPROM, 0, 4);
    pc->send(Bytes(request.begin(), request.begin() + 3));
    // The wait outlasts the frame gap. Were the three bytes kept, the next request would be read
    // as their continuation and go unanswered.
    EXPECT_TRUE(pc->receive(1, SIM_FRAME_GAP_MS + SILENCE_MS).empty());
    EXPECT_EQ(1u + 12, exchange(request, 12).size());
    const auto frames = radio.service_frames();
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(3u, frames[0].size());
    EXPECT_EQ(request, frames[1]);
}

TEST_F(SimServiceTest, RequestAtAnotherSpeedIsGarbledAndRecorded)
{
    start_in_loader(19200);
    pc->set_speed(9600);
    pc->send(read_request(EEPROM, 0, 1));
    EXPECT_TRUE(pc->receive(1, SILENCE_MS).empty());
    // One error for each byte of the seven-byte read request.
    EXPECT_EQ(7u, radio.speed_errors().size());
}

// The reply-side faults, each on frame 1 (frame 0 is answered as usual).
struct ReplyFaultCase {
    const char *name;
    // A pointer to member lets one test body set, and later recognise, whichever fault the case
    // names.
    long SimFaults::*fault;
};

class SimReplyFaultTest : public SimFixture, public ::testing::WithParamInterface<ReplyFaultCase> {};

TEST_P(SimReplyFaultTest, FaultShowsOnItsFrameOnly)
{
    radio.faults.*GetParam().fault = 1;
    start_in_loader();
    const Bytes request = read_request(EEPROM, 0x0000, 4);
    const Bytes good = exchange(request, 12);
    ASSERT_EQ(13u, good.size());
    pc->send(request);
    // Asks for a full answer of 13 bytes in every case; a missing or cut one comes back shorter
    // once the wait runs out.
    const Bytes answer = pc->receive(13, SILENCE_MS);
    const long SimFaults::*fault = GetParam().fault;
    if (fault == &SimFaults::no_ack_at_frame) {
        EXPECT_TRUE(answer.empty());
    } else if (fault == &SimFaults::bad_checksum_at_frame) {
        ASSERT_EQ(13u, answer.size());
        EXPECT_EQ(Bytes(good.begin(), good.end() - 1), Bytes(answer.begin(), answer.end() - 1));
        EXPECT_NE(good.back(), answer.back());
    } else if (fault == &SimFaults::duplicate_reply_at_frame) {
        EXPECT_EQ(good, answer);
        // The repeat includes the acknowledgement, so it is 13 bytes again. It must be drained
        // here, or it would be taken for the answer to frame 2.
        EXPECT_EQ(good, pc->receive(13, SILENCE_MS)) << "the same answer once more";
    } else {
        EXPECT_EQ(Bytes(good.begin(), good.begin() + 1 + 6), answer) << "acknowledgement and half the reply";
    }
    EXPECT_EQ(good, exchange(request, 12)) << "frame 2 is answered as usual";
}

INSTANTIATE_TEST_SUITE_P(Faults, SimReplyFaultTest,
                         ::testing::Values(ReplyFaultCase{"no_ack", &SimFaults::no_ack_at_frame},
                                           ReplyFaultCase{"bad_checksum", &SimFaults::bad_checksum_at_frame},
                                           ReplyFaultCase{"truncated", &SimFaults::truncated_reply_at_frame},
                                           ReplyFaultCase{"duplicate", &SimFaults::duplicate_reply_at_frame}),
                         [](const auto &case_info) { return std::string(case_info.param.name); });

TEST_F(SimServiceTest, SlowReplyComesAfterAPromptAcknowledgement)
{
    radio.faults.reply_delay_ms = 200;
    start_in_loader();
    pc->send(read_request(EEPROM, 0, 1));
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(Bytes{0x50}, pc->receive(1, ANSWER_TIMEOUT_MS));
    // The limit is half the delay, so an acknowledgement held back with the reply would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(100));
    EXPECT_EQ(9u, pc->receive(9, ANSWER_TIMEOUT_MS).size());
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(200));
}

TEST_F(SimServiceTest, PowerCutMidFrameKeepsEepromAndFlashLosesRamAndRestartsInBootstrap)
{
    // Frames count from 0: the three short writes are 0 to 2, and the 20-byte write is the one
    // cut.
    radio.faults.power_cut_at_frame = 3;
    start_in_loader();
    ASSERT_EQ(7u, exchange(write_request(EEPROM, 0x0100, {0x42}), 6).size());
    ASSERT_EQ(7u, exchange(write_request(FLASH, 0x20000, {0x24}), 6).size());
    ASSERT_EQ(7u, exchange(write_request(RAM, 0x2000, {0x99}), 6).size());
    pc->send(write_request(EEPROM, 0x0101, Bytes(20, 0x43)));
    EXPECT_TRUE(pc->receive(1, SILENCE_MS).empty());
    // The cut happens in the radio's own time and sends nothing to the PC, so the mode is polled.
    ASSERT_TRUE(eventually([&] { return radio.mode() == SimRadio::Mode::Bootstrap; }));
    radio.stop();

    EXPECT_EQ(0x42, radio.peek(EEPROM, 0x0100, 1).at(0));
    EXPECT_EQ(0x00, radio.peek(EEPROM, 0x0101, 1).at(0)) << "the cut frame was not applied";
    EXPECT_EQ(0x24, radio.peek(FLASH, 0x20000, 1).at(0));
    EXPECT_EQ(0x00, radio.peek(RAM, 0x2000, 1).at(0));
    const auto frames = radio.service_frames();
    ASSERT_EQ(4u, frames.size());
    // The record keeps what arrived before the cut, which must be less than the full request.
    EXPECT_LT(frames[3].size(), write_request(EEPROM, 0x0101, Bytes(20, 0x43)).size());
}

TEST_F(SimServiceTest, PowerCycleReturnsToBootstrapAndForgetsTheExtension)
{
    start_in_loader();
    ASSERT_EQ(7u, exchange(write_request(RAM, 0x2000, {0x99}), 6).size());
    radio.power_cycle();
    EXPECT_EQ(SimRadio::Mode::Bootstrap, radio.mode());
    EXPECT_EQ(0x00, radio.peek(RAM, 0x2000, 1).at(0));
    // 0 means no loader speed is set, as the radio is back in bootstrap.
    EXPECT_EQ(0, radio.loader_speed());
}

TEST_F(SimServiceTest, PacedReplyTakesItsWireTime)
{
    radio.pace_at_line_rate = true;
    start_in_loader(19200);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(1u + 263, exchange(read_request(FLASH, 0, 255), 263).size());
    const double elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    // Ten bit times a byte: 271 bytes make 2710 bits, about 141 ms at 19200. The accepted range is
    // therefore about 127 to 282 ms, with more room above for a busy machine.
    const double wire_ms = (7 + 1 + 263) * 10 * 1000.0 / 19200;  // request, acknowledgement, reply
    EXPECT_GE(elapsed_ms, 0.9 * wire_ms);
    EXPECT_LE(elapsed_ms, 2.0 * wire_ms);
}

}  // namespace
