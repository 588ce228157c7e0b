// The conversion in place of codeplugs of the layouts 0x32 to 0x36: what
// changes in a codeplug whose blocks all pass, how the layouts 0x33 and 0x34
// grow, 0x35, and the blocks that are replaced or make a codeplug
// unconvertible.
#include "tests/codeplug/ext_fixture.h"
#include "tests/support/test_copies.h"

namespace {

// The per-entry blocks that two tests below note as kept. handled(c) is compared with e.blocks in
// order, so these names must stand in the order in which the conversion reports them.
const std::vector<std::string> ENTRY_RETEST = {"Q_3", "Q_38", "T_4", "T_4_2", "T_4_0B"};

// A test that compares whole images models the outcome in an Expected: it starts from expect_walk,
// repeats the conversion's steps in the same order and hands the model to expect_converted. finish
// comes last, after every other change to the model.
class InPlace : public ExtConversionTest {
protected:
    // Converted in orig_ext_ee, with the blocks and the image of e.
    void expect_converted(const ExtConversion &c, const Expected &e)
    {
        // A fatal failure here leaves only this helper, so the calling test runs on.
        ASSERT_TRUE(c.converted) << c.failed_block << ": " << c.why;
        EXPECT_EQ(c.image, ConvertedCopy::orig_ext_ee);
        EXPECT_EQ(converted_image(test_copies, c), orig_ext_ee);
        EXPECT_EQ(c.end, e.end);
        EXPECT_EQ(handled(c), e.blocks);
        EXPECT_IMAGE(orig(), e.bytes);
    }
};

struct Layout36Case {
    const char *what;
    unsigned entries;
    bool optional_blocks;
};

TEST_F(InPlace, Layout36WithEveryBlockPassingKeepsEveryBlockWhereItIs)
{
    const Layout36Case cases[] = {
        {"no entries", 0, true},          {"one entry", 1, true},
        {"two entries", 2, true},         {"three entries", 3, true},
        {"no optional blocks", 2, false},
    };
    for (const Layout36Case &k : cases) {
        SCOPED_TRACE(k.what);
        CodeplugProfile p;
        p.version = 0x36;
        p.entries = k.entries;
        p.t_0a = p.t_4_0b = p.w_3e_1a = p.w_40 = p.w_42 = k.optional_blocks;
        const BuiltCodeplug old = build_codeplug(p);
        const ExtConversion c = convert(old);

        Expected e = expect_walk(old, def, k.entries);
        expect_retest(e, old, k.entries);
        e.finish();
        EXPECT_EQ(c.version, 0x36);
        expect_converted(c, e);
    }
}

TEST_F(InPlace, TheStampCarriesTheRadioAndTheTime)
{
    convert(build_codeplug(CodeplugProfile{}));
    // These are offsets into the image: 22 identity bytes at 4 to 25, then at 0x28 five BCD bytes
    // for the date and time, followed by a 6.
    EXPECT_EQ(Bytes(orig_ext_ee + 4, orig_ext_ee + 26), Bytes(RADIO_IDENTITY.begin(), RADIO_IDENTITY.end()));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(Bytes(orig_ext_ee + 0x28, orig_ext_ee + 0x2E), (Bytes{0x26, 0x12, 0x24, 0x08, 0x41, 0x06}));
    EXPECT_EQ(orig_ext_ee[0x33], 0x36);
}

TEST_F(InPlace, Layouts33And34GrowByTheLayoutExtension)
{
    for (uint8_t version : {0x33, 0x34, 0x32}) {
        for (unsigned entries : {0u, 1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "version " << std::hex << int(version) << ", N = " << entries);
            CodeplugProfile p;
            p.version = version;
            p.entries = entries;
            const BuiltCodeplug old = build_codeplug(p);
            const ExtConversion c = convert(old);

            Expected e = expect_walk(old, def, entries);
            // The old addresses still hold here, since a conversion in place leaves the walked
            // blocks where they are.
            e.extend(old.address("S"), old.address("S_8"), entry_blocks(old, entries));
            e.finish();
            // c.version reports the layout that was found, while the byte at 0x33 of the converted
            // image says 0x36.
            EXPECT_EQ(c.version, version);
            expect_converted(c, e);
            EXPECT_EQ(orig_ext_ee[0x33], 0x36);
        }
    }
}

TEST_F(InPlace, TheLevelAndTheLowBitsOfTPlus3MoveIntoQ38AndT42)
{
    // A default whose T+3 has no level bits, so that the old T+3 reaches the
    // extension unchanged.
    CodeplugProfile d = default_codeplug_profile();
    d.t3[0] = 0x00;
    use_default(build_codeplug(d));
    CodeplugProfile p;
    p.version = 0x33;
    p.entries = 2;
    p.t3[0] = 0x47;
    p.t3[1] = 0x02;
    const BuiltCodeplug old = build_codeplug(p);
    const ExtConversion c = convert(old);
    ASSERT_TRUE(c.converted);

    // The low two bits of the old T+3 go to T_4_2+3: 0x47 gives 3 and 0x02 gives 2. The level goes
    // to Q_38+0x0A: 16 for entry 0, and 1 for entry 1, whose byte has no level bits.
    struct Moved { unsigned entry; uint8_t level; uint8_t low_bits; } moved[] = {{0, 16, 3}, {1, 1, 2}};
    for (const Moved &m : moved) {
        SCOPED_TRACE(m.entry);
        unsigned q38 = 0, t42 = 0;
        // The extension chooses where its blocks go, so their addresses are looked up by name in
        // the conversion's report.
        for (const HandledBlock &b : c.blocks) {
            if (b.name == entry_name("Q_38", m.entry)) q38 = b.address;
            if (b.name == entry_name("T_4_2", m.entry)) t42 = b.address;
        }
        EXPECT_EQ(orig_at(q38 + 0x0A), m.level);
        EXPECT_EQ(orig_at(t42 + 3), m.low_bits);
        EXPECT_EQ(orig_at(old.address(entry_name("T", m.entry)) + 3), 0);
    }
}

TEST_F(InPlace, Layout35IsUnconvertibleOnceTheWalkIsDone)
{
    CodeplugProfile p;
    p.version = 0x35;
    p.entries = 2;
    const BuiltCodeplug old = build_codeplug(p);
    const ExtConversion c = convert(old);
    EXPECT_FALSE(c.converted);
    EXPECT_EQ(c.version, 0x35);
    // The walk reports all its blocks before the layout is rejected, so the failure is put on HDR
    // and not on a walked block.
    EXPECT_EQ(handled(c), expect_walk(old, def, 2).blocks) << "the whole walk, no X";
    EXPECT_EQ(c.failed_block, "HDR");
    EXPECT_NE(c.why.find("0x35"), std::string::npos) << c.why;
}

TEST_F(InPlace, AReplaceableBlockThatFailsTakesTheDefaultsAtItsOwnAddress)
{
    // wrong_length chooses which profile field receives the block's name, giving either a wrong
    // length or a wrong checksum. Both must lead to a replacement.
    struct Case { const char *block; bool wrong_length; } cases[] = {
        {"S_6", false}, {"P_2#1", false}, {"P_2#0", true}, {"X_4", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.block);
        CodeplugProfile p;
        p.entries = 2;
        (k.wrong_length ? p.wrong_length : p.spoiled) = k.block;
        const BuiltCodeplug old = build_codeplug(p);
        const ExtConversion c = convert(old);

        Expected e = expect_walk(old, def, 2);
        expect_retest(e, old, 2);
        // Cutting at '#' leaves P_2 from P_2#1; a name without '#' stays whole, because substr
        // accepts npos as its count.
        const std::string base = std::string(k.block).substr(0, std::string(k.block).find('#'));
        // Both entries take the default's P_2#0 as their source, so replacing P_2#1 does not
        // depend on the default having a second entry.
        const std::string counterpart = base == "P_2" ? "P_2#0" : base;
        // The default's bytes land at the old address, so the vectors that name the block need no
        // change.
        e.copy_bytes_of(def, counterpart, old.address(k.block));
        e.mark(k.block, "damaged");
        e.finish();
        expect_converted(c, e);
    }
}

TEST_F(InPlace, ARequiredBlockThatFailsMakesTheCodeplugUnconvertible)
{
    const char *required[] = {"R",     "S",       "S_4",      "P#0",    "Q#0",    "T#0",   "U#0",
                              "U_3#1", "U_5#0",   "T_0A#0",   "W#1",    "W_3E#0", "W_3E_1A#0",
                              "W_40#0", "W_42#1", "Q_3#0",    "Q_38#1", "T_4#0",  "T_4_2#0", "T_4_0B#1"};
    for (const char *block : required) {
        SCOPED_TRACE(block);
        CodeplugProfile p;
        p.entries = 2;
        p.spoiled = block;
        const BuiltCodeplug old = build_codeplug(p);
        const ExtConversion c = convert(old);
        EXPECT_FALSE(c.converted);
        EXPECT_EQ(c.failed_block, block);
        EXPECT_EQ(c.failed_address, old.address(block));
        EXPECT_EQ(c.why, "checksum wrong");
        ASSERT_FALSE(c.blocks.empty());
        // The failing block is the last one reported: the conversion stops there instead of
        // walking on.
        EXPECT_EQ(handled(c).back(), handled_line(block, old.address(block), "failed"));
    }
}

TEST_F(InPlace, LengthsAndIdsThatTheTestsCompare)
{
    struct Case {
        const char *what;
        CodeplugProfile profile;
        bool converted;
        const char *failed;
        const char *why;
    };
    CodeplugProfile q_longer;
    q_longer.wrong_length = "Q#0";
    CodeplugProfile r_longer;
    r_longer.wrong_length = "R";
    CodeplugProfile u3_longer;
    u3_longer.wrong_length = "U_3#0";
    CodeplugProfile w42_8c;
    w42_8c.w_42_id = 0x8C;
    CodeplugProfile w42_88;
    w42_88.w_42_id = 0x88;
    // Q is tested by its length, R and U_3 by their ids alone, so another length fails Q but
    // passes the other two.
    const Case cases[] = {
        {"Q of another length", q_longer, false, "Q#0", "length 0x3D, not 0x3C"},
        {"R of another length (id test)", r_longer, true, "", ""},
        {"U_3 of another length (id test)", u3_longer, true, "", ""},
        {"W_42 with id 0x8C", w42_8c, true, "", ""},
        {"W_42 with id 0x88", w42_88, false, "W_42#0", "id 0x88, not 0x87 or 0x8C"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const ExtConversion c = convert(build_codeplug(k.profile));
        EXPECT_EQ(c.converted, k.converted);
        EXPECT_EQ(c.failed_block, k.failed);
        EXPECT_EQ(c.why, k.why);
    }
}

// A default S_8 names the old layout's blocks no more: the default's X and
// X_4 are placed after the used area instead.
TEST_F(InPlace, AReplacedS8NamesTheDefaultsXPlacedAtTheEnd)
{
    CodeplugProfile p;
    p.entries = 1;
    p.spoiled = "S_8";
    const BuiltCodeplug old = build_codeplug(p);
    const ExtConversion c = convert(old);

    Expected e = expect_walk(old, def, 1);
    const unsigned s8 = old.address("S_8");
    e.copy_bytes_of(def, "S_8", s8);
    e.mark("S_8", "damaged");
    // The vector in the default's S_8 fits the default's own layout, so S_8+8 is pointed at e.end,
    // where the X placed next will start. e.end has to be read before place moves it on.
    e.set_vector(s8 + 8, e.end);
    // Sealing follows the patch because the block's checksum covers the vector.
    e.seal(s8);
    const unsigned x = e.place(def, "X", "X");
    // Once X is placed, e.end has moved past it and is the address X_4 will take.
    e.set_vector(x + 4, e.end);
    e.seal(x);
    e.place(def, "X_4", "X_4");
    for (const std::string &base : ENTRY_RETEST) e.note(entry_name(base, 0), old.address(entry_name(base, 0)), "kept");
    e.finish();
    expect_converted(c, e);
    // The old X and X_4, no longer named, are left as they were.
    EXPECT_EQ(Bytes(orig_ext_ee + old.address("X") - 0x200, orig_ext_ee + old.address("X_4") + 12 - 0x200),
              old.range(old.address("X"), old.address("X_4") + 12));
}

TEST_F(InPlace, AReplacedXNamesTheDefaultsX4PlacedAtTheEnd)
{
    CodeplugProfile p;
    p.entries = 1;
    p.spoiled = "X";
    const BuiltCodeplug old = build_codeplug(p);
    const ExtConversion c = convert(old);

    Expected e = expect_walk(old, def, 1);
    const unsigned x = old.address("X");
    e.copy_block(def, "X", x, "X", "damaged");
    // X keeps its address, so S_8 needs no new vector; only X+4 has to follow X_4 to the end of
    // the used area.
    e.set_vector(x + 4, e.end);
    e.seal(x);
    e.place(def, "X_4", "X_4");
    for (const std::string &base : ENTRY_RETEST) e.note(entry_name(base, 0), old.address(entry_name(base, 0)), "kept");
    e.finish();
    expect_converted(c, e);
    EXPECT_EQ(orig_at(x + 6) & 0x80, def.byte(def.address("X") + 6) & 0x80) << "the default's flags";
}

}  // namespace
