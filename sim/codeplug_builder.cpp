/*
 * Builds a codeplug image by appending blocks at a running end address and writing each block's
 * address as a vector into its parent. build_codeplug() chooses the tree by version, and the add
 * functions place the blocks, so the order of their calls is the address order. A new block is
 * first filled with a pattern, then the fields that matter are written over it. Layout::finish()
 * comes last, because it computes the checksums and a later write would make them wrong.
 */
#include "sim/codeplug_builder.h"

namespace {

// Header fields (radio addresses).
constexpr unsigned HDR_IDENTITY = 0x204;
constexpr unsigned IDENTITY_LENGTH = 22;
constexpr unsigned HDR_DATE = 0x228;
constexpr uint8_t HDR_DATE_BYTES[] = {0x98, 0x07, 0x15, 0x10, 0x30, 0x06};  // 15.7.98 10:30, then the 6
constexpr unsigned HDR_VERSION = 0x233;
constexpr unsigned HDR_USED_LENGTH = 0x234;
constexpr unsigned HDR_C1 = 0x3B, HDR_R = 0x3D, HDR_C2 = 0x47, HDR_C3 = 0x49;  // offsets in HDR

constexpr uint8_t FIRST_IN_PLACE_VERSION = 0x32;
constexpr uint8_t NEW_LAYOUT_VERSION = 0x36;
constexpr uint8_t R_FLAG_BITS = 0x1C;       // bits 2-4 of R+4, set in every built R
constexpr uint8_t W_WIDE_ENTRIES = 0x04;    // bit 2 of W+0x1F
constexpr uint8_t X_FLAG = 0x80;
constexpr unsigned W42_OLD_ENTRY = 14, W42_ENTRY = 28;

class Layout {
public:
    // The image starts out erased, so whatever no block covers, such as a skipped gap or the tail,
    // stays 0xFF.
    explicit Layout(const CodeplugProfile &profile) : profile_(profile) { built_.bytes.assign(CODEPLUG_SIZE, 0xFF); }

    // Places the table's block base (entry >= 0: of that entry) after the last one.
    unsigned add(const std::string &base, int entry = -1, bool large = false);
    // Writes a 16-bit value high byte first: 0x0252 becomes 02 52. It serves for vectors, for the
    // length word of large blocks and for the used length.
    void link(unsigned block, unsigned offset, unsigned to)
    {
        put(block + offset, static_cast<uint8_t>(to >> 8));
        put(block + offset + 1, static_cast<uint8_t>(to));
    }
    void put(unsigned address, uint8_t value)
    {
        // Writes outside the image are dropped, while built_.end keeps counting, so an oversized
        // profile overruns nothing. The lower bound is tested first because the unsigned
        // subtraction would wrap.
        if (address >= CODEPLUG_BASE && address - CODEPLUG_BASE < CODEPLUG_SIZE)
            built_.bytes[address - CODEPLUG_BASE] = value;
    }
    uint8_t get(unsigned address) const { return built_.byte(address); }
    void skip(unsigned n) { built_.end += n; }
    const CodeplugProfile &profile() const { return profile_; }
    BuiltCodeplug finish();

private:
    // Filler that differs by seed, block id, entry and offset, modulo 256. Blocks outside an entry
    // have entry -1, which makes the last term 0: seed 1, id 0x02, offset 2 gives 59 + 14 + 26 =
    // 99, or 0x63.
    uint8_t pattern(uint8_t id, int entry, unsigned offset) const
    {
        return static_cast<uint8_t>(profile_.seed * 0x3B + id * 7 + offset * 13 + (entry + 1) * 0x31);
    }
    unsigned length_of(const std::string &base, const std::string &name) const;

    // A reference, so the profile must outlive the Layout; build_codeplug() keeps its own copy for
    // this.
    const CodeplugProfile &profile_;
    BuiltCodeplug built_;
};

// The length to write for a block. W_42 grows with its entries: two wide ones give 2 + 2 * 28 =
// 58. The wrong_length test uses the full name, so "Q#1" lengthens that entry's Q alone.
unsigned Layout::length_of(const std::string &base, const std::string &name) const
{
    unsigned length = codeplug_block_length(base);
    if (base == "W_42")
        length += profile_.w_42_count * (profile_.w_42_wide ? W42_ENTRY : W42_OLD_ENTRY);
    return name == profile_.wrong_length ? length + 1 : length;
}

// A small block is a length byte, id, contents and a checksum byte; a large one has a length word
// and a checksum word. The length counts the id and contents: C1 with 0x20 has its contents at
// offsets 2 to 0x20, its checksum at 0x21 and an extent of 0x22. The checksum stays erased until
// finish(). Returns the block's address for the caller to link.
unsigned Layout::add(const std::string &base, int entry, bool large)
{
    const std::string name = entry < 0 ? base : base + "#" + std::to_string(entry);
    const unsigned length = length_of(base, name);
    const unsigned a = built_.end;
    const uint8_t id = base == "W_42" ? profile_.w_42_id : codeplug_block_id(base);
    const unsigned header = large ? 3 : 2;
    if (large) {
        link(a, 0, length);
    } else {
        put(a, static_cast<uint8_t>(length));
    }
    // The id is the last header byte: offset 1 in a small block, 2 in a large one.
    put(a + header - 1, id);
    const unsigned contents_end = large ? length + 2 : length + 1;  // offset of the checksum
    for (unsigned offset = header; offset < contents_end; ++offset) put(a + offset, pattern(id, entry, offset));
    const unsigned extent = large ? length + 4 : length + 2;
    built_.blocks.push_back({name, a, extent, large});
    built_.end = a + extent;
    return a;
}

BuiltCodeplug Layout::finish()
{
    // The used length lies inside HDR, so it must be written before HDR is sealed. It includes any
    // gap left after R.
    link(CODEPLUG_BASE, HDR_USED_LENGTH - CODEPLUG_BASE, built_.end - CODEPLUG_BASE);
    for (const BuiltBlock &b : built_.blocks) {
        // A block that runs past the image is left unsealed, as the seal functions use at(), which
        // would throw.
        if (b.address + b.extent > CODEPLUG_BASE + CODEPLUG_SIZE) continue;
        if (b.large) {
            seal_large_block(built_.bytes, b.address);
        } else {
            seal_small_block(built_.bytes, b.address);
        }
        // Spoiling follows sealing, which would otherwise put the checksum right again. One
        // flipped bit is enough to make it wrong.
        if (b.name == profile_.spoiled) {
            const unsigned checksum = b.address + b.extent - 1;  // the (low) checksum byte
            put(checksum, static_cast<uint8_t>(get(checksum) ^ 0x01));
        }
    }
    return built_;
}

unsigned add_header(Layout &l)
{
    // HDR has to be the first block: the identity, date and version go to fixed radio addresses
    // that assume it starts at 0x200.
    const unsigned hdr = l.add("HDR");
    const std::string &identity = l.profile().identity;
    // A short identity is padded with spaces and a long one cut, so old pattern bytes never show
    // in the 22.
    for (unsigned i = 0; i < IDENTITY_LENGTH; ++i)
        l.put(HDR_IDENTITY + i, i < identity.size() ? static_cast<uint8_t>(identity[i]) : ' ');
    unsigned a = HDR_DATE;
    for (uint8_t b : HDR_DATE_BYTES) l.put(a++, b);
    l.put(HDR_VERSION, l.profile().version);
    return hdr;
}

// HDR, C1-C3 and R with its entry vectors still 0; returns R.
unsigned add_fixed_blocks(Layout &l)
{
    const unsigned hdr = add_header(l);
    l.link(hdr, HDR_C1, l.add("C1"));
    l.link(hdr, HDR_C2, l.add("C2"));
    l.link(hdr, HDR_C3, l.add("C3"));
    const unsigned r = l.add("R");
    l.link(hdr, HDR_R, r);
    // The pattern may have left these bits clear, so they are set on top of it.
    l.put(r + 4, static_cast<uint8_t>(l.get(r + 4) | R_FLAG_BITS));
    l.put(r + 5, static_cast<uint8_t>(l.profile().entries));
    // The four vectors fill R+6 to R+13. Those beyond the profile's entries stay 0; the others are
    // linked as their entries are placed.
    for (unsigned i = 0; i < CODEPLUG_MAX_ENTRIES; ++i) l.link(r, 6 + 2 * i, 0);
    l.skip(l.profile().gap_after_r);
    return r;
}

// Places S and its children below R+2. Without X, the bytes at S_8+8 keep their pattern and are no
// vector.
void add_s_blocks(Layout &l, unsigned r, bool with_x)
{
    const unsigned s = l.add("S");
    l.link(r, 2, s);
    l.link(s, 4, l.add("S_4"));
    l.link(s, 6, l.add("S_6"));
    const unsigned s8 = l.add("S_8");
    l.link(s, 8, s8);
    if (!with_x) return;
    const unsigned x = l.add("X");
    l.link(s8, 8, x);
    // Clears bit 7 in sixteen bytes three apart, X+6 to X+51, where the pattern may have set it.
    for (unsigned k = 0; k < 16; ++k) l.put(x + 6 + 3 * k, static_cast<uint8_t>(l.get(x + 6 + 3 * k) & ~X_FLAG));
    l.link(x, 4, l.add("X_4"));
}

// An optional block: placed and named by the vector at parent + offset, or 0.
void add_optional(Layout &l, bool present, unsigned parent, unsigned offset, const char *base, int entry,
                  bool large = false)
{
    // add() runs only when the block is present, so a block left out takes no space.
    l.link(parent, offset, present ? l.add(base, entry, large) : 0);
}

void add_w42(Layout &l, unsigned w, int entry)
{
    const CodeplugProfile &p = l.profile();
    // This bit must agree with the entry size that length_of() uses. It is set or cleared even
    // when W_42 itself is left out.
    l.put(w + 0x1F, static_cast<uint8_t>(p.w_42_wide ? l.get(w + 0x1F) | W_WIDE_ENTRIES
                                                     : l.get(w + 0x1F) & ~W_WIDE_ENTRIES));
    if (!p.w_42) {
        l.link(w, 0x42, 0);
        return;
    }
    const unsigned w42 = l.add("W_42", entry, true);
    l.link(w, 0x42, w42);
    l.put(w42 + 3, static_cast<uint8_t>(p.w_42_count));
}

// T, and below it T_4 (layout 0x36), T_0A, U, U_3 and U_5.
void add_t_blocks(Layout &l, unsigned p, int i, bool new_layout)
{
    const CodeplugProfile &profile = l.profile();
    const unsigned t = l.add("T", i);
    l.link(p, 6, t);
    l.put(t + 3, profile.t3[i]);
    if (new_layout) {
        const unsigned t4 = l.add("T_4", i);
        l.link(t, 4, t4);
        const unsigned t42 = l.add("T_4_2", i);
        l.link(t4, 2, t42);
        // Keeps the two low bits of the pattern byte and clears the rest.
        l.put(t42 + 3, static_cast<uint8_t>(l.get(t42 + 3) & 0x03));
        add_optional(l, profile.t_4_0b, t4, 0x0B, "T_4_0B", i);
    }
    add_optional(l, profile.t_0a, t, 0x0A, "T_0A", i);
    const unsigned u = l.add("U", i);
    l.link(t, 8, u);
    l.link(u, 3, l.add("U_3", i));
    l.link(u, 5, l.add("U_5", i, true));
}

// An entry of the layouts from 0x32 on.
void add_entry(Layout &l, unsigned r, int i, bool new_layout)
{
    const CodeplugProfile &profile = l.profile();
    const unsigned p = l.add("P", i);
    // Entry vectors are two bytes each from R+6, so entry 1 is linked at R+8.
    l.link(r, 6 + 2 * static_cast<unsigned>(i), p);
    l.link(p, 2, l.add("P_2", i));
    const unsigned q = l.add("Q", i);
    l.link(p, 4, q);
    if (new_layout) {
        l.link(q, 3, l.add("Q_3", i));
        l.link(q, 0x38, l.add("Q_38", i));
    }
    add_t_blocks(l, p, i, new_layout);
    const unsigned w = l.add("W", i);
    l.link(p, 8, w);
    const unsigned w3e = l.add("W_3E", i);
    l.link(w, 0x3E, w3e);
    add_optional(l, profile.w_3e_1a, w3e, 0x1A, "W_3E_1A", i);
    add_optional(l, profile.w_40, w, 0x40, "W_40", i, true);
    add_w42(l, w, i);
}

// An entry of the earliest layout: T+8 names U_3, W+0x3E the 0x85 block.
void add_earliest_entry(Layout &l, unsigned r, int i)
{
    const CodeplugProfile &profile = l.profile();
    const unsigned p = l.add("P", i);
    l.link(r, 6 + 2 * static_cast<unsigned>(i), p);
    l.link(p, 2, l.add("P_2", i));
    l.link(p, 4, l.add("Q", i));
    const unsigned t = l.add("T", i);
    l.link(p, 6, t);
    l.put(t + 3, profile.t3[i]);
    add_optional(l, profile.t_0a, t, 0x0A, "T_0A", i);
    l.link(t, 8, l.add("U_3", i));
    const unsigned w = l.add("W", i);
    l.link(p, 8, w);
    add_optional(l, profile.w_3e_1a, w, 0x3E, "W_3E_1A", i);
    add_optional(l, profile.w_40, w, 0x40, "W_40", i, true);
    add_w42(l, w, i);
}

}  // namespace

BuiltCodeplug build_codeplug(const CodeplugProfile &profile)
{
    // Works on a copy, so the limit on entries doesn't reach the caller's profile. The limit also
    // keeps the loops within t3 and the room in R.
    CodeplugProfile p = profile;
    if (p.entries > CODEPLUG_MAX_ENTRIES) p.entries = CODEPLUG_MAX_ENTRIES;
    Layout l(p);
    const unsigned r = add_fixed_blocks(l);
    const int entries = static_cast<int>(p.entries);
    // Version 0x31 takes the earliest tree, 0x35 the middle one without the X and T_4 blocks, and
    // 0x36 or above the full one.
    if (p.version < FIRST_IN_PLACE_VERSION) {
        l.link(r, 2, l.add("S_6"));
        for (int i = 0; i < entries; ++i) add_earliest_entry(l, r, i);
    } else {
        const bool new_layout = p.version >= NEW_LAYOUT_VERSION;
        add_s_blocks(l, r, new_layout);
        for (int i = 0; i < entries; ++i) add_entry(l, r, i, new_layout);
    }
    return l.finish();
}

CodeplugProfile default_codeplug_profile()
{
    CodeplugProfile p;
    p.version = NEW_LAYOUT_VERSION;
    p.entries = 1;
    p.t3[0] = 0x28;  // level 10, no low bits
    p.seed = 0;
    p.identity = std::string(IDENTITY_LENGTH, ' ');
    return p;
}

BuiltCodeplug build_default_codeplug() { return build_codeplug(default_codeplug_profile()); }
