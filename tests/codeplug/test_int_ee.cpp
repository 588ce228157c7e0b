// The internal EEPROM conversion on radios built for each model type: the
// writes the radio receives, in order, and what it holds afterwards; the M_8
// allocation cut short at every point; a second run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "codeplug/block_access.h"
#include "codeplug/int_ee.h"
#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "sim/internal_ee_builder.h"
#include "tests/codeplug/conversion_cases.h"
#include "tests/codeplug/recording_writer.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/test_copies.h"
#include "upgrade/radio_tables.h"

namespace {

using namespace conversion_cases;

// Three images take part: before, as built and then patched by a test; RecordingWriter::radio_ee,
// what the simulated radio holds; and internal_ee, the PC's copy, which the conversion reads and
// keeps in step with its writes. load starts a run from before, and read_radio_again refreshes the
// copy after a run.
class Conversion : public RecordingWriterTest {
protected:
    void build(int type, SimM8 m_8, int entries)
    {
        InternalEeProfile profile;
        profile.model_type = type;
        profile.m_8 = m_8;
        profile.list_entries = entries;
        ASSERT_EQ(build_internal_ee(profile, before, &layout), "");
        load(before);
    }

    // Every block the builder made is valid, the IRB apart.
    void expect_blocks_valid()
    {
        for (const auto &[name, address] : layout.blocks) {
            if (name == "IRB") continue;
            // Only the address goes in; checksum_ok is filled in by the call. Starting from zero
            // for each block keeps one block's result from passing for the next one's.
            s_blk_state_t s{};
            s.address = address;
            get_int_small_block_state(test_copies, &s);
            EXPECT_EQ(s.checksum_ok, 1) << name;
        }
    }

    Bytes before;
    InternalEeLayout layout;
};

TEST_F(Conversion, EachModelTypeGetsItsWritesInOrder)
{
    for (const ConversionCase &c : CONVERSIONS) {
        SCOPED_TRACE(c.what);
        build(c.type, c.m_8, c.entries);
        writes().clear();
        ASSERT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(c.type)), RESULT_OK);

        const Bytes after = RecordingWriter::radio_ee;
        EXPECT_EQ(writes(), expected_writes(c.writes, layout, after));
        // The radio holds the old bytes with exactly these writes applied, and
        // the copy holds what the radio holds.
        Bytes expected = before;
        // Replaying in order lets a later write to the same address win, as in the radio. A change
        // that reached the radio without being recorded would show in the comparison.
        for (const RadioWrite &w : writes()) std::copy(w.data.begin(), w.data.end(), expected.begin() + w.address);
        EXPECT_EQ(after, expected);
        EXPECT_EQ(copy(), after);
        expect_blocks_valid();
    }
}

TEST_F(Conversion, ASecondRunWritesNothing)
{
    for (const ConversionCase &c : CONVERSIONS) {
        SCOPED_TRACE(c.what);
        build(c.type, c.m_8, c.entries);
        ASSERT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(c.type)), RESULT_OK);
        const Bytes once = RecordingWriter::radio_ee;
        writes().clear();
        // The second run starts from what the radio now holds, not from the copy the first run
        // left in memory.
        read_radio_again();
        ASSERT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(c.type)), RESULT_OK);
        // writes().front() is evaluated only when the check fails, and then the list is not empty.
        EXPECT_TRUE(writes().empty()) << writes().front();
        EXPECT_EQ(RecordingWriter::radio_ee, once);
    }
}

TEST_F(Conversion, ANewM8IsValidAndTheFirstFreeAddressMovesPastIt)
{
    build(3, SimM8::Absent, 3);
    ASSERT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(3)), RESULT_OK);
    // layout keeps the first free address as it was before the run: M+8 must name it, and the
    // first-free vector then moves on by the 15 bytes of the block.
    const unsigned b = layout.first_free;
    EXPECT_EQ(get_int_vector(test_copies, layout.at("M") + 8), b);
    EXPECT_EQ(get_int_vector(test_copies, FIRST_FREE), b + 15);
    EXPECT_EQ(Bytes(internal_ee + b, internal_ee + b + 15), M_8_TEMPLATE);
}

TEST_F(Conversion, Type11WithNineEntriesChangesH6OfTheFirstSevenOnly)
{
    build(11, SimM8::Zeroed, 9);
    // Entries 7 and 8 hold values that entries 0 and 1 would convert.
    before[layout.at("H(7)") + 6] = 0x23;
    before[layout.at("H(8)") + 6] = 0x29;
    // The bytes were patched after the builder had sealed the blocks, so the checksums have to be
    // made right again before loading.
    reseal(before, layout.at("H(7)"));
    reseal(before, layout.at("H(8)"));
    load(before);
    ASSERT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(11)), RESULT_OK);
    std::string list;
    // Writes are compared in order and the entries are converted from the last to the first, so i
    // counts down. Entry 2 adds H(2)+06=2A, then H(2)+07=BF, then H(2)#; entry 1 has no +06 write.
    for (int i = 8; i >= 0; --i) {
        const std::string h = "H(" + std::to_string(i) + ")";
        const char *h_6[] = {"22", nullptr, "2A", nullptr, "2F", nullptr, "35", nullptr, nullptr};
        if (h_6[i]) list += h + "+06=" + h_6[i] + " ";
        list += h + "+07=BF " + h + "# ";
    }
    EXPECT_EQ(writes(), expected_writes(IRB + M_11_12 + list + G_11_12 + E_11_14, layout, RecordingWriter::radio_ee));
    EXPECT_EQ(internal_ee[layout.at("H(7)") + 6], 0x23);
    EXPECT_EQ(internal_ee[layout.at("H(8)") + 6], 0x29);
}

TEST_F(Conversion, AFailingWriteEndsTheConversionWithItsCode)
{
    build(11, SimM8::Absent, 3);
    // fail_at counts from 0: writes 0 to 5 succeed and number 6 fails, which makes 7 attempts.
    RecordingWriter::fail_at = 6;
    RecordingWriter::failure_code = RESULT_RADIO_WRITE_FAILED;
    EXPECT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(11)), RESULT_RADIO_WRITE_FAILED);
    EXPECT_EQ(RecordingWriter::attempts, 7) << "nothing is tried after the failing write";
}

// ---------------------------------------------------------------- a radio cut short

// The radio converted without a cut, for comparison.
Bytes converted_once(const Bytes &image, int type)
{
    // Sets the radio and the copy alike, and leaves attempts at the number of writes the run took.
    // It overwrites radio_ee, so a caller must already have saved what it wants to compare.
    RecordingWriter::radio_ee = image;
    std::memcpy(internal_ee, image.data(), INTERNAL_EE_SIZE);
    RecordingWriter::fail_at = -1;
    RecordingWriter::attempts = 0;
    EXPECT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(type)), RESULT_OK);
    return RecordingWriter::radio_ee;
}

TEST_F(Conversion, ARadioCutAtAnyWriteAndConvertedAgainEndsAsOneNeverCut)
{
    for (int type : {0, 3, 11, 14, 37}) {
        build(type, SimM8::Absent, 3);
        const Bytes whole = converted_once(before, type);
        const long total = RecordingWriter::attempts;
        // total comes from the uncut run. Cut 0 leaves the radio untouched; cut total - 1 lacks
        // the final write alone.
        for (long cut = 0; cut < total; ++cut) {
            SCOPED_TRACE("type " + std::to_string(type) + ", power lost at write " + std::to_string(cut));
            load(before);
            RecordingWriter::attempts = 0;
            RecordingWriter::fail_at = cut;
            ASSERT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(type)), RecordingWriter::failure_code);
            RecordingWriter::fail_at = -1;
            read_radio_again();
            ASSERT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(type)), RESULT_OK);
            EXPECT_EQ(RecordingWriter::radio_ee, whole);
        }
    }
}

TEST_F(Conversion, AnM8AllocationCutShortIsFinishedByTheNextRun)
{
    // Writes 0 and 1 are the IRB bytes; 2, 3, 4 the allocation.
    struct Cut { const char *what; long fail_at; };
    // The allocation writes the vector at M+8, the block, then the first-free vector. Failing at 3
    // leaves the vector without its block; failing at 4 leaves both, but the first-free vector
    // still at b.
    const Cut cuts[] = {{"after the vector at M+8", 3}, {"after the block itself", 4}};
    for (const Cut &cut : cuts) {
        SCOPED_TRACE(cut.what);
        build(3, SimM8::Absent, 3);
        const unsigned b = layout.first_free;
        RecordingWriter::attempts = 0;
        RecordingWriter::fail_at = cut.fail_at;
        ASSERT_NE(upgrade_internal_ee(test_copies, internal_ee_rules(3)), RESULT_OK);
        ASSERT_EQ(get_int_vector(test_copies, layout.at("M") + 8), b);

        RecordingWriter::fail_at = -1;
        read_radio_again();
        // M+8 and the first-free vector both naming b is the state the next run must take for an
        // unfinished allocation.
        ASSERT_EQ(get_int_vector(test_copies, FIRST_FREE), b) << "the cut left the first-free vector behind";
        // Both cuts expect the same writes: the block is written again even if it is complete, the
        // vector at M+8 is not.
        writes().clear();
        ASSERT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(3)), RESULT_OK);
        const Bytes after = RecordingWriter::radio_ee;
        // The rest of the allocation, then the conversion as it goes on; the
        // IRB bytes are in the radio already.
        std::vector<RadioWrite> expected = {
            {b, M_8_TEMPLATE},
            {FIRST_FREE, {static_cast<uint8_t>((b + 15) >> 8), static_cast<uint8_t>(b + 15)}},
        };
        for (const RadioWrite &w : expected_writes(M_EVERY_TYPE + E_OTHERS, layout, after)) expected.push_back(w);
        EXPECT_EQ(writes(), expected);
        EXPECT_EQ(after, converted_once(before, 3));
    }
}

TEST_F(Conversion, NoRoomForANewM8RefusesTheConversionBeforeAnyWrite)
{
    // The first-free vector names the IRB, erased memory, or a place too near
    // the end for the 15 bytes.
    for (unsigned first_free : {0x000u, 0x020u, 0x1F2u, 0xFFFFu}) {
        SCOPED_TRACE(first_free);
        build(3, SimM8::Absent, 3);
        before[FIRST_FREE] = static_cast<uint8_t>(first_free >> 8);
        before[FIRST_FREE + 1] = static_cast<uint8_t>(first_free);
        load(before);
        writes().clear();
        EXPECT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(3)), RESULT_INTERNAL_EE_CHECKSUM);
        EXPECT_TRUE(writes().empty());
        // The refusal must also leave the PC's copy as it was loaded, so model 2 can be converted
        // from it next.
        EXPECT_EQ(copy(), before);
        // A model that needs no M_8 is converted as ever.
        EXPECT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(2)), RESULT_OK);
    }
    // The last place that holds it.
    build(3, SimM8::Absent, 3);
    // 0x1F1 + 15 = 0x200, so the block just ends with the memory; 0x1F2 above would need one byte
    // more.
    before[FIRST_FREE] = 0x01;
    before[FIRST_FREE + 1] = 0xF1;
    load(before);
    EXPECT_EQ(upgrade_internal_ee(test_copies, internal_ee_rules(3)), RESULT_OK);
}

}  // namespace
