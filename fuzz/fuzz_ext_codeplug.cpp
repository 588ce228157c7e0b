// The external codeplug's conversion and rebuild on arbitrary 8192-byte
// codeplugs, and on believable ones of every layout built from the input
// (versions, entries, optional blocks, a spoiled or lengthened block) with
// some bytes changed after.
//
// Meaning: nothing is read or written outside the copies (the sanitizers
// watch the copies' edges), the default codeplug and the internal EEPROM are
// left as they were, `end` never passes 0x2200; a codeplug reported converted
// is a valid tree of the layout 0x36 (below) ending at `end`, and the default
// programmed in place of an unconvertible one is one too.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codeplug/block_access.h"
#include "codeplug/ext_conversion.h"
#include "codeplug/ext_layout.h"
#include "codeplug/ext_tree.h"
#include "codeplug/memory_copies.h"
#include "fuzz/fuzz_support.h"
#include "sim/codeplug_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr unsigned DEFAULT_IMAGE_END = 0xC7F;  // the default's row in the packed file ends here
// The end is exclusive here: the byte at 0xC7F itself is not counted in the row.
constexpr unsigned DEFAULT_ROW_SIZE = DEFAULT_IMAGE_END - EXT_EE_BASE;
constexpr unsigned MOST_END = EXT_EE_END;       // 0x2200
// A fixed time instead of the clock, so the same input gives the same stamped bytes on every run.
const LocalTime WHEN = {2026, 12, 24, 8, 41};
const char IDENTITY[] = "4711081500MX800-12AB34";

// The radio's copies the conversion works on, under their own names.
MemoryCopies copies;
// References to the whole arrays, not pointers: writes through these names land in the very copies
// the conversion is given, and the array sizes stay part of the types.
unsigned char (&internal_ee)[INTERNAL_EE_SIZE] = copies.internal_ee;
unsigned char (&orig_ext_ee)[EXT_EE_SIZE] = copies.orig_ext_ee;
unsigned char (&def_ext_ee)[EXT_EE_SIZE] = copies.def_ext_ee;
unsigned char (&new_ext_ee)[EXT_EE_SIZE] = copies.new_ext_ee;

const BuiltCodeplug &default_codeplug()
{
    // Built once, at the first call, and kept for all later inputs; both load_copies() and the id
    // test of TreeJudge read it.
    static const BuiltCodeplug built = build_default_codeplug();
    return built;
}

// Runs anew for each input, since the copies are globals that keep what the last input left.
// orig_ext_ee is not set here; the caller overwrites all of it afterwards.
void load_copies()
{
    std::fill(internal_ee, internal_ee + INTERNAL_EE_SIZE, 0x5A);
    std::memcpy(internal_ee + RADIO_IDENTITY_ADDRESS, IDENTITY, RADIO_IDENTITY_LENGTH);
    std::fill(def_ext_ee, def_ext_ee + EXT_EE_SIZE, 0xFF);
    std::copy(default_codeplug().bytes.begin(), default_codeplug().bytes.begin() + DEFAULT_ROW_SIZE, def_ext_ee);
    // A filler unlike the 0xFF of the default's tail, so bytes never written in the new image do
    // not pass for erased ones.
    std::fill(new_ext_ee, new_ext_ee + EXT_EE_SIZE, 0xEE);
}

// ---- A valid tree of the layout 0x36, judged from the image alone ----

class TreeJudge {
public:
    // image points to the byte at address EXT_EE_BASE; end is an address too, the first one past
    // the used area.
    TreeJudge(const unsigned char *image, unsigned end) : image_(image), end_(end) {}

    // "" when valid, else what is wrong.
    std::string judge()
    {
        // Must come first: every later read is bounded by end_, so an end beyond MOST_END would
        // let reads run past the copy.
        if (end_ < HDR_ADDRESS + 2 || end_ > MOST_END) return "end outside the codeplug";
        if (byte(HDR_VERSION) != NEW_LAYOUT_VERSION) return "version byte";
        if (word(HDR_USED_LENGTH) != end_ - EXT_EE_BASE) return "used length";
        if (!small_valid(HDR_ADDRESS)) return "HDR";
        at_[idx(Block::HDR)] = HDR_ADDRESS;
        // Parents stand before their children, because block() finds a vector through the address
        // that the parent's turn left in at_.
        for (Block b : {Block::C1, Block::C2, Block::C3, Block::R, Block::S, Block::S_4, Block::S_6, Block::S_8,
                        Block::X, Block::X_4}) {
            const std::string why = block(b);
            if (!why.empty()) return why;
        }
        const unsigned n = byte(at_[idx(Block::R)] + R_ENTRY_COUNT);
        // P comes first in each round and takes its vector from R; the others hang below it. Each
        // round overwrites the slots in at_ of the round before.
        for (unsigned e = 0; e < n; ++e) {
            for (int b = idx(Block::P); b < BLOCK_COUNT; ++b) {
                const std::string why = block(static_cast<Block>(b), e);
                if (!why.empty()) return why + "#" + std::to_string(e);
            }
        }
        return "";
    }

private:
    static int idx(Block b) { return static_cast<int>(b); }
    bool inside(unsigned a, unsigned n) const { return a >= HDR_ADDRESS && a + n <= end_; }
    // Outside the used area the result is 0x100, which no real byte equals, so a comparison with
    // an expected byte fails without a read out of bounds. word() does the same with 0x10000.
    unsigned byte(unsigned a) const { return inside(a, 1) ? image_[a - EXT_EE_BASE] : 0x100; }
    unsigned word(unsigned a) const { return inside(a, 2) ? (byte(a) << 8) | byte(a + 1) : 0x10000; }
    bool small_valid(unsigned a) const
    {
        const unsigned length = byte(a);
        if (length > 0xFF || !inside(a, length + SMALL_BLOCK_OVERHEAD)) return false;
        unsigned sum = 0;
        // The sum takes in the length byte and the data but not the checksum. With length 3 it
        // adds the four bytes at a to a+3, and the checksum is at a+4.
        for (unsigned i = 0; i <= length; ++i) sum += byte(a + i);
        return ((sum - SMALL_CHECKSUM_BIAS) & 0xFF) == byte(a + length + 1);
    }
    bool large_valid(unsigned a) const
    {
        const unsigned length = word(a);
        if (length >= LARGE_BLOCK_ABSENT || !inside(a, length + LARGE_BLOCK_OVERHEAD)) return false;
        unsigned sum = 0;
        // Same scheme with a two-byte length and checksum: length 0x10 sums 18 bytes, a to a+0x11,
        // and the checksum word is at a+0x12.
        for (unsigned i = 0; i < length + 2; ++i) sum += byte(a + i);
        return ((sum - LARGE_CHECKSUM_BIAS) & 0xFFFF) == word(a + length + 2);
    }
    // For these five a zero vector is accepted as "not there"; for other blocks it is an error.
    // One that is present must still be valid and carry the right id.
    static bool optional(Block b)
    {
        return b == Block::T_4_0B || b == Block::T_0A || b == Block::W_3E_1A || b == Block::W_40 || b == Block::W_42;
    }
    // The id a block must carry: the default's, but for the blocks whose ids
    // the layout fixes.
    static bool id_right(Block b, unsigned id)
    {
        if (b == Block::W_42) return id == W_42_ID || id == W_42_OTHER_ID;
        if (b == Block::T_0A) return id == T_0A_ID;
        if (b == Block::W_3E_1A) return id == W_3E_1A_ID;
        const bool large = tree_link(b).large;
        const BuiltCodeplug &def = default_codeplug();
        // The id follows the length field, hence offset 2 in a large block and 1 in a small one.
        // The lookup needs the copies as load_copies() fills them.
        return id == def.byte(default_block_address(copies, b) + (large ? 2 : 1));
    }
    std::string block(Block b, unsigned entry = 0)
    {
        const TreeLink &link = tree_link(b);
        const unsigned vector_at = b == Block::P ? at_[idx(Block::R)] + entry_vector_offset(entry)
                                                 : at_[idx(link.parent)] + link.offset;
        const unsigned a = word(vector_at);
        // Only the out-of-range mark of word() exceeds 0xFFFF, so a vector that cannot be read is
        // told apart from one that is zero.
        if (a > 0xFFFF) return std::string("vector of ") + block_name(b) + " outside the used area";
        at_[idx(b)] = a;
        if (a == 0) return optional(b) ? "" : std::string(block_name(b)) + " missing";
        if (!(link.large ? large_valid(a) : small_valid(a))) return std::string(block_name(b)) + " not valid";
        if (!id_right(b, byte(a + (link.large ? 2 : 1)))) return std::string(block_name(b)) + " id";
        return "";
    }

    const unsigned char *image_;
    unsigned end_;
    // Address of each block found so far; for blocks below an entry, that of the entry being
    // judged.
    unsigned at_[BLOCK_COUNT] = {};
};

// ---- Codeplugs from the input ----

const uint8_t VERSIONS[] = {0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
const char *const NAMES[] = {"", "", "", "R", "S", "S_4", "S_6", "S_8", "X", "X_4", "P#0", "P_2#0", "Q#0", "Q_3#0",
                             "Q_38#0", "T#0", "T_4#1", "T_4_2#0", "T_0A#0", "U#0", "U_3#1", "U_5#0", "W#0",
                             "W_3E#0", "W_3E_1A#0", "W_40#1", "W_42#0", "C1", "HDR"};

Bytes built_from(FuzzedDataProvider &in)
{
    CodeplugProfile p;
    // The order of the Consume calls gives the input bytes their meaning; moving or adding one
    // makes saved inputs build other codeplugs.
    p.version = VERSIONS[in.ConsumeIntegralInRange<size_t>(0, sizeof VERSIONS - 1)];
    // A draw of 0 out of 0 to 7 replaces the listed version by any byte. Used-up input draws 0 as
    // well, and then the version becomes 0.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) p.version = in.ConsumeIntegral<uint8_t>();
    p.entries = in.ConsumeIntegralInRange<unsigned>(0, CODEPLUG_MAX_ENTRIES);
    p.t_0a = in.ConsumeBool();
    p.t_4_0b = in.ConsumeBool();
    p.w_3e_1a = in.ConsumeBool();
    p.w_40 = in.ConsumeBool();
    p.w_42 = in.ConsumeBool();
    p.w_42_wide = in.ConsumeBool();
    p.w_42_id = in.ConsumeBool() ? 0x87 : 0x8C;
    p.w_42_count = in.ConsumeIntegralInRange<unsigned>(0, 12);
    for (uint8_t &t : p.t3) t = in.ConsumeIntegral<uint8_t>();
    p.seed = in.ConsumeIntegral<uint8_t>();
    p.gap_after_r = in.ConsumeIntegralInRange<unsigned>(0, 64);
    p.spoiled = NAMES[in.ConsumeIntegralInRange<size_t>(0, sizeof NAMES / sizeof *NAMES - 1)];
    p.wrong_length = NAMES[in.ConsumeIntegralInRange<size_t>(0, sizeof NAMES / sizeof *NAMES - 1)];
    Bytes bytes = build_codeplug(p).bytes;
    bytes.resize(EXT_EE_SIZE, 0xFF);
    // Changes are made only when the first draw, 0 to 2, gives 0; then there are 1 to 6 of them.
    const int changes = in.ConsumeIntegralInRange<int>(0, 2) == 0 ? in.ConsumeIntegralInRange<int>(1, 6) : 0;
    for (int k = 0; k < changes; ++k) {
        // Mostly where the blocks are.
        const size_t at = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(0, 0x400)
                                           : in.ConsumeIntegralInRange<size_t>(0, EXT_EE_SIZE - 1);
        // The flip of the lowest bit always alters the byte, while a drawn value may happen to
        // equal the old one.
        bytes[at] = in.ConsumeBool() ? in.ConsumeIntegral<uint8_t>() : static_cast<uint8_t>(bytes[at] ^ 0x01);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    load_copies();
    Bytes old;
    if (in.ConsumeBool()) {
        // May return fewer bytes than asked for when the input is short; the resize fills the rest
        // with 0xFF.
        old = in.ConsumeBytes<uint8_t>(EXT_EE_SIZE);
        old.resize(EXT_EE_SIZE, 0xFF);
    } else {
        old = built_from(in);
    }
    std::copy(old.begin(), old.end(), orig_ext_ee);
    // Both snapshots must be taken before the conversion, as they are what its inputs are compared
    // with afterwards.
    const Bytes def_before(def_ext_ee, def_ext_ee + EXT_EE_SIZE);
    const Bytes internal_before(internal_ee, internal_ee + INTERNAL_EE_SIZE);

    const ExtConversion conversion = convert_external_codeplug(copies, WHEN);

    FUZZ_CHECK(Bytes(def_ext_ee, def_ext_ee + EXT_EE_SIZE) == def_before);
    FUZZ_CHECK(Bytes(internal_ee, internal_ee + INTERNAL_EE_SIZE) == internal_before);
    FUZZ_CHECK(conversion.end <= MOST_END);
    if (conversion.converted) {
        FUZZ_CHECK(conversion.end >= HDR_ADDRESS);
        const std::string why = TreeJudge(converted_image(copies, conversion), conversion.end).judge();
        // Printed ahead of the check, so that the reason is already on stderr if the check fails.
        if (!why.empty()) std::fprintf(stderr, "converted codeplug not a valid tree: %s\n", why.c_str());
        FUZZ_CHECK(why.empty());
        // The identity in the new header must be the one load_copies() put into the internal
        // EEPROM. The image starts at EXT_EE_BASE, so that is taken off the address.
        FUZZ_CHECK(std::memcmp(converted_image(copies, conversion) + (HDR_IDENTITY - EXT_EE_BASE), IDENTITY,
                               RADIO_IDENTITY_LENGTH) == 0);
    } else {
        put_stamped_default_codeplug(copies, DEFAULT_ROW_SIZE, WHEN);
        // No end is handed back on this path, so it is worked out from the header's used length,
        // high byte first: 0x0A 0x00 gives EXT_EE_BASE + 0xA00.
        const unsigned end = EXT_EE_BASE + ((new_ext_ee[HDR_USED_LENGTH - EXT_EE_BASE] << 8) |
                                            new_ext_ee[HDR_USED_LENGTH - EXT_EE_BASE + 1]);
        const std::string why = TreeJudge(new_ext_ee, end).judge();
        if (!why.empty()) std::fprintf(stderr, "stamped default not a valid tree: %s\n", why.c_str());
        FUZZ_CHECK(why.empty());
    }
    return 0;
}
