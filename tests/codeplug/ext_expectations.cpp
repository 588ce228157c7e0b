/*
 * Builds the image and the block report that a conversion should produce, working from an old
 * codeplug and the default. Old versions are rebuilt into an empty image, block by block; later
 * ones are edited where they stand and then either re-tested or extended at the end. Both ways
 * drive an Expected, whose end advances with each placed block, so the order of the calls fixes
 * the addresses and the order of the report. A block is sealed after its bytes and vectors are
 * set, and finish comes last because it needs the final end.
 */
#include "tests/codeplug/ext_expectations.h"

namespace {

// The order of the names is the order of the report lines for an entry; names the old codeplug
// lacks are skipped.
const std::vector<std::string> ENTRY_WALK = {"P", "P_2", "Q", "T", "U", "U_3", "U_5",
                                             "T_0A", "W", "W_3E", "W_3E_1A", "W_40", "W_42"};
const std::vector<std::string> ENTRY_RETEST = {"Q_3", "Q_38", "T_4", "T_4_2", "T_4_0B"};

uint8_t default_level_bits(const BuiltCodeplug &def) { return def.byte(def.address("T#0") + 3) & 0xFC; }

// The block of old named name, or the default's counterpart when the old one
// was spoiled; placed at end.
unsigned carry(Expected &e, const BuiltCodeplug &old, const BuiltCodeplug &def, const CodeplugProfile &p,
               const std::string &name, const std::string &counterpart)
{
    // The name includes the entry number: with P_2#1 spoiled, only entry 1 takes the default's
    // P_2#0, and it is still reported as P_2#1.
    if (p.spoiled == name) return e.place(def, counterpart, name, "damaged");
    return e.place(old, name, name, "kept");
}

unsigned carry_optional(Expected &e, const BuiltCodeplug &old, const std::string &name)
{
    // The result goes straight into a vector, where 0 stands for a missing block; end then stays
    // where it was.
    return old.find(name) ? e.place(old, name, name, "kept") : 0;
}

// A new U naming the old T+8 block and a new U_5; T names it and the old T_0A.
void rebuild_u(Expected &e, const BuiltCodeplug &old, const BuiltCodeplug &def, unsigned t, unsigned i)
{
    // U, U_3, U_5 and T_0A follow each other in the image in the order they are placed here.
    const unsigned u = e.place(def, "U#0", entry_name("U", i));
    e.set_vector(t + 8, u);
    e.set_vector(u + 3, e.place(old, entry_name("U_3", i), entry_name("U_3", i), "kept"));
    e.set_vector(u + 5, e.place(def, "U_5#0", entry_name("U_5", i)));
    e.seal(u);
    e.set_vector(t + 0x0A, carry_optional(e, old, entry_name("T_0A", i)));
    // T is sealed only now, which also covers the level bits that rebuild_entry put into T+3
    // before the call.
    e.seal(t);
}

// The old W, marked for 28-byte W_42 entries, naming a new W_3E (which names
// the old 0x85 block), the old W_40 and the old W_42, widened when it was not
// marked.
void rebuild_w(Expected &e, const BuiltCodeplug &old, const BuiltCodeplug &def, unsigned pa, unsigned i)
{
    auto n = [i](const char *base) { return entry_name(base, i); };
    const unsigned w = e.place(old, n("W"), n("W"), "kept");
    // Must be read before the next line sets the same bit, or an old W_42 with 14-byte entries
    // would be copied as if it were already wide.
    const bool wide = (e.get(w + 0x1F) & 0x04) != 0;
    e.put(w + 0x1F, e.get(w + 0x1F) | 0x04);
    e.set_vector(pa + 8, w);
    // W is the last of the four blocks that P names, so P can be sealed here and not in
    // rebuild_entry.
    e.seal(pa);
    const unsigned w3e = e.place(def, "W_3E#0", n("W_3E"));
    e.set_vector(w + 0x3E, w3e);
    e.set_vector(w3e + 0x1A, carry_optional(e, old, n("W_3E_1A")));
    e.seal(w3e);
    e.set_vector(w + 0x40, carry_optional(e, old, n("W_40")));
    unsigned w42 = 0;
    if (old.find(n("W_42")))
        w42 = wide ? e.place(old, n("W_42"), n("W_42"), "kept") : e.widen_w42(old, n("W_42"), n("W_42"));
    e.set_vector(w + 0x42, w42);
    e.seal(w);
}

// Entry i: a new P from the default; the old P_2 (or the default's), Q and T
// with the default's level bits; then U and W.
EntryBlocks rebuild_entry(Expected &e, const BuiltCodeplug &old, const BuiltCodeplug &def,
                          const CodeplugProfile &p, unsigned r, unsigned i)
{
    auto n = [i](const char *base) { return entry_name(base, i); };
    const unsigned pa = e.place(def, "P#0", n("P"));
    // Entry 0 has its vector at R+6, entry 1 at R+8, entry 3 at R+0C. The caller seals R once all
    // entries are in.
    e.set_vector(r + 6 + 2 * i, pa);
    e.set_vector(pa + 2, carry(e, old, def, p, n("P_2"), "P_2#0"));
    const unsigned q = e.place(old, n("Q"), n("Q"), "kept");
    e.set_vector(pa + 4, q);
    const unsigned t = e.place(old, n("T"), n("T"), "kept");
    e.set_vector(pa + 6, t);
    // The bits are merged, not replaced: 0x05 with default bits 0x08 becomes 0x0D, and bits 0 and
    // 1 stay the old ones.
    e.put(t + 3, e.get(t + 3) | default_level_bits(def));
    rebuild_u(e, old, def, t, i);
    rebuild_w(e, old, def, pa, i);
    // The new addresses, which the layout extension needs later to change Q and T again.
    return {q, t};
}

}  // namespace

Expected expected_from(const Bytes &bytes, unsigned end, const BuiltCodeplug &def)
{
    return Expected(bytes, end, def, RADIO_IDENTITY, WHEN_BCD);
}

Expected expect_walk(const BuiltCodeplug &old, const BuiltCodeplug &def, unsigned entries)
{
    // Leaves the result unfinished, so that a re-test or an extension can follow; the header's
    // length and checksum are set by finish.
    Expected e = expected_from(old.bytes, old.end, def);
    e.put(0x233, 0x36);
    e.stamp();
    e.note("HDR", 0x200, "kept");
    // The default's content goes to the old codeplug's addresses, so no vector has to change.
    for (const char *c : {"C1", "C2", "C3"}) e.copy_block(def, c, old.address(c), c, "converted");
    const unsigned r = old.address("R");
    e.put(r + 4, e.get(r + 4) & 0xE3);
    e.seal(r);
    for (const char *name : {"R", "S", "S_4", "S_6", "S_8"}) e.note(name, old.address(name), "kept");
    for (unsigned i = 0; i < entries; ++i) {
        for (const std::string &base : ENTRY_WALK) {
            const std::string name = entry_name(base, i);
            if (old.find(name)) e.note(name, old.address(name), "kept");
        }
        const unsigned t = old.address(entry_name("T", i));
        // A T that already has a level is left untouched, checksum included. 0x02 counts as having
        // none and keeps its low bits when the default's are added.
        if ((e.get(t + 3) & 0xFC) == 0) {
            e.put(t + 3, e.get(t + 3) | default_level_bits(def));
            e.seal(t);
        }
    }
    return e;
}

void expect_retest(Expected &e, const BuiltCodeplug &old, unsigned entries)
{
    const unsigned x = old.address("X");
    // The flagged bytes lie three apart, from X+06 to X+33.
    for (unsigned k = 0; k < 16; ++k) e.put(x + 6 + 3 * k, e.get(x + 6 + 3 * k) | 0x80);
    e.seal(x);
    e.note("X", x, "kept");
    e.note("X_4", old.address("X_4"), "kept");
    for (unsigned i = 0; i < entries; ++i) {
        for (const std::string &base : ENTRY_RETEST) {
            const std::string name = entry_name(base, i);
            if (old.find(name)) e.note(name, old.address(name), "kept");
        }
    }
}

std::vector<EntryBlocks> entry_blocks(const BuiltCodeplug &old, unsigned entries)
{
    std::vector<EntryBlocks> at;
    for (unsigned i = 0; i < entries; ++i)
        at.push_back({old.address(entry_name("Q", i)), old.address(entry_name("T", i))});
    return at;
}

Expected expect_rebuild(const BuiltCodeplug &old, const BuiltCodeplug &def, const CodeplugProfile &p)
{
    // end has no meaning until R is in place; the blocks before that go to fixed addresses taken
    // from the default.
    Expected e = expected_from(Bytes(CODEPLUG_SIZE, 0), 0, def);
    e.copy_block(def, "HDR", 0x200, "HDR", "placed");
    e.stamp();
    for (const char *c : {"C1", "C2", "C3"}) e.copy_block(def, c, def.address(c), c, "placed");
    const unsigned r = def.address("R");
    e.copy_block(old, "R", r, "R", "kept");
    e.put(r + 4, e.get(r + 4) & 0xE3);
    // The first free address follows the old R, whose extent may differ from the default's.
    // Everything placed from here on is appended.
    e.end = r + old.find("R")->extent;

    const unsigned s = e.place(def, "S", "S");
    e.set_vector(r + 2, s);
    e.set_vector(s + 4, e.place(def, "S_4", "S_4"));
    e.set_vector(s + 6, carry(e, old, def, p, "S_6", "S_6"));
    const unsigned s8 = e.place(def, "S_8", "S_8");
    e.set_vector(s + 8, s8);
    e.seal(s);
    std::vector<EntryBlocks> entries;
    for (unsigned i = 0; i < p.entries; ++i) entries.push_back(rebuild_entry(e, old, def, p, r, i));
    // Waits for the loop, which writes one vector into R for each entry.
    e.seal(r);
    // Comes after all entries are rebuilt, so the added blocks lie behind the last W_42, and S,
    // S_8, Q and T are changed and sealed a second time.
    e.extend(s, s8, entries);
    e.finish();
    return e;
}

Expected expect_conversion(const BuiltCodeplug &old, const BuiltCodeplug &def, const CodeplugProfile &p)
{
    // The rebuild already extends and finishes its result, so it returns directly.
    if (p.version < 0x32) return expect_rebuild(old, def, p);
    Expected e = expect_walk(old, def, p.entries);
    if (p.version >= 0x36)
        expect_retest(e, old, p.entries);
    else
        e.extend(old.address("S"), old.address("S_8"), entry_blocks(old, p.entries));
    e.finish();
    return e;
}

Expected expect_stamped_default(const BuiltCodeplug &def, unsigned size)
{
    // size must not exceed the default's own byte count.
    Bytes bytes(def.bytes.begin(), def.bytes.begin() + size);
    bytes.resize(CODEPLUG_SIZE, 0);
    Expected e = expected_from(bytes, 0, def);
    e.stamp();
    // Only the checksum is renewed. finish would derive the used length from end, which is 0 here.
    e.seal(0x200);
    return e;
}
