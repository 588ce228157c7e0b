// The packet loop: the order of the operations, the interrupt mask kept around
// every command, and what a failure leaves.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "command/protocol.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "images/packed_image.h"
#include "platform/interrupt_controller.h"
#include "platform/operator_stop.h"
#include "tests/command/recording_protocol.h"
#include "tests/support/scratch_dir.h"

namespace {

// The checks below can tell a restored mask from the one set for a command only while this value
// differs from PIC_SERIAL_ONLY_MASK.
constexpr uint8_t MASK_BEFORE = 0x9C;

// Each test gets a fresh protocol that records its calls and the mask seen at each one. A test
// sets how many blocks and pairs there are and which call fails or is stopped, runs Packet_Loop
// and compares the record.
class PacketLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        protocol.interrupt_controller().write_mask(MASK_BEFORE);
        // Must come after write_mask: otherwise the set-up write would stand first in
        // mask_writes() and the comparison with exactly two writes would fail.
        protocol.interrupt_controller().forget_history();
    }
    // Holds for one command since the last forget_history(), because the whole write history is
    // compared; a second masked command would add further writes. It also reads masks_seen at the
    // index of calls, so the two lists must be cleared together.
    void expect_mask_kept_around_command()
    {
        EXPECT_EQ(protocol.saved_pic_mask, MASK_BEFORE);
        EXPECT_EQ(protocol.interrupt_controller().mask_writes(), (std::vector<uint8_t>{PIC_SERIAL_ONLY_MASK, MASK_BEFORE}));
        EXPECT_EQ(protocol.interrupt_controller().read_mask(), MASK_BEFORE);
        // Every operation runs masked; the response comes after the clean-up.
        for (size_t i = 0; i < protocol.calls.size(); ++i)
            EXPECT_EQ(protocol.masks_seen[i], protocol.calls[i] == "response" ? MASK_BEFORE : PIC_SERIAL_ONLY_MASK)
                << protocol.calls[i];
    }
    RecordingProtocol protocol;
};

TEST_F(PacketLoop, RunsEveryBlockAndPairInOrderThenTheResponse)
{
    // Two blocks of two pairs give 12 calls: one "set", then twice a "translate" with two send and
    // wait pairs, then one "response". The pair number starts again at 0 in each block.
    protocol.blocks = 2;
    protocol.pairs = 2;
    EXPECT_EQ(protocol.Packet_Loop("0403000000000200"), RESULT_OK);
    const std::vector<std::string> expected = {
        "set", "translate", "send 0", "wait 0", "send 1", "wait 1",
        "translate", "send 0", "wait 0", "send 1", "wait 1", "response"};
    EXPECT_EQ(protocol.calls, expected);
    EXPECT_EQ(protocol.remaining_blocks, 0);
    expect_mask_kept_around_command();
}

TEST_F(PacketLoop, ParseFailureCallsNoOperation)
{
    EXPECT_EQ(protocol.Packet_Loop("040400000000000A"), RESULT_BAD_MEMORY_FIELD);
    EXPECT_TRUE(protocol.calls.empty());
    // With no calls recorded the per-call loop checks nothing, but the two mask writes are still
    // expected: the mask is set and put back even when parsing fails.
    expect_mask_kept_around_command();
}

struct FailureCase {
    const char *fail_call;
    std::vector<std::string> calls;
    // Counted from the 3 blocks each case starts with. A failing "set" leaves 3, as no block has
    // begun; a failing "translate" already leaves 2, so the count goes down before the block's
    // outcome is known.
    int remaining_after;
};

TEST_F(PacketLoop, FirstFailureEndsTheCommandWithoutResponse)
{
    const FailureCase cases[] = {
        {"set", {"set"}, 3},
        {"translate", {"set", "translate"}, 2},
        {"send 1", {"set", "translate", "send 0", "wait 0", "send 1"}, 2},
        {"wait 0", {"set", "translate", "send 0", "wait 0"}, 2},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.fail_call);
        // The cases share one fixture, so what the previous command recorded has to go first.
        protocol.calls.clear();
        protocol.masks_seen.clear();
        protocol.interrupt_controller().forget_history();
        protocol.blocks = 3;
        protocol.pairs = 2;
        protocol.fail_call = c.fail_call;
        protocol.fail_code = RESULT_ECHO_WRONG;
        EXPECT_EQ(protocol.Packet_Loop("03F119"), RESULT_ECHO_WRONG);
        EXPECT_EQ(protocol.calls, c.calls);
        EXPECT_EQ(protocol.remaining_blocks, c.remaining_after) << "counted down once for the failed block";
        expect_mask_kept_around_command();
    }
}

// The operator's stop starts no new frame: the command ends with 214 before
// the next send. A wait it cut short fails in its protocol's words (here 29,
// no acknowledgement); that is 214 too. A command begun after the stop sends
// nothing at all.
TEST_F(PacketLoop, TheOperatorsStopStartsNoNewFrame)
{
    // A stop during "send 0" still lets "wait 0" run, so the frame already sent gets its wait. In
    // the last case the stop falls in the first block's final wait, and the second block's
    // "translate" is not reached although blocks is 3.
    const struct {
        const char *stop_call;
        const char *fail_call;
        std::vector<std::string> calls;
    } cases[] = {
        {"send 0", "", {"set", "translate", "send 0", "wait 0"}},
        {"wait 0", "", {"set", "translate", "send 0", "wait 0"}},
        {"wait 0", "wait 0", {"set", "translate", "send 0", "wait 0"}},
        {"wait 1", "", {"set", "translate", "send 0", "wait 0", "send 1", "wait 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stop_call) + (*c.fail_call ? ", failing" : ""));
        protocol.calls.clear();
        protocol.masks_seen.clear();
        protocol.interrupt_controller().forget_history();
        protocol.blocks = 3;
        protocol.pairs = 2;
        protocol.stop_call = c.stop_call;
        protocol.fail_call = c.fail_call;
        protocol.fail_code = RESULT_NO_ACKNOWLEDGE;
        EXPECT_EQ(protocol.Packet_Loop("0403000000000200"), RESULT_STOPPED_BY_OPERATOR);
        EXPECT_EQ(protocol.calls, c.calls);
        expect_mask_kept_around_command();

        protocol.calls.clear();
        EXPECT_EQ(protocol.Packet_Loop("0403000000000200"), RESULT_STOPPED_BY_OPERATOR);
        EXPECT_TRUE(protocol.calls.empty()) << "a command after the stop";
        // The stop outlives the command, so without this the next case would begin stopped and
        // record no calls. The checks in this loop are EXPECT, not ASSERT, so that a failed one
        // cannot leave the test before this line.
        clear_operator_stop();
    }
}

TEST_F(PacketLoop, NoBlocksSendsNothingAndSucceeds)
{
    protocol.blocks = 0;
    EXPECT_EQ(protocol.Packet_Loop("03F119"), RESULT_OK);
    EXPECT_EQ(protocol.calls, (std::vector<std::string>{"set", "response"}));
}

TEST_F(PacketLoop, PlainBaseCarriesOutNothing)
{
    PROTOCOL_BASE base;
    // The second and third commands give RESULT_OK on the recording protocol above, so the refusal
    // here comes from the base class and not from their text.
    for (const char *command : {"02F119", "03F119", "0403000000000200", "0503000000000002ABCD"})
        EXPECT_EQ(base.Packet_Loop(command), RESULT_NOT_SUPPORTED) << command;
}

TEST_F(PacketLoop, CleanUpClosesTheImageFileAndFreesTheTexts)
{
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    // The loader's list row needs a packed file that passes its check.
    std::vector<uint8_t> packed = blank_packed_image();
    seal_packed_image(packed);
    std::string error;
    ASSERT_TRUE(write_file_replacing(PACKED_IMAGE_FILE, packed, error)) << error;

    protocol.blocks = 1;
    protocol.open_image = true;
    // The failure comes after the image is open, so the checks below cover the clean-up on the
    // failing path.
    protocol.fail_call = "send 0";
    EXPECT_EQ(protocol.Packet_Loop("0C0000000000VOSK_BTS"), 99);
    ASSERT_NE(protocol.image_entry, nullptr);
    EXPECT_EQ(protocol.image_entry->handle, 0);
    EXPECT_TRUE(protocol.requested_image.empty());
    expect_mask_kept_around_command();

    // Guards the next check: fcntl also gives -1 for a descriptor that was never opened, which
    // would pass for a closed file.
    ASSERT_GT(protocol.opened_fd, 2);
    EXPECT_EQ(fcntl(protocol.opened_fd, F_GETFD), -1) << "the file the protocol opened is closed";
    protocol.images().delete_table_entry(0);
}

}  // namespace
