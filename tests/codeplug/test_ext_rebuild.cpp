// The rebuild of codeplugs of the earliest layout in new_ext_ee: the blocks in
// their new order, re-linked, W_42 widened, the layout extension after them,
// and the required blocks.
#include "tests/codeplug/ext_fixture.h"

namespace {

class Rebuild : public ExtConversionTest {
protected:
    // The block of old named name, or the default's counterpart when the old
    // one was spoiled; placed at end.
    unsigned carry(Expected &e, const BuiltCodeplug &old, const CodeplugProfile &p, const std::string &name,
                   const std::string &counterpart) const
    {
        if (p.spoiled == name) return e.place(def, counterpart, name, "replaced");
        return e.place(old, name, name, "kept");
    }

    unsigned carry_optional(Expected &e, const BuiltCodeplug &old, const std::string &name) const
    {
        return old.find(name) ? e.place(old, name, name, "kept") : 0;
    }

    // Entry i: a new P from the default; the old P_2, Q and T; a new U naming
    // the old T+8 block; the old T_0A; the old W naming a new W_3E (which
    // names the old 0x85 block), the old W_40 and W_42.
    EntryBlocks expect_entry(Expected &e, const BuiltCodeplug &old, const CodeplugProfile &p, unsigned r,
                             unsigned i) const
    {
        auto n = [i](const char *base) { return entry_name(base, i); };
        const unsigned pa = e.place(def, "P#0", n("P"));
        e.set_vector(r + 6 + 2 * i, pa);
        e.set_vector(pa + 2, carry(e, old, p, n("P_2"), "P_2#0"));
        const unsigned q = e.place(old, n("Q"), n("Q"), "kept");
        e.set_vector(pa + 4, q);
        const unsigned t = e.place(old, n("T"), n("T"), "kept");
        e.set_vector(pa + 6, t);
        e.put(t + 3, e.get(t + 3) | (def.byte(def.address("T#0") + 3) & 0xFC));

        const unsigned u = e.place(def, "U#0", n("U"));
        e.set_vector(t + 8, u);
        e.set_vector(u + 3, e.place(old, n("U_3"), n("U_3"), "kept"));
        e.set_vector(u + 5, e.place(def, "U_5#0", n("U_5")));
        e.seal(u);
        e.set_vector(t + 0x0A, carry_optional(e, old, n("T_0A")));
        e.seal(t);

        const unsigned w = e.place(old, n("W"), n("W"), "kept");
        const bool wide = (e.get(w + 0x1F) & 0x04) != 0;
        e.put(w + 0x1F, e.get(w + 0x1F) | 0x04);
        e.set_vector(pa + 8, w);
        e.seal(pa);
        const unsigned w3e = e.place(def, "W_3E#0", n("W_3E"));
        e.set_vector(w + 0x3E, w3e);
        e.set_vector(w3e + 0x1A, carry_optional(e, old, n("W_3E_1A")));
        e.seal(w3e);
        e.set_vector(w + 0x40, carry_optional(e, old, n("W_40")));
        unsigned w42 = 0;
        if (old.find(n("W_42"))) w42 = wide ? e.place(old, n("W_42"), n("W_42"), "kept") : e.widen_w42(old, n("W_42"), n("W_42"));
        e.set_vector(w + 0x42, w42);
        e.seal(w);
        return {q, t};
    }

    // The whole new codeplug, from all 0: the default's header (stamped) and C
    // blocks, the old R at the default R's address, a new S, S_4, the old S_6,
    // a new S_8, the entries, the layout extension.
    Expected expect_rebuild(const BuiltCodeplug &old, const CodeplugProfile &p) const
    {
        Expected e = expect_from(Bytes(CODEPLUG_SIZE, 0), 0);
        e.copy_block(def, "HDR", 0x200, "HDR", "placed");
        e.stamp();
        for (const char *c : {"C1", "C2", "C3"}) e.copy_block(def, c, def.address(c), c, "placed");
        const unsigned r = def.address("R");
        e.copy_block(old, "R", r, "R", "kept");
        e.put(r + 4, e.get(r + 4) & 0xE3);
        e.end = r + old.find("R")->extent;

        const unsigned s = e.place(def, "S", "S");
        e.set_vector(r + 2, s);
        e.set_vector(s + 4, e.place(def, "S_4", "S_4"));
        e.set_vector(s + 6, carry(e, old, p, "S_6", "S_6"));
        const unsigned s8 = e.place(def, "S_8", "S_8");
        e.set_vector(s + 8, s8);
        e.seal(s);
        std::vector<EntryBlocks> entries;
        for (unsigned i = 0; i < p.entries; ++i) entries.push_back(expect_entry(e, old, p, r, i));
        e.seal(r);
        e.extend(s, s8, entries);
        e.finish();
        return e;
    }
};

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
        std::fill(new_ext_ee, new_ext_ee + EXT_EE_SIZE, LEFTOVER_BYTE);
        const BuiltCodeplug old = build_codeplug(k.profile);
        const Bytes old_bytes = old.bytes;
        const ExtConversion c = convert(old);
        const Expected e = expect_rebuild(old, k.profile);

        ASSERT_TRUE(c.converted) << c.failed_block << ": " << c.why;
        EXPECT_EQ(c.version, k.profile.version);
        EXPECT_EQ(c.image, ConvertedCopy::new_ext_ee);
        EXPECT_EQ(converted_image(c), new_ext_ee);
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
    ASSERT_EQ(old.vector(from), 30u);
    const ExtConversion c = convert(old);
    ASSERT_TRUE(c.converted);
    unsigned w42 = 0;
    for (const HandledBlock &b : c.blocks) {
        if (b.name == "W_42#0") w42 = b.address;
    }
    EXPECT_EQ(new_at(w42) * 256 + new_at(w42 + 1), 58);
    EXPECT_EQ(new_at(w42 + 3), 2);
    for (unsigned k = 0; k < 2; ++k) {
        const Bytes entry(new_ext_ee + w42 - 0x200 + 4 + 28 * k, new_ext_ee + w42 - 0x200 + 4 + 28 * (k + 1));
        Bytes expected = old.range(from + 4 + 14 * k, from + 4 + 14 * (k + 1));
        expected.resize(28, 0);
        EXPECT_EQ(entry, expected);
    }
}

TEST_F(Rebuild, ARequiredOldBlockThatFailsMakesTheCodeplugUnconvertible)
{
    const char *required[] = {"R", "Q#0", "T#1", "U_3#0", "T_0A#0", "W#1", "W_3E_1A#0", "W_40#1", "W_42#0"};
    for (bool wide : {false, true}) {
        for (const char *block : required) {
            SCOPED_TRACE(testing::Message() << block << (wide ? ", 28-byte entries" : ""));
            CodeplugProfile p = earliest(2);
            p.w_42_wide = wide;
            p.spoiled = block;
            const BuiltCodeplug old = build_codeplug(p);
            const ExtConversion c = convert(old);
            EXPECT_FALSE(c.converted);
            EXPECT_EQ(c.image, ConvertedCopy::new_ext_ee);
            EXPECT_EQ(c.failed_block, block);
            EXPECT_EQ(c.failed_address, old.address(block)) << "where it lies in the old codeplug";
            EXPECT_EQ(c.why, "checksum wrong");
            ASSERT_FALSE(c.blocks.empty());
            EXPECT_EQ(handled(c).back(), handled_line(block, old.address(block), "failed"));
        }
    }
}

TEST_F(Rebuild, OldBlocksMustHaveTheIdsAndLengthsOfTheirCounterparts)
{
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
        EXPECT_EQ(c.converted, k.failed[0] == '\0');
        EXPECT_EQ(c.failed_block, k.failed);
        EXPECT_EQ(c.why, k.why);
    }
}

}  // namespace
