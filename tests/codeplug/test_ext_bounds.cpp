// Codeplugs whose vectors lead outside the 8192-byte copy, or whose growth
// would not fit in it: unconvertible, reported at the block concerned, with
// nothing written outside the copy and `end` never past 0x2200.
#include "tests/codeplug/ext_fixture.h"
#include "tests/support/test_copies.h"

namespace {

constexpr unsigned COPY_END = 0x2200;

class Bounds : public ExtConversionTest {
protected:
    // Converts old, and checks what must hold of every bounded failure.
    ExtConversion convert_bounded(const Bytes &old)
    {
        const Bytes def_before(def_ext_ee, def_ext_ee + EXT_EE_SIZE);
        const Bytes new_before = rebuilt();
        const ExtConversion c = convert(old);
        EXPECT_LE(c.end, COPY_END);
        EXPECT_EQ(Bytes(def_ext_ee, def_ext_ee + EXT_EE_SIZE), def_before) << "the default is only read";
        if (c.image == ConvertedCopy::orig_ext_ee) {
            EXPECT_EQ(rebuilt(), new_before);
        }
        return c;
    }
};

void poke_vector(Bytes &bytes, unsigned address, unsigned value)
{
    bytes.at(address - CODEPLUG_BASE) = static_cast<uint8_t>(value >> 8);
    bytes.at(address - CODEPLUG_BASE + 1) = static_cast<uint8_t>(value);
}

struct VectorCase {
    const char *what;
    uint8_t version;
    const char *parent;   // the block holding the vector
    unsigned offset;
    unsigned value;
    const char *failed;
    const char *why;
};

TEST_F(Bounds, AVectorLeadingOutsideTheCopyFailsItsBlock)
{
    const VectorCase cases[] = {
        {"R above the copy", 0x36, "HDR", 0x3D, 0xFFF0, "R", "outside the codeplug"},
        {"R below the copy", 0x36, "HDR", 0x3D, 0x0000, "R", "outside the codeplug"},
        {"C1 without room for the default's", 0x36, "HDR", 0x3B, 0x21F0, "C1", "does not fit in the codeplug"},
        {"a replaceable S_6 running past the end", 0x36, "S", 0x06, 0x21FC, "S_6", "does not fit in the codeplug"},
        {"a replaceable P_2 above the copy", 0x36, "P#0", 0x02, 0xFFF0, "P_2#0", "outside the codeplug"},
        {"a required Q at the end", 0x36, "P#0", 0x04, 0x2200, "Q#0", "outside the codeplug"},
        {"X below the copy", 0x36, "S_8", 0x08, 0x01F0, "X", "outside the codeplug"},
        {"a large W_42 running past the end", 0x36, "W#0", 0x42, 0x21FC, "W_42#0", "outside the codeplug"},
        {"an erased W_40", 0x33, "W#0", 0x40, 0x21F0, "W_40#0", "absent"},
        {"the old R of the earliest layout", 0x30, "HDR", 0x3D, 0x21FA, "R", "outside the codeplug"},
        {"an old U_3 of the earliest layout", 0x30, "T#0", 0x08, 0xFFFF, "U_3#0", "outside the codeplug"},
    };
    for (const VectorCase &k : cases) {
        SCOPED_TRACE(k.what);
        CodeplugProfile p;
        p.version = k.version;
        p.w_42_wide = k.version >= 0x32;
        BuiltCodeplug old = build_codeplug(p);
        const unsigned parent = old.address(k.parent);
        poke_vector(old.bytes, parent + k.offset, k.value);
        // A large block at 0x21FC with a length that leads past the copy.
        poke_vector(old.bytes, 0x21FC, 0x0010);
        if (old.find(k.parent)->large) seal_large_block(old.bytes, parent);
        else seal_small_block(old.bytes, parent);
        const Bytes tail = old.range(0x21E0, COPY_END);

        const ExtConversion c = convert_bounded(old.bytes);
        EXPECT_FALSE(c.converted);
        EXPECT_EQ(c.failed_block, k.failed);
        EXPECT_EQ(c.failed_address, k.value);
        EXPECT_EQ(c.why, k.why);
        if (c.image == ConvertedCopy::orig_ext_ee) {
            EXPECT_EQ(Bytes(orig_ext_ee + 0x21E0 - 0x200, orig_ext_ee + EXT_EE_SIZE), tail) << "nothing written there";
        }
    }
}

// The extension's blocks for the default: X and X_4, and per entry Q_3, Q_38,
// T_4, T_4_2 and T_4_0B.
unsigned extension_growth(const BuiltCodeplug &def, unsigned entries)
{
    unsigned growth = def.find("X")->extent + def.find("X_4")->extent;
    for (const char *b : {"Q_3#0", "Q_38#0", "T_4#0", "T_4_2#0", "T_4_0B#0"}) growth += entries * def.find(b)->extent;
    return growth;
}

TEST_F(Bounds, GrowthThatWouldPassTheEndOfTheCopyIsUnconvertible)
{
    CodeplugProfile p;
    p.version = 0x33;
    p.entries = 3;
    const unsigned compact_end = build_codeplug(p).end;
    const unsigned room = COPY_END - compact_end - extension_growth(def, 3);

    p.gap_after_r = room;  // the extension ends exactly at the end of the copy
    const ExtConversion fits = convert_bounded(build_codeplug(p).bytes);
    ASSERT_TRUE(fits.converted) << fits.failed_block << ": " << fits.why;
    EXPECT_EQ(fits.end, COPY_END);
    EXPECT_EQ(orig_at(0x234) * 256 + orig_at(0x235), 0x2000);

    p.gap_after_r = room + 1;  // one byte too many: the last block does not fit
    const BuiltCodeplug old = build_codeplug(p);
    const ExtConversion c = convert_bounded(old.bytes);
    EXPECT_FALSE(c.converted);
    EXPECT_EQ(c.failed_block, "T_4_0B#2");
    EXPECT_EQ(c.why, "does not fit in the codeplug");
    EXPECT_EQ(c.failed_address, COPY_END - def.find("T_4_0B#0")->extent + 1);
    EXPECT_EQ(handled(c).back(), handled_line("T_4_0B#2", c.failed_address, "failed"));
    EXPECT_EQ(Bytes(orig_ext_ee + c.failed_address - 0x200, orig_ext_ee + EXT_EE_SIZE),
              old.range(c.failed_address, COPY_END))
        << "the block that does not fit is not begun";
}

TEST_F(Bounds, WideningThatWouldPassTheEndOfTheCopyIsUnconvertible)
{
    CodeplugProfile p;
    p.version = 0x30;
    p.entries = 2;
    p.w_42_wide = false;
    p.w_42_count = 200;  // 2800 bytes of entries each, 5600 once widened
    const BuiltCodeplug old = build_codeplug(p);
    ASSERT_LE(old.end, COPY_END);
    const ExtConversion c = convert_bounded(old.bytes);
    EXPECT_FALSE(c.converted);
    EXPECT_EQ(c.failed_block, "W_42#1");
    EXPECT_EQ(c.why, "does not fit in the codeplug once widened");
}

// A W_42 whose entry count is more than its length holds widens what it holds.
TEST_F(Bounds, WideningCopiesOnlyTheEntriesTheOldW42Holds)
{
    CodeplugProfile p;
    p.version = 0x30;
    p.entries = 1;
    p.w_42_wide = false;
    p.w_42_count = 1;
    BuiltCodeplug old = build_codeplug(p);
    const unsigned w42 = old.address("W_42#0");
    old.bytes.at(w42 + 3 - CODEPLUG_BASE) = 0xFF;  // count 255, room for 1
    seal_large_block(old.bytes, w42);
    const ExtConversion c = convert_bounded(old.bytes);
    ASSERT_TRUE(c.converted) << c.why;
    unsigned widened = 0, next = 0;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
        if (c.blocks[i].name == "W_42#0") {
            widened = c.blocks[i].address;
            next = c.blocks[i + 1].address;
        }
    }
    EXPECT_EQ(new_at(widened) * 256 + new_at(widened + 1), 30);
    EXPECT_EQ(new_at(widened + 3), 0xFF) << "the count is carried as it stands";
    EXPECT_EQ(next, widened + 34) << "the next block follows the widened one";
}

}  // namespace
