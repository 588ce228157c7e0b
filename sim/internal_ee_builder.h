// Builds the internal EEPROM (512 bytes) of a believable radio of any model:
// the block tree the upgrade walks, every checksum right, the first-free vector
// just past the last block, and the bytes the upgrade's conversion reads
// holding values it will change. For the simulated radio and for tests, which
// then state only the bytes that matter to them.
//
// The tree, in memory in this order from 0x000:
//   IRB (serial number 0x004, model number 0x00E, first-free vector 0x02E,
//        vectors 0x03E -> M, 0x040 -> F, 0x048 -> E)
//   M (M+2 -> O, M+4 -> M_4, M+6 -> M_6, M+8 -> M_8 or 0), M_4, M_6, [M_8],
//   O (O+2 -> O_2, O+4 -> D, O+6 -> G), O_2, D (count n at D+2, D+3+2i -> H(i)),
//   H(0) .. H(n-1), G (G+2, G+4, G+6, G+8 -> G_2 .. G_8), G_2, G_4, G_6, G_8,
//   E (E+2 -> E_2), E_2, F (F+2 -> F_2), F_2; then erased bytes (0xFF).
// There is always room after the last block for one more M_8 (15 bytes).
#ifndef SIM_INTERNAL_EE_BUILDER_H
#define SIM_INTERNAL_EE_BUILDER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class SimM8 {
    Absent,  // vector at M+8 is 0
    Zeroed,  // the block as the new software expects it: bytes 7 to 13 are 0
    Dirty,   // bytes 5 to 13 hold 1 to 9 (so byte 6 is not 0 either)
};

struct InternalEeProfile {
    int model_type = 0;                       // 0 to 57; the model number is that row's
    std::string serial_number = "0000000001"; // exactly 10 characters
    SimM8 m_8 = SimM8::Absent;
    int list_entries = 3;                     // n, the H(i) entries of D
    std::string spoiled_block;                // a block name below whose checksum is made wrong; "" none
};

// Where the builder put the blocks, by name: "IRB", "M", "M_4", "M_6", "M_8"
// (only when present), "O", "O_2", "D", "H(0)" .. "H(n-1)", "G", "G_2", "G_4",
// "G_6", "G_8", "E", "E_2", "F", "F_2".
struct InternalEeLayout {
    std::map<std::string, uint16_t> blocks;
    uint16_t first_free = 0;
    uint16_t at(const std::string &name) const { return blocks.at(name); }
};

// The most H(i) entries that leave room for an M_8 after the last block.
int internal_ee_max_list_entries();

// Fills image (512 bytes) and, when given, layout. Returns "" on success, else
// what is wrong with the profile (image and layout are then unspecified).
std::string build_internal_ee(const InternalEeProfile &profile, std::vector<uint8_t> &image,
                              InternalEeLayout *layout = nullptr);

// The values the builder puts in the bytes the conversion reads.
namespace internal_ee_values {
constexpr uint8_t IRB_LAYOUT_VERSION = 0x35;  // at 0x02D
constexpr uint8_t IRB_LAYOUT_MARK = 0x05;     // at 0x037
// Block M, by offset.
constexpr uint8_t M_0E = 0x02, M_10 = 0x31, M_16 = 0x45, M_17 = 0x61, M_1C = 0x0C, M_1D = 0x14, M_1E = 0x1E,
                  M_22 = 0x93;
// H(i)+6: for even i below 7 the value that models 11 and 12 convert (0x23,
// 0x2C, 0x31, 0x36 for i = 0, 2, 4, 6); otherwise 0x40 + i. H(i)+7: 0x80 + i.
uint8_t h_6(int i);
inline uint8_t h_7(int i) { return static_cast<uint8_t>(0x80 + i); }
constexpr uint8_t G_2_4 = 0x48, G_4_3 = 0x4D, G_4_4 = 0x4C, G_6_4 = 0x4C;
constexpr uint8_t E_05 = 0x12, E_06 = 0x01, E_0B = 0x10, E_0C = 0x18;
}  // namespace internal_ee_values

#endif
