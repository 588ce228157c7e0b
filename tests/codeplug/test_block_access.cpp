// The accessors on the four memory copies: block states, vectors, checksum
// updates, and the internal EEPROM's write-through, with blocks and vectors
// that lead past the end of each copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codeplug/block_access.h"
#include "codeplug/memory_copies.h"
#include "tests/codeplug/recording_writer.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/test_copies.h"

namespace {

// A copy as the tests see it: its bytes, the radio address of byte 0, its size.
struct CopyView {
    const char *name;
    // Points at the global array itself, not at a duplicate, so fill and put change what the
    // accessors then read through test_copies.
    unsigned char *bytes;
    unsigned base;
    unsigned size;
    // The first address past the copy: 0x200 for internal_ee, 0x2200 for the external copies.
    // Blocks placed relative to it test the last bytes.
    unsigned end() const { return base + size; }
    void fill(uint8_t value) const { std::memset(bytes, value, size); }
    // Takes a radio address and does no bounds check, so all of b must lie inside the copy. Blocks
    // meant to run over the end are therefore cut with without_last before they are put.
    void put(unsigned address, const Bytes &b) const { std::memcpy(bytes + (address - base), b.data(), b.size()); }
    Bytes all() const { return Bytes(bytes, bytes + size); }
};

const CopyView INT_COPY = {"internal_ee", internal_ee, 0, INTERNAL_EE_SIZE};
const CopyView ORIG_COPY = {"orig_ext_ee", orig_ext_ee, EXT_EE_BASE, EXT_EE_SIZE};
const CopyView DEF_COPY = {"def_ext_ee", def_ext_ee, EXT_EE_BASE, EXT_EE_SIZE};
const CopyView NEW_COPY = {"new_ext_ee", new_ext_ee, EXT_EE_BASE, EXT_EE_SIZE};

// The valid 15-byte block: length 13, id 0x15, checksum 0xCE.
const Bytes M_8_LIKE = {0x0D, 0x15, 0x03, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCE};

// Works on its own copy of b, so shared constants such as M_8_LIKE stay whole; n must not exceed
// the size of b.
Bytes without_last(Bytes b, size_t n = 1)
{
    b.resize(b.size() - n);
    return b;
}

// Replaces the low byte of a checksum, to make a valid block wrong or to leave an update something
// to correct. b must not be empty.
Bytes with_last(Bytes b, uint8_t value)
{
    b.back() = value;
    return b;
}

// ---------------------------------------------------------------- small blocks

using SmallStateFn = void (*)(const MemoryCopies &, s_blk_state_t *);
struct SmallCopy {
    CopyView copy;
    SmallStateFn state;
};
const SmallCopy SMALL_COPIES[] = {
    {INT_COPY, get_int_small_block_state},
    {ORIG_COPY, get_orig_small_block_state},
    {NEW_COPY, get_new_small_block_state},
};

// A block placed at from_start bytes into the copy, or (from_start < 0) at
// -from_start bytes before its end.
struct SmallCase {
    const char *what;
    // With -15 in an external copy the block starts at 0x2200 - 15 = 0x21F1, and its 15 bytes end
    // on 0x21FF.
    int from_start;
    Bytes bytes;
    uint8_t length;
    uint8_t block_id;
    uint8_t checksum;
    // One more than the length byte: the length counts the bytes between itself and the checksum,
    // so length 13 puts the checksum at offset 14.
    unsigned checksum_offset;  // from the block's address
    bool ok;
};

// The expected checksum is the sum of the bytes from the length byte up to the checksum, less
// 0x55, modulo 256. M_8_LIKE sums to 0x223, and 0x223 - 0x55 = 0x1CE, stored as 0xCE. At length 0
// only the length byte is summed, giving 0xAB, and the id is read from that same checksum byte.
// Where a block runs past the end, each missing byte adds 0xFF: 252 of them in the case at -4,
// five in the case at -1.
const SmallCase SMALL_CASES[] = {
    {"length 0: the length byte and the checksum", 0x10, {0x00, 0xAB}, 0, 0xAB, 0xAB, 1, true},
    {"the 15-byte block", 0x20, M_8_LIKE, 13, 0x15, 0xCE, 14, true},
    {"a wrong checksum", 0x40, with_last(M_8_LIKE, 0xCF), 13, 0x15, 0xCE, 14, false},
    {"ending on the last byte of the copy", -15, M_8_LIKE, 13, 0x15, 0xCE, 14, true},
    // The bytes past the end read as 0xFF; the block is never valid.
    {"its checksum one past the end", -14, without_last(M_8_LIKE), 13, 0x15, 0xCE, 14, false},
    {"a length that runs far past the end", -4, {0xFF, 0x01, 0x02, 0x03},
     0xFF, 0x01, static_cast<uint8_t>(0xFF + 0x01 + 0x02 + 0x03 + 252 * 0xFF - 0x55), 0x100, false},
    {"its length byte the last of the copy", -1, {0x05}, 0x05, 0xFF,
     static_cast<uint8_t>(0x05 + 5 * 0xFF - 0x55), 6, false},
};

TEST(SmallBlockState, OnEachCopyInsideAndAtItsEnd)
{
    for (const SmallCopy &c : SMALL_COPIES) {
        for (const SmallCase &k : SMALL_CASES) {
            SCOPED_TRACE(std::string(c.copy.name) + ": " + k.what);
            // Clears what the previous case left, so that bytes after a short block cannot change
            // its result.
            c.copy.fill(0x00);
            // A negative from_start is added in unsigned arithmetic, which wraps round to the
            // intended address below the end.
            const unsigned a = k.from_start >= 0 ? c.copy.base + k.from_start : c.copy.end() + k.from_start;
            c.copy.put(a, k.bytes);
            s_blk_state_t s{};
            s.address = static_cast<uint16_t>(a);
            c.state(test_copies, &s);
            EXPECT_EQ(s.address, a);
            EXPECT_EQ(s.length, k.length);
            EXPECT_EQ(s.block_id, k.block_id);
            EXPECT_EQ(s.checksum, k.checksum);
            // The address is reported even when it lies outside the copy. For the case at -4 in an
            // external copy it is 0x21FC + 0x100 = 0x22FC, which still fits in 16 bits.
            EXPECT_EQ(s.checksum_address, a + k.checksum_offset);
            EXPECT_EQ(s.checksum_ok, k.ok ? 1 : 0);
        }
    }
}

TEST(SmallBlockState, AnAddressOutsideEveryCopyIsNeverValid)
{
    for (const SmallCopy &c : SMALL_COPIES) {
        SCOPED_TRACE(c.copy.name);
        // Whatever a copy holds, a block there reads as erased memory.
        c.copy.fill(0xFF);
        // With the length read as 0xFF, the checksum would lie 0x100 further on. From 0xFF00 and
        // 0xFFFF that is 0x10000 and 0x100FF, more than a 16-bit address holds; from the end of a
        // copy it still fits.
        for (unsigned a : {0xFFFFu, 0xFF00u, c.copy.end()}) {
            s_blk_state_t s{};
            s.address = static_cast<uint16_t>(a);
            c.state(test_copies, &s);
            EXPECT_EQ(s.length, 0xFF) << a;
            EXPECT_EQ(s.checksum_ok, 0) << a;
        }
    }
}

TEST(SmallBlockState, AnExternalBlockStartingBelowTheCodeplugIsNeverValid)
{
    for (const SmallCopy &c : SMALL_COPIES) {
        // The internal EEPROM starts at address 0, so no address lies below it.
        if (c.copy.base == 0) continue;
        SCOPED_TRACE(c.copy.name);
        c.copy.fill(0x00);
        // Its length byte would be 0xFF, so its checksum would lie inside; it
        // is not the block's.
        s_blk_state_t s{};
        // The block would start at 0x1FF, and 0x1FF + 0x100 = 0x2FF is an address inside the
        // external copy. A checksum address in range is not enough: the block must also start in
        // range.
        s.address = static_cast<uint16_t>(c.copy.base - 1);
        c.state(test_copies, &s);
        EXPECT_EQ(s.checksum_ok, 0);
    }
}

// ---------------------------------------------------------------- large blocks

using LargeStateFn = void (*)(const MemoryCopies &, l_blk_state_t *);
struct LargeCopy {
    CopyView copy;
    LargeStateFn state;
};
const LargeCopy LARGE_COPIES[] = {
    {ORIG_COPY, get_orig_large_block_state},
    {NEW_COPY, get_new_large_block_state},
};

// Length 5, id 0x87: the 7 bytes from the length word sum to 0x0096, and
// 0x0096 - 0x5555 = 0xAB41.
const Bytes LARGE_BLOCK = {0x00, 0x05, 0x87, 0x01, 0x02, 0x03, 0x04, 0xAB, 0x41};

struct LargeCase {
    const char *what;
    int from_start;
    Bytes bytes;
    uint16_t length;
    uint8_t block_id;
    uint16_t checksum;
    bool ok;
};

// The length is a big-endian word, and the checksum word follows at length + 2, so a block takes
// length + 4 bytes: 9 for LARGE_BLOCK. At -8 only the low checksum byte falls outside, and that
// alone makes the block invalid. A length word with its top bit set means no block, reported as
// length 0 and id 0 whatever the third byte holds.
const LargeCase LARGE_CASES[] = {
    {"a valid block", 0x40, LARGE_BLOCK, 5, 0x87, 0xAB41, true},
    {"a wrong checksum", 0x40, with_last(LARGE_BLOCK, 0x40), 5, 0x87, 0xAB41, false},
    {"ending on the last byte of the copy", -9, LARGE_BLOCK, 5, 0x87, 0xAB41, true},
    {"its checksum word across the end", -8, without_last(LARGE_BLOCK), 5, 0x87, 0xAB41, false},
    {"erased memory: absent", 0x40, {0xFF, 0xFF, 0x87}, 0, 0, 0, false},
    {"a length word of 0x8000: absent", 0x40, {0x80, 0x00, 0x87}, 0, 0, 0, false},
};

TEST(LargeBlockState, OnEachCopyInsideAndAtItsEnd)
{
    for (const LargeCopy &c : LARGE_COPIES) {
        for (const LargeCase &k : LARGE_CASES) {
            SCOPED_TRACE(std::string(c.copy.name) + ": " + k.what);
            c.copy.fill(0x00);
            const unsigned a = k.from_start >= 0 ? c.copy.base + k.from_start : c.copy.end() + k.from_start;
            c.copy.put(a, k.bytes);
            l_blk_state_t s{};
            s.address = static_cast<uint16_t>(a);
            c.state(test_copies, &s);
            EXPECT_EQ(s.length, k.length);
            EXPECT_EQ(s.block_id, k.block_id);
            EXPECT_EQ(s.checksum_ok, k.ok ? 1 : 0);
            // An absent block has no checksum or checksum address to compare.
            if (k.length != 0) {
                EXPECT_EQ(s.checksum, k.checksum);
                EXPECT_EQ(s.checksum_address, a + k.length + 2);
            }
        }
    }
}

TEST(LargeBlockState, ALengthRunningPastTheCopyIsNeverValid)
{
    for (const LargeCopy &c : LARGE_COPIES) {
        SCOPED_TRACE(c.copy.name);
        c.copy.fill(0x00);
        // 0x7FFF is the largest length word without the top bit, so the block counts as present
        // and its length is reported. Its checksum would lie at 0x200 + 0x7FFF + 2 = 0x8201, far
        // past the end.
        c.copy.put(c.copy.base, {0x7F, 0xFF, 0x87});
        l_blk_state_t s{};
        s.address = static_cast<uint16_t>(c.copy.base);
        c.state(test_copies, &s);
        EXPECT_EQ(s.length, 0x7FFF);
        EXPECT_EQ(s.checksum_ok, 0);
    }
}

// ---------------------------------------------------------------- vectors

using GetVectorFn = unsigned int (*)(const MemoryCopies &, unsigned int);
struct VectorCopy {
    CopyView copy;
    GetVectorFn get;
};
const VectorCopy VECTOR_COPIES[] = {
    {INT_COPY, get_int_vector},
    {ORIG_COPY, get_orig_vector},
    {DEF_COPY, get_def_vector},
    {NEW_COPY, get_new_vector},
};

// Each of the two bytes is judged by itself: one outside the copy reads as 0xFF, while its
// neighbour inside keeps its real value.
TEST(Vectors, BigEndianInsideAndErasedPastTheEnd)
{
    for (const VectorCopy &c : VECTOR_COPIES) {
        SCOPED_TRACE(c.copy.name);
        c.copy.fill(0x00);
        c.copy.put(c.copy.base + 0x3E, {0x01, 0x23});
        c.copy.put(c.copy.end() - 1, {0xAB});
        c.copy.put(c.copy.base, {0xCD});
        EXPECT_EQ(c.get(test_copies, c.copy.base + 0x3E), 0x0123u);
        EXPECT_EQ(c.get(test_copies, c.copy.end() - 2), 0x00ABu);
        EXPECT_EQ(c.get(test_copies, c.copy.end() - 1), 0xABFFu) << "the low byte lies past the end";
        EXPECT_EQ(c.get(test_copies, c.copy.end()), 0xFFFFu);
        EXPECT_EQ(c.get(test_copies, 0xFFFF), 0xFFFFu);
        // For internal_ee, base - 1 would wrap round to the largest unsigned value instead of
        // naming the byte before the copy.
        if (c.copy.base > 0) {
            EXPECT_EQ(c.get(test_copies, c.copy.base - 1), 0xFFCDu) << "the high byte lies before the start";
        }
    }
}

using PutVectorFn = void (*)(MemoryCopies &, unsigned int, unsigned int);
struct PutVectorCopy {
    CopyView copy;
    PutVectorFn put;
};
const PutVectorCopy PUT_VECTOR_COPIES[] = {
    {ORIG_COPY, put_orig_vector},
    {NEW_COPY, put_new_vector},
};

TEST(Vectors, StoredBigEndianAndOnlyTheBytesInsideTheCopy)
{
    for (const PutVectorCopy &c : PUT_VECTOR_COPIES) {
        SCOPED_TRACE(c.copy.name);
        c.copy.fill(0x00);
        // The model of the whole copy, changed alongside each call below. Comparing all of it at
        // the end also catches a stray byte stored elsewhere.
        Bytes expected = c.copy.all();
        c.put(test_copies, c.copy.base + 0x100, 0x1234);
        expected[0x100] = 0x12;
        expected[0x101] = 0x34;
        c.put(test_copies, c.copy.end() - 1, 0x5678);
        expected[c.copy.size - 1] = 0x56;
        // The high byte 0x9A belongs at 0x1FF, before the copy, and is dropped; the low byte 0xBC
        // lands in byte 0.
        c.put(test_copies, c.copy.base - 1, 0x9ABC);
        expected[0] = 0xBC;
        c.put(test_copies, c.copy.end(), 0xDEF0);
        c.put(test_copies, 0xFFFF, 0xDEF0);
        EXPECT_EQ(c.copy.all(), expected);
    }
}

// ---------------------------------------------------------------- checksums in memory

using UpdateFn = void (*)(MemoryCopies &, unsigned int);
struct SmallUpdateCopy {
    CopyView copy;
    UpdateFn update;
};
const SmallUpdateCopy SMALL_UPDATE_COPIES[] = {
    {ORIG_COPY, update_orig_small_checksum},
    {NEW_COPY, update_new_small_checksum},
};

TEST(ChecksumUpdate, SmallBlocksOfTheExternalCopies)
{
    for (const SmallUpdateCopy &c : SMALL_UPDATE_COPIES) {
        SCOPED_TRACE(c.copy.name);
        c.copy.fill(0x00);
        const unsigned a = c.copy.base + 0x80;
        // The checksum starts at 0, so the 0xCE expected below can only come from the update.
        c.copy.put(a, with_last(M_8_LIKE, 0x00));
        c.update(test_copies, a);
        EXPECT_EQ(c.copy.bytes[a - c.copy.base + 14], 0xCE);

        // Blocks that lead outside have no checksum in the copy to store.
        c.copy.put(c.copy.end() - 14, without_last(M_8_LIKE));
        c.copy.put(c.copy.base, {0x00, 0x00, 0x00, 0x00});
        const Bytes before = c.copy.all();
        // The block at end - 14 has its checksum exactly at the end. The one at base - 8 = 0x1F8
        // reads a length of 0xFF, which points to 0x2F8 inside the copy; nothing may be stored
        // there, because the block itself starts outside.
        for (unsigned outside : {c.copy.end() - 14, c.copy.base - 8, c.copy.end(), 0xFFFFu}) {
            c.update(test_copies, outside);
            EXPECT_EQ(c.copy.all(), before) << outside;
        }
    }
}

TEST(ChecksumUpdate, LargeBlocksOfTheNewCopy)
{
    NEW_COPY.fill(0x00);
    const unsigned a = EXT_EE_BASE + 0x300;
    NEW_COPY.put(a, with_last(LARGE_BLOCK, 0x00));
    update_new_large_checksum(test_copies, a);
    // Compares the whole block, so the update must restore the checksum word and leave the other
    // seven bytes alone.
    EXPECT_EQ(Bytes(new_ext_ee + 0x300, new_ext_ee + 0x300 + LARGE_BLOCK.size()), LARGE_BLOCK);

    // Absent, and across the end: nothing stored.
    NEW_COPY.put(a, {0xFF, 0xFF, 0x87});
    NEW_COPY.put(EXT_EE_END - 8, without_last(LARGE_BLOCK));
    const Bytes before = NEW_COPY.all();
    update_new_large_checksum(test_copies, a);
    update_new_large_checksum(test_copies, EXT_EE_END - 8);
    // The length word here is 0xAB, the last byte of the cut block, followed by 0xFF from past the
    // end. 0xABFF has its top bit set, so the block is absent.
    update_new_large_checksum(test_copies, EXT_EE_END - 1);
    EXPECT_EQ(NEW_COPY.all(), before);
}

// ---------------------------------------------------------------- write-through

using WriteThrough = RecordingWriterTest;
constexpr unsigned BYTE_AT = 0x123;

// The new byte keeps the old bits outside the mask and takes the value's bits inside it. For 0x45,
// value 0x80 and mask 0xE0, that is 0x05 | 0x80 = 0x85.
TEST_F(WriteThrough, AMaskedByteIsWrittenOnlyWhenItsBitsChange)
{
    struct Case { uint8_t old, value, mask, now; bool written; };
    const Case cases[] = {
        {0x61, 0x08, 0x08, 0x69, true},
        {0x69, 0x08, 0x08, 0x69, false},
        {0x45, 0x80, 0xE0, 0x85, true},
        {0x85, 0x9F, 0xE0, 0x85, false},  // bits outside the mask do not count
        {0x12, 0x12, 0xFF, 0x12, false},
        {0x12, 0x34, 0x00, 0x12, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(hex_of({k.old, k.value, k.mask}));
        writes().clear();
        internal_ee[BYTE_AT] = k.old;
        EXPECT_EQ(update_int_ee_byte(test_copies, BYTE_AT, k.value, k.mask), 0);
        EXPECT_EQ(internal_ee[BYTE_AT], k.now);
        // What is sent is the whole merged byte, not just the masked bits. Without a change
        // nothing is sent, and the call still returns 0.
        const std::vector<RadioWrite> expected =
            k.written ? std::vector<RadioWrite>{{BYTE_AT, {k.now}}} : std::vector<RadioWrite>{};
        EXPECT_EQ(writes(), expected);
    }
}

// Only the bits under the mask are compared and replaced: 0xA3 matches 0x03 under 0x0F and becomes
// 0xA5, keeping its high half. Unlike update_int_ee_byte, a match is written even if the byte
// stays the same.
TEST_F(WriteThrough, AByteIfXIsWrittenWheneverItHoldsTheExpectedBits)
{
    struct Case { uint8_t old, expected, value, mask, now; bool written; };
    const Case cases[] = {
        {0x23, 0x23, 0x22, 0xFF, 0x22, true},
        {0x24, 0x23, 0x22, 0xFF, 0x24, false},
        {0x23, 0x23, 0x23, 0xFF, 0x23, true},  // unchanged, and still written
        {0xA3, 0x03, 0x05, 0x0F, 0xA5, true},
        {0xA4, 0x03, 0x05, 0x0F, 0xA4, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(hex_of({k.old, k.expected, k.value, k.mask}));
        writes().clear();
        internal_ee[BYTE_AT] = k.old;
        EXPECT_EQ(update_int_ee_byte_if_x(test_copies, BYTE_AT, k.expected, k.value, k.mask), 0);
        EXPECT_EQ(internal_ee[BYTE_AT], k.now);
        const std::vector<RadioWrite> expected =
            k.written ? std::vector<RadioWrite>{{BYTE_AT, {k.now}}} : std::vector<RadioWrite>{};
        EXPECT_EQ(writes(), expected);
    }
}

TEST_F(WriteThrough, VectorsAndChecksumsInTheOrderTheyAreMade)
{
    // The block at 0x115 has its checksum at 0x123.
    Bytes image(INTERNAL_EE_SIZE, 0x00);
    // Leaves out the checksum byte, so 0x123 holds 0 and the first checksum update has something
    // to store.
    std::copy(M_8_LIKE.begin(), M_8_LIKE.end() - 1, image.begin() + 0x115);
    load(image);
    EXPECT_EQ(put_int_vector(test_copies, 0x03E, 0x0115), 0);
    // Changes the block's byte 3 from 0xFF to 0xFE. The sum drops by one, so the checksum sent
    // afterwards is 0xCD instead of 0xCE.
    EXPECT_EQ(update_int_ee_byte(test_copies, 0x118, 0xFE, 0xFF), 0);
    EXPECT_EQ(update_int_small_checksum(test_copies, 0x115), 0);
    EXPECT_EQ(update_int_small_checksum(test_copies, 0x115), 0) << "now valid: nothing more";
    EXPECT_EQ(put_int_bytes(test_copies, 0x180, 3, Bytes{1, 2, 3}.data()), 0);
    EXPECT_EQ(writes(), (std::vector<RadioWrite>{
                            {0x03E, {0x01, 0x15}},
                            {0x118, {0xFE}},
                            {0x123, {0xCD}},
                            {0x180, {1, 2, 3}},
                        }));
    EXPECT_EQ(RecordingWriter::radio_ee, copy());
}

TEST_F(WriteThrough, AFailedWriteIsReportedAndTheCopyHoldsTheNewValue)
{
    // Every write from the first one on fails, with RecordingWriter's failure_code of 31, which
    // the accessors pass back unchanged.
    RecordingWriter::fail_at = 0;
    EXPECT_EQ(update_int_ee_byte(test_copies, BYTE_AT, 0x55, 0xFF), 31);
    // The copy is now ahead of the radio: radio_ee still holds 0x00 here, because a failed write
    // changes nothing in it. A return of 0 is thus the only sign that both agree.
    EXPECT_EQ(internal_ee[BYTE_AT], 0x55);
    EXPECT_EQ(put_int_vector(test_copies, 0x03E, 0x0200), 31);
    EXPECT_EQ(get_int_vector(test_copies, 0x03E), 0x0200u);
}

TEST_F(WriteThrough, WritesLeadingPastTheEndSendWhatLiesInside)
{
    EXPECT_EQ(put_int_vector(test_copies, 0x1FF, 0xABCD), 0);
    // Must be checked before the next call, which covers 0x1F8 to 0x1FF and sets this byte to
    // 0x00.
    EXPECT_EQ(internal_ee[0x1FF], 0xAB);
    EXPECT_EQ(put_int_bytes(test_copies, 0x1F8, M_8_LIKE.size(), M_8_LIKE.data()), 0);
    EXPECT_EQ(update_int_ee_byte(test_copies, 0x200, 0x12, 0xFF), 0);
    // A byte outside reads as 0xFF elsewhere, which would match the expected value here; still,
    // nothing is sent.
    EXPECT_EQ(update_int_ee_byte_if_x(test_copies, 0x200, 0xFF, 0x12, 0xFF), 0);
    EXPECT_EQ(put_int_vector(test_copies, 0x200, 0x1234), 0);
    EXPECT_EQ(writes(), (std::vector<RadioWrite>{
                            {0x1FF, {0xAB}},
                            {0x1F8, Bytes(M_8_LIKE.begin(), M_8_LIKE.begin() + 8)},
                        }));
    EXPECT_EQ(RecordingWriter::radio_ee, copy());
}

TEST_F(WriteThrough, AChecksumOfABlockLeadingOutsideIsNeitherStoredNorSent)
{
    // The block's 14 bytes fill 0x1F2 to 0x1FF, so its checksum would lie at 0x200, the first
    // address outside. The byte at 0x1FF is 0, which as a length also puts a checksum at 0x200.
    std::memcpy(&internal_ee[0x1F2], without_last(M_8_LIKE).data(), 14);
    const Bytes before = copy();
    // 0xFFFF and 0xFF80 read a length of 0xFF: the checksum would lie past
    // 0xFFFF, which a 16-bit address wraps round into the IRB.
    for (unsigned a : {0x1F2u, 0x1FFu, 0x200u, 0xFF80u, 0xFFFFu}) {
        EXPECT_EQ(update_int_small_checksum(test_copies, a), 0) << a;
        EXPECT_EQ(copy(), before) << a;
    }
    EXPECT_TRUE(writes().empty());
}

}  // namespace
