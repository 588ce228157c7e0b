/*
 * Builds a 512-byte internal EEPROM image as a tree of checksummed blocks linked by big-endian
 * vectors. build_internal_ee() checks the profile, places the blocks one after another from
 * address 0, writes the vectors, then the values, and seals the blocks last, since each checksum
 * covers what the earlier steps wrote. The result is an empty string or the reason for failing. A
 * rejected profile leaves the caller's image and layout untouched, whereas an unknown spoiled
 * block is reported after the image is complete.
 */
#include "sim/internal_ee_builder.h"

#include <cstring>

#include "upgrade/radio_tables.h"

namespace {

constexpr size_t EE_SIZE = 512;
constexpr uint8_t ERASED = 0xFF;
constexpr uint8_t SMALL_BIAS = 0x55;
// The whole block: length 0x0D plus the length byte and the checksum.
constexpr size_t M_8_SIZE = 15;
constexpr size_t SERIAL_LENGTH = 10;

// These addresses are fixed and lie inside IRB, which is why that block must be placed first, at
// 0.
constexpr unsigned SERIAL_AT = 0x004;
constexpr unsigned MODEL_AT = 0x00E;
constexpr unsigned LAYOUT_VERSION_AT = 0x02D;
constexpr unsigned FIRST_FREE_AT = 0x02E;
constexpr unsigned LAYOUT_MARK_AT = 0x037;
constexpr unsigned M_AT = 0x03E;
constexpr unsigned F_AT = 0x040;
constexpr unsigned E_AT = 0x048;

// A block: its name, length byte and id. The length covers every field the
// upgrade reads in it.
struct BlockShape {
    const char *name;
    uint8_t length;
    uint8_t id;
};
constexpr BlockShape IRB = {"IRB", 0x4E, 0x01};
constexpr BlockShape M = {"M", 0x24, 0x10};
constexpr BlockShape M_4 = {"M_4", 0x06, 0x11};
constexpr BlockShape M_6 = {"M_6", 0x06, 0x12};
constexpr BlockShape M_8 = {"M_8", 0x0D, 0x15};
constexpr BlockShape O = {"O", 0x08, 0x20};
constexpr BlockShape O_2 = {"O_2", 0x04, 0x21};
constexpr BlockShape H = {"H", 0x08, 0x31};
constexpr BlockShape G = {"G", 0x0A, 0x40};
constexpr BlockShape G_2 = {"G_2", 0x06, 0x41};
constexpr BlockShape G_4 = {"G_4", 0x06, 0x42};
constexpr BlockShape G_6 = {"G_6", 0x06, 0x43};
constexpr BlockShape G_8 = {"G_8", 0x04, 0x44};
constexpr BlockShape E = {"E", 0x0E, 0x50};
constexpr BlockShape E_2 = {"E_2", 0x04, 0x51};
constexpr BlockShape F = {"F", 0x04, 0x60};
constexpr BlockShape F_2 = {"F_2", 0x04, 0x61};
// D has no BlockShape because its length depends on the number of H(i) entries.
constexpr uint8_t D_ID = 0x30;

// Blocks one after another, with their addresses.
class Placer {
public:
    // Keeps references, so both must outlive the Placer, and the image must already have its full
    // size.
    Placer(std::vector<uint8_t> &image, InternalEeLayout &layout) : image_(image), layout_(layout) {}

    // A small block of L = length, its contents a recognisable pattern that
    // never reads as erased memory; the checksum is set by seal_all().
    unsigned place(const std::string &name, uint8_t length, uint8_t id)
    {
        const unsigned a = next_;
        next_ += length + 2u;
        // A block that doesn't fit is neither written nor recorded, though its address is returned
        // and the count goes on. The limit on list entries keeps the tree from getting here.
        if (next_ > EE_SIZE) return a;
        image_[a] = length;
        image_[a + 1] = id;
        // The mask keeps bit 7 clear, so no byte can be 0xFF: the first content byte of M, at
        // block address 0x50, is 0x50 + 6 = 0x56.
        for (unsigned k = 2; k <= length; ++k) image_[a + k] = static_cast<uint8_t>((a + 3 * k) & 0x7F);
        layout_.blocks[name] = static_cast<uint16_t>(a);
        return a;
    }
    unsigned place(const BlockShape &shape) { return place(shape.name, shape.length, shape.id); }
    unsigned next() const { return next_; }

private:
    std::vector<uint8_t> &image_;
    InternalEeLayout &layout_;
    unsigned next_ = 0;
};

void put_vector(std::vector<uint8_t> &image, unsigned at, unsigned value)
{
    image[at] = static_cast<uint8_t>(value >> 8);
    image[at + 1] = static_cast<uint8_t>(value);
}

// Sums the length byte, id and contents modulo 256, leaving out the checksum byte itself, so
// sealing twice gives the same result.
uint8_t small_checksum(const std::vector<uint8_t> &image, unsigned a)
{
    uint8_t sum = 0;
    for (unsigned k = 0; k <= image[a]; ++k) sum = static_cast<uint8_t>(sum + image[a + k]);
    return static_cast<uint8_t>(sum - SMALL_BIAS);
}

void seal(std::vector<uint8_t> &image, unsigned a) { image[a + image[a] + 1] = small_checksum(image, a); }

// Must agree with what place_tree() places. The fixed blocks take 226 bytes, D takes 4 + 2n and
// each H(i) 10, so the tree is 230 + 12n bytes, or 245 + 12n with M_8.
unsigned tree_size(int entries, bool with_m_8)
{
    const BlockShape fixed[] = {IRB, M, M_4, M_6, O, O_2, G, G_2, G_4, G_6, G_8, E, E_2, F, F_2};
    unsigned size = 0;
    for (const BlockShape &b : fixed) size += b.length + 2u;
    size += 2u * entries + 4u;                 // D
    size += static_cast<unsigned>(entries) * (H.length + 2u);
    if (with_m_8) size += M_8_SIZE;
    return size;
}

// Overwrites the pattern at the given offsets of M; the other contents keep it.
void fill_m(std::vector<uint8_t> &image, unsigned m)
{
    using namespace internal_ee_values;
    image[m + 0x0E] = M_0E;
    image[m + 0x10] = M_10;
    image[m + 0x16] = M_16;
    image[m + 0x17] = M_17;
    image[m + 0x1C] = M_1C;
    image[m + 0x1D] = M_1D;
    image[m + 0x1E] = M_1E;
    image[m + 0x22] = M_22;
}

// Replaces the whole block, length and id included. Dirty puts 1 to 9 at offsets 5 to 13, which
// changes the sum; seal() later computes the last byte for either kind.
void fill_m_8(std::vector<uint8_t> &image, unsigned b, SimM8 kind)
{
    const uint8_t zeroed[M_8_SIZE] = {0x0D, 0x15, 0x03, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCE};
    std::memcpy(&image[b], zeroed, M_8_SIZE);
    if (kind == SimM8::Dirty)
        for (unsigned k = 5; k <= 13; ++k) image[b + k] = static_cast<uint8_t>(k - 4);
}

// Runs before anything is written. The later copies and the index into model_data rely on these
// limits, and an empty result means the profile can be used.
std::string check_profile(const InternalEeProfile &p)
{
    if (p.model_type < 0 || p.model_type > HIGHEST_MODEL_TYPE) return "model type outside 0 to 57";
    if (p.serial_number.size() != SERIAL_LENGTH) return "serial number must be 10 characters";
    if (p.list_entries < 0 || p.list_entries > internal_ee_max_list_entries())
        return "number of H(i) entries outside 0 to " + std::to_string(internal_ee_max_list_entries());
    return "";
}

}  // namespace

// Even i below 7 take their value from the table and others get 0x40 + i: h_6(2) is CONVERTED[2],
// h_6(3) is 0x43. i must not be negative.
uint8_t internal_ee_values::h_6(int i)
{
    constexpr uint8_t CONVERTED[] = {0x23, 0x29, 0x2C, 0x2E, 0x31, 0x33, 0x36};
    return (i < 7 && i % 2 == 0) ? CONVERTED[i] : static_cast<uint8_t>(0x40 + i);
}

// Counts up while the next tree, with M_8 and another 15 bytes to spare, still fits. With 21
// entries that is 245 + 252 + 15 = 512, exactly full, so the result is 21.
int internal_ee_max_list_entries()
{
    int n = 0;
    while (tree_size(n + 1, true) + M_8_SIZE <= EE_SIZE) ++n;
    return n;
}

namespace {

// The addresses of the blocks, as placed.
struct Tree {
    unsigned m, m_4, m_6, m_8, o, o_2, d, g, g_2, g_4, g_6, g_8, e, e_2, f, f_2;
    std::vector<unsigned> h;
};

Tree place_tree(Placer &placer, const InternalEeProfile &profile, std::vector<uint8_t> &image)
{
    // Zeroed so that m_8 stays 0 when that block is absent; link_tree() then writes 0 as its
    // vector.
    Tree t{};
    const unsigned irb = placer.place(IRB);
    // Clears IRB from offset 2 up to its checksum, so fields that no later step fills read 0 and
    // not the pattern.
    std::memset(&image[irb + 2], 0, IRB.length - 1u);
    t.m = placer.place(M);
    t.m_4 = placer.place(M_4);
    t.m_6 = placer.place(M_6);
    if (profile.m_8 != SimM8::Absent) {
        t.m_8 = placer.place(M_8);
        fill_m_8(image, t.m_8, profile.m_8);
    }
    t.o = placer.place(O);
    t.o_2 = placer.place(O_2);
    const int n = profile.list_entries;
    // The length covers the id, the count and n vectors: three entries give 8.
    t.d = placer.place("D", static_cast<uint8_t>(2 + 2 * n), D_ID);
    for (int i = 0; i < n; ++i) t.h.push_back(placer.place("H(" + std::to_string(i) + ")", H.length, H.id));
    t.g = placer.place(G);
    t.g_2 = placer.place(G_2);
    t.g_4 = placer.place(G_4);
    t.g_6 = placer.place(G_6);
    t.g_8 = placer.place(G_8);
    t.e = placer.place(E);
    t.e_2 = placer.place(E_2);
    t.f = placer.place(F);
    t.f_2 = placer.place(F_2);
    return t;
}

// Needs the finished Tree, since a parent is placed before its children and can't know their
// addresses until then.
void link_tree(std::vector<uint8_t> &image, const Tree &t)
{
    put_vector(image, M_AT, t.m);
    put_vector(image, F_AT, t.f);
    put_vector(image, E_AT, t.e);
    put_vector(image, t.m + 2, t.o);
    put_vector(image, t.m + 4, t.m_4);
    put_vector(image, t.m + 6, t.m_6);
    put_vector(image, t.m + 8, t.m_8);
    put_vector(image, t.o + 2, t.o_2);
    put_vector(image, t.o + 4, t.d);
    put_vector(image, t.o + 6, t.g);
    image[t.d + 2] = static_cast<uint8_t>(t.h.size());
    // The vectors follow the count at D+2, so H(2) is linked at D+7.
    for (size_t i = 0; i < t.h.size(); ++i) put_vector(image, t.d + 3 + 2 * static_cast<unsigned>(i), t.h[i]);
    put_vector(image, t.g + 2, t.g_2);
    put_vector(image, t.g + 4, t.g_4);
    put_vector(image, t.g + 6, t.g_6);
    put_vector(image, t.g + 8, t.g_8);
    put_vector(image, t.e + 2, t.e_2);
    put_vector(image, t.f + 2, t.f_2);
}

// The radio's identity, and the bytes the conversion reads.
void fill_values(std::vector<uint8_t> &image, const Tree &t, const InternalEeProfile &profile)
{
    using namespace internal_ee_values;
    // Both copies have fixed lengths; the model number begins right behind the ten serial
    // characters, at 0x00E.
    std::memcpy(&image[SERIAL_AT], profile.serial_number.data(), SERIAL_LENGTH);
    std::memcpy(&image[MODEL_AT], model_data[profile.model_type].model_number, MODEL_NUMBER_LENGTH);
    image[LAYOUT_VERSION_AT] = IRB_LAYOUT_VERSION;
    image[LAYOUT_MARK_AT] = IRB_LAYOUT_MARK;
    fill_m(image, t.m);
    for (size_t i = 0; i < t.h.size(); ++i) {
        image[t.h[i] + 6] = h_6(static_cast<int>(i));
        image[t.h[i] + 7] = h_7(static_cast<int>(i));
    }
    image[t.g_2 + 4] = G_2_4;
    image[t.g_4 + 3] = G_4_3;
    image[t.g_4 + 4] = G_4_4;
    image[t.g_6 + 4] = G_6_4;
    image[t.e + 0x05] = E_05;
    image[t.e + 0x06] = E_06;
    image[t.e + 0x0B] = E_0B;
    image[t.e + 0x0C] = E_0C;
}

}  // namespace

std::string build_internal_ee(const InternalEeProfile &profile, std::vector<uint8_t> &image, InternalEeLayout *layout)
{
    const std::string wrong = check_profile(profile);
    if (!wrong.empty()) return wrong;
    InternalEeLayout local;
    // The map is needed for sealing even when the caller passes no layout, so a local one stands
    // in.
    InternalEeLayout &where = layout ? *layout : local;
    where = InternalEeLayout{};
    image.assign(EE_SIZE, ERASED);

    Placer placer(image, where);
    const Tree tree = place_tree(placer, profile, image);
    where.first_free = static_cast<uint16_t>(placer.next());
    // The first address after the last block. It lies inside IRB and so has to be written before
    // the sealing.
    put_vector(image, FIRST_FREE_AT, placer.next());
    link_tree(image, tree);
    fill_values(image, tree, profile);

    for (const auto &block : where.blocks) seal(image, block.second);
    if (profile.spoiled_block.empty()) return "";
    const auto spoiled = where.blocks.find(profile.spoiled_block);
    // A real block's name also ends here if this profile left it out, as "M_8" with SimM8::Absent.
    if (spoiled == where.blocks.end()) return "no block named " + profile.spoiled_block;
    const unsigned a = spoiled->second;
    // Inverting all the bits makes the checksum differ from the right one whatever its value.
    image[a + image[a] + 1] = static_cast<uint8_t>(~image[a + image[a] + 1]);
    return "";
}
