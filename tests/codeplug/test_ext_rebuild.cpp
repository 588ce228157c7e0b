// The rebuild of codeplugs of the earliest layout in new_ext_ee: the blocks in
// their new order, re-linked, W_42 widened, the layout extension after them,
// and the required blocks.
#include "tests/codeplug/ext_fixture.h"
#include "tests/support/test_copies.h"

namespace {

using Rebuild = ExtConversionTest;

// W_42 entries start out at 14 bytes here, so a case that leaves W_42 alone also goes through the
// widening.
CodeplugProfile earliest(unsigned entries)
{
    CodeplugProfile p;
    p.version = 0x30;
    p.entries = entries;
    p.w_42_wide = false;
    return p;
}

struct RebuildCase {
    const char *what;
    CodeplugProfile profile;
};

std::vector<RebuildCase> rebuild_cases()
{
    std::vector<RebuildCase> cases;
    for (unsigned n : {0u, 1u, 2u, 3u}) cases.push_back({"every optional block", earliest(n)});
    // Each call starts from a fresh earliest(2), so a case differs from that base by its own
    // change only. The parameter is auto because every lambda has its own type.
    auto with = [](const char *what, auto change) {
        CodeplugProfile p = earliest(2);
        change(p);
        return RebuildCase{what, p};
    };
    cases.push_back(with("no T_0A", [](CodeplugProfile &p) { p.t_0a = false; }));
    cases.push_back(with("no W_3E_1A", [](CodeplugProfile &p) { p.w_3e_1a = false; }));
    cases.push_back(with("no W_40", [](CodeplugProfile &p) { p.w_40 = false; }));
    cases.push_back(with("no W_42", [](CodeplugProfile &p) { p.w_42 = false; }));
    cases.push_back(with("no optional block", [](CodeplugProfile &p) { p.t_0a = p.w_3e_1a = p.w_40 = p.w_42 = false; }));
    cases.push_back(with("W_42 entries already 28 bytes", [](CodeplugProfile &p) { p.w_42_wide = true; }));
    cases.push_back(with("W_42 with id 0x8C", [](CodeplugProfile &p) { p.w_42_id = 0x8C; }));
    cases.push_back(with("W_42 with no entries", [](CodeplugProfile &p) { p.w_42_count = 0; }));
    cases.push_back(with("R of another length", [](CodeplugProfile &p) { p.wrong_length = "R"; }));
    cases.push_back(with("S_6 spoiled", [](CodeplugProfile &p) { p.spoiled = "S_6"; }));
    cases.push_back(with("P_2 spoiled", [](CodeplugProfile &p) { p.spoiled = "P_2#1"; }));
    cases.push_back(with("an old P is never tested", [](CodeplugProfile &p) { p.spoiled = "P#0"; }));
    cases.push_back(with("T+3 without level bits", [](CodeplugProfile &p) { p.t3[0] = 0x02; p.t3[1] = 0x47; }));
    cases.push_back(with("version 0x31", [](CodeplugProfile &p) { p.version = 0x31; }));
    return cases;
}

TEST_F(Rebuild, BuildsTheNewLayoutFromTheDefaultAndTheOldBlocks)
{
    for (const RebuildCase &k : rebuild_cases()) {
        SCOPED_TRACE(testing::Message() << k.what << ", N = " << k.profile.entries);
        // Clears away what the previous case built; a byte the rebuild fails to write then shows
        // as LEFTOVER_BYTE in the image comparison.
        std::fill(new_ext_ee, new_ext_ee + EXT_EE_SIZE, LEFTOVER_BYTE);
        const BuiltCodeplug old = build_codeplug(k.profile);
        // Copied before the conversion, so the last check compares orig_ext_ee with bytes the
        // conversion had no part in.
        const Bytes old_bytes = old.bytes;
        const ExtConversion c = convert(old);
        const Expected e = expect_rebuild(old, def, k.profile);

        ASSERT_TRUE(c.converted) << c.failed_block << ": " << c.why;
        EXPECT_EQ(c.version, k.profile.version);
        EXPECT_EQ(c.image, ConvertedCopy::new_ext_ee);
        EXPECT_EQ(converted_image(test_copies, c), new_ext_ee);
        EXPECT_EQ(c.end, e.end);
        EXPECT_EQ(handled(c), e.blocks);
        EXPECT_IMAGE(rebuilt(), e.bytes);
        EXPECT_EQ(orig(), old_bytes) << "the old codeplug is only read";
    }
}

TEST_F(Rebuild, Widens14ByteW42EntriesTo28)
{
    CodeplugProfile p = earliest(1);
    p.w_42_count = 2;
    const BuiltCodeplug old = build_codeplug(p);
    const unsigned from = old.address("W_42#0");
    // 30 is the old length word: 2 entries of 14 bytes plus the 2 bytes between the length and the
    // first entry. After widening it is 2 * 28 + 2 = 58.
    ASSERT_EQ(old.vector(from), 30u);
    const ExtConversion c = convert(old);
    ASSERT_TRUE(c.converted);
    unsigned w42 = 0;
    // The rebuild puts blocks at new addresses, so W_42 is found through the report and not
    // through old.address.
    for (const HandledBlock &b : c.blocks) {
        if (b.name == "W_42#0") w42 = b.address;
    }
    EXPECT_EQ(new_at(w42) * 256 + new_at(w42 + 1), 58);
    EXPECT_EQ(new_at(w42 + 3), 2);
    for (unsigned k = 0; k < 2; ++k) {
        // Entries start at +4 in both forms. Entry 1 moves from +18..+31 to +32..+59.
        const Bytes entry(new_ext_ee + w42 - 0x200 + 4 + 28 * k, new_ext_ee + w42 - 0x200 + 4 + 28 * (k + 1));
        Bytes expected = old.range(from + 4 + 14 * k, from + 4 + 14 * (k + 1));
        // The 14 old bytes stay in front and the 14 added after them are zero.
        expected.resize(28, 0);
        EXPECT_EQ(entry, expected);
    }
}

TEST_F(Rebuild, ARequiredOldBlockThatFailsMakesTheCodeplugUnconvertible)
{
    // P is not in this list because the rebuild never tests an old P; S_6 and P_2 are not, because
    // the default's take their place when they fail.
    const char *required[] = {"R", "Q#0", "T#1", "U_3#0", "T_0A#0", "W#1", "W_3E_1A#0", "W_40#1", "W_42#0"};
    // Each block is tried with 14-byte and with 28-byte W_42 entries, because a failure must be
    // found whether or not W_42 needs widening.
    for (bool wide : {false, true}) {
        for (const char *block : required) {
            SCOPED_TRACE(testing::Message() << block << (wide ? ", 28-byte entries" : ""));
            CodeplugProfile p = earliest(2);
            p.w_42_wide = wide;
            p.spoiled = block;
            const BuiltCodeplug old = build_codeplug(p);
            const ExtConversion c = convert(old);
            EXPECT_FALSE(c.converted);
            // image names new_ext_ee even after a failure, so it is no sign of success; converted
            // is.
            EXPECT_EQ(c.image, ConvertedCopy::new_ext_ee);
            EXPECT_EQ(c.failed_block, block);
            EXPECT_EQ(c.failed_address, old.address(block)) << "where it lies in the old codeplug";
            EXPECT_EQ(c.why, "checksum wrong");
            ASSERT_FALSE(c.blocks.empty());
            // The old block that fails ends the report; no later block is listed.
            EXPECT_EQ(handled(c).back(), handled_line(block, old.address(block), "failed"));
        }
    }
}

TEST_F(Rebuild, OldBlocksMustHaveTheIdsAndLengthsOfTheirCounterparts)
{
    // The profile makes the named block one byte longer than its counterpart, as 0x3D against 0x3C
    // for Q. The W_42 case changes the id alone.
    struct Case { const char *wrong_length; uint8_t w_42_id; const char *failed; const char *why; } cases[] = {
        {"Q#0", 0x87, "Q#0", "length 0x3D, not 0x3C"},
        {"T#0", 0x87, "T#0", "length 0x0F, not 0x0E"},
        {"W#0", 0x87, "W#0", "length 0x47, not 0x46"},
        {"", 0x86, "W_42#0", "id 0x86, not 0x87 or 0x8C"},
        {"U_3#0", 0x87, "", ""},  // an id test: another length is accepted
        {"S_6", 0x87, "", ""},    // replaced by the default's
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.wrong_length);
        CodeplugProfile p = earliest(1);
        p.wrong_length = k.wrong_length;
        p.w_42_id = k.w_42_id;
        const ExtConversion c = convert(build_codeplug(p));
        // A case that names no failing block is one that must convert.
        EXPECT_EQ(c.converted, k.failed[0] == '\0');
        EXPECT_EQ(c.failed_block, k.failed);
        EXPECT_EQ(c.why, k.why);
    }
}

}  // namespace
