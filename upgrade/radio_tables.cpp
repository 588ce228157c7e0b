// The fixed identification tables of the radio series: the model numbers, whose
// row is the model type, and the software part numbers with the FLASH address
// where each application holds its own, and per model type what the conversion
// of its internal EEPROM does. Pure data; nothing here depends on any other
// part of the program, so the simulated radio builds believable radios from
// the same rows.
#include "upgrade/radio_tables.h"

namespace {
// What the internal EEPROM conversion does for the model types below: needs
// M_8, clears M_8's bytes 7 to 13, the family's own bytes.
constexpr IntEeRules PLAIN{false, false, IntEeFamily::standard};
// Types 0, 1, 3, 4, 13, 15, 16, 18, 19, 26 and 28: M_8 is needed, but this rule does not ask for
// its bytes 7 to 13 to be cleared.
constexpr IntEeRules WITH_M_8{true, false, IntEeFamily::standard};
// Types 8, 9, 23, 24 and 32. The clearing flag is set only in rules that also need M_8.
constexpr IntEeRules WITH_CLEARED_M_8{true, true, IntEeFamily::standard};
// Types 11 and 12. The flags are those of WITH_M_8, so the family is the only thing that sets
// these two apart.
constexpr IntEeRules FAMILY_11_12{true, false, IntEeFamily::types_11_12};
// Type 14 alone. It shares a model group with types 11 to 13 yet converts differently, which is
// why the rule is kept per model row and not per group.
constexpr IntEeRules FAMILY_14{true, true, IntEeFamily::type_14};
// Four rows use this family, not just 37: types 37, 38, 45 and 46, spread over two model groups. A
// change here reaches all four.
constexpr IntEeRules FAMILY_37{false, false, IntEeFamily::types_37};
}  // namespace

// Model number, model type (the row), internal EEPROM conversion.
const MODEL_ROW model_data[MODEL_ROWS] = {
    {"QX4MJ00B0A00", 0, WITH_M_8},
    {"QX4MJ01C7A00", 1, WITH_M_8},
    {"QX4MJ02D4A00", 2, PLAIN},
    {"QX4MJ03E1A00", 3, WITH_M_8},
    {"QX4MJ04F8A00", 4, WITH_M_8},
    {"QX4MJ05H5A00", 5, PLAIN},
    {"QX4MJ06B2A00", 6, PLAIN},
    {"QX4MJ07C9A00", 7, PLAIN},
    {"QX4MJ08D6A00", 8, WITH_CLEARED_M_8},
    {"QX4MJ09E3A00", 9, WITH_CLEARED_M_8},
    {"QX4MJ10F0A00", 10, PLAIN},
    {"QX4MI11H7A00", 11, FAMILY_11_12},
    {"QX4MI12B4A00", 12, FAMILY_11_12},
    {"QX4MI13C1A00", 13, WITH_M_8},
    {"QX4MI14D8A00", 14, FAMILY_14},
    {"QX4MC15E5A00", 15, WITH_M_8},
    {"QX4MC16F2A00", 16, WITH_M_8},
    {"QX4MC17H9A00", 17, PLAIN},
    {"QX4MC18B6A00", 18, WITH_M_8},
    {"QX4MC19C3A00", 19, WITH_M_8},
    {"QX4MC20D0A00", 20, PLAIN},
    {"QX4MC21E7A00", 21, PLAIN},
    {"QX4MC22F4A00", 22, PLAIN},
    {"QX4MC23H1A00", 23, WITH_CLEARED_M_8},
    {"QX4MC24B8A00", 24, WITH_CLEARED_M_8},
    {"QX4MC25C5A00", 25, PLAIN},
    {"QX4MK26D2A00", 26, WITH_M_8},
    {"QX4MK27E9A00", 27, PLAIN},
    {"QX4MK28F6A00", 28, WITH_M_8},
    {"QX4MK29H3A00", 29, PLAIN},
    {"QX4MK30B0A00", 30, PLAIN},
    {"QX4MK31C7A00", 31, PLAIN},
    {"QX4MK32D4A00", 32, WITH_CLEARED_M_8},
    {"QX4MK33E1A00", 33, PLAIN},
    {"QX4PE34F8A00", 34, PLAIN},
    {"QX4PE35H5A00", 35, PLAIN},
    {"QX4PE36B2A00", 36, PLAIN},
    {"QX4PE37C9A00", 37, FAMILY_37},
    {"QX4PE38D6A00", 38, FAMILY_37},
    {"QX4PE39E3A00", 39, PLAIN},
    {"QX4PE40F0A00", 40, PLAIN},
    {"QX4PE41H7A00", 41, PLAIN},
    {"QX4PC42B4A00", 42, PLAIN},
    {"QX4PC43C1A00", 43, PLAIN},
    {"QX4PC44D8A00", 44, PLAIN},
    {"QX4PC45E5A00", 45, FAMILY_37},
    {"QX4PC46F2A00", 46, FAMILY_37},
    {"QX4PC47H9A00", 47, PLAIN},
    {"QX4PC48B6A00", 48, PLAIN},
    {"QX4PC49C3A00", 49, PLAIN},
    {"QX4PF50D0A00", 50, PLAIN},
    {"QX4PF51E7A00", 51, PLAIN},
    {"QX4PF52F4A00", 52, PLAIN},
    {"QX4PF53H1A00", 53, PLAIN},
    {"QX4PD54B8A00", 54, PLAIN},
    {"QX4PD55C5A00", 55, PLAIN},
    {"QX4PD56D2A00", 56, PLAIN},
    {"QX4PD57E9A00", 57, PLAIN},
};

// Rows are referred to by index from model_groups, so inserting or reordering one shifts the
// meaning of every later index there. An address does not identify an application: rows 2 and 3
// both lie at 0xE165, and only the comparison of the part number tells them apart. The two spaces
// at the end of each part number belong to the 14 bytes compared, so they must stay. Rows 0 to 100
// are the applications an upgrade starts from, rows 101 to 107 the ones it installs.
const SW_VERSION_ROW sw_version_table[SW_VERSION_ROWS] = {
    {0xDE9D, "1905000A00-O  "},  // 0
    {0xE160, "1905113B03-O  "},  // 1
    {0xE165, "1905226C06-O  "},  // 2
    {0xE165, "1905339D09-O  "},  // 3
    {0xE173, "1905452E12-O  "},  // 4
    {0xE208, "1905565F15-O  "},  // 5
    {0xE208, "1905678G18-O  "},  // 6
    {0xE669, "1905791H21-O  "},  // 7
    {0xE6F8, "1905904J24-O  "},  // 8
    {0xEBE0, "1906017K27-O  "},  // 9
    {0xEBE0, "1906130L30-O  "},  // 10
    {0xEBE0, "1906243M33-O  "},  // 11
    {0xEBE9, "1906356N36-O  "},  // 12
    {0xEBE9, "1906469P39-O  "},  // 13
    {0xEEE7, "1906582R42-O  "},  // 14
    {0xEEF4, "1906695S45-O  "},  // 15
    {0xEEF4, "1906808T48-O  "},  // 16
    {0xF492, "1906921U51-O  "},  // 17
    {0xDE1A, "1907034V54-O  "},  // 18
    {0xDE9D, "1907147W57-O  "},  // 19
    {0xE160, "1907260X60-O  "},  // 20
    {0xE165, "1907373Y63-O  "},  // 21
    {0xE165, "1907486Z66-O  "},  // 22
    {0xE173, "1907599A69-O  "},  // 23
    {0xE208, "1907712B72-O  "},  // 24
    {0xE208, "1907825C75-O  "},  // 25
    {0xE669, "1907938D78-O  "},  // 26
    {0xE6F8, "1908051E81-O  "},  // 27
    {0xEBE0, "1908164F84-O  "},  // 28
    {0xEBE0, "1908277G87-O  "},  // 29
    {0xEBE0, "1908390H90-O  "},  // 30
    {0xEBE9, "1908503J93-O  "},  // 31
    {0xEBE9, "1908616K96-O  "},  // 32
    {0xDE1A, "1908729L99-O  "},  // 33
    {0xDE9D, "1908842M02-O  "},  // 34
    {0xE160, "1908955N05-O  "},  // 35
    {0xE165, "1909068P08-O  "},  // 36
    {0xE165, "1909181R11-O  "},  // 37
    {0xE173, "1909294S14-O  "},  // 38
    {0xE208, "1909407T17-O  "},  // 39
    {0xE208, "1909520U20-O  "},  // 40
    {0xE669, "1909633V23-O  "},  // 41
    {0xE6F8, "1909746W26-O  "},  // 42
    {0xEBE0, "1909859X29-O  "},  // 43
    {0xEBE0, "1909972Y32-O  "},  // 44
    {0xEBE0, "1910085Z35-O  "},  // 45
    {0xEBE9, "1910198A38-O  "},  // 46
    {0xEBE9, "1910311B41-O  "},  // 47
    {0xEE82, "1910424C44-O  "},  // 48
    {0xF19A, "1910537D47-O  "},  // 49
    {0xF1EB, "1910650E50-O  "},  // 50
    {0xF1F1, "1910763F53-O  "},  // 51
    {0xF769, "1910876G56-O  "},  // 52
    {0xE032, "1910989H59-O  "},  // 53
    {0xE0B5, "1911102J62-O  "},  // 54
    {0xE2F5, "1911215K65-O  "},  // 55
    {0xE2F5, "1911328L68-O  "},  // 56
    {0xE2F5, "1911441M71-O  "},  // 57
    {0xE303, "1911554N74-O  "},  // 58
    {0xE399, "1911667P77-O  "},  // 59
    {0xE399, "1911780R80-O  "},  // 60
    {0xE805, "1911893S83-O  "},  // 61
    {0xE894, "1912006T86-O  "},  // 62
    {0xED7C, "1912119U89-O  "},  // 63
    {0xED84, "1912232V92-O  "},  // 64
    {0xED84, "1912345W95-O  "},  // 65
    {0xED8D, "1912458X98-O  "},  // 66
    {0xED8D, "1912571Y01-O  "},  // 67
    {0xF83B, "1912684Z04-O  "},  // 68
    {0xF83B, "1912797A07-O  "},  // 69
    {0xE176, "1912910B10-O  "},  // 70
    {0xE1F9, "1913023C13-O  "},  // 71
    {0xE439, "1913136D16-O  "},  // 72
    {0xE439, "1913249E19-O  "},  // 73
    {0xE439, "1913362F22-O  "},  // 74
    {0xE447, "1913475G25-O  "},  // 75
    {0xE4DD, "1913588H28-O  "},  // 76
    {0xE4DD, "1913701J31-O  "},  // 77
    {0xE949, "1913814K34-O  "},  // 78
    {0xE9D8, "1913927L37-O  "},  // 79
    {0xEEC0, "1914040M40-O  "},  // 80
    {0xEEC8, "1914153N43-O  "},  // 81
    {0xEEC8, "1914266P46-O  "},  // 82
    {0xEED1, "1914379R49-O  "},  // 83
    {0xEED1, "1914492S52-O  "},  // 84
    {0xE448, "1914605T55-O  "},  // 85
    {0xE8AF, "1914718U58-O  "},  // 86
    {0xE93E, "1914831V61-O  "},  // 87
    {0xEE26, "1914944W64-O  "},  // 88
    {0xEE2E, "1915057X67-O  "},  // 89
    {0xEE2E, "1915170Y70-O  "},  // 90
    {0xEE37, "1915283Z73-O  "},  // 91
    {0xEE37, "1915396A76-O  "},  // 92
    {0xE58C, "1915509B79-O  "},  // 93
    {0xE9F3, "1915622C82-O  "},  // 94
    {0xEA82, "1915735D85-O  "},  // 95
    {0xEF6A, "1915848E88-O  "},  // 96
    {0xEF72, "1915961F91-O  "},  // 97
    {0xEF72, "1916074G94-O  "},  // 98
    {0xEF7B, "1916187H97-O  "},  // 99
    {0xEF7B, "1916300J00-O  "},  // 100
    {0xEBEC, "1916413K03-O  "},  // 101
    {0xEBEC, "1916526L06-O  "},  // 102
    {0xEBEC, "1916639M09-O  "},  // 103
    {0xED90, "1916752N12-O  "},  // 104
    {0xEED4, "1916865P15-O  "},  // 105
    {0xEE3A, "1916978R18-O  "},  // 106
    {0xEF7E, "1917091S21-O  "},  // 107
};

// The type ranges join without gap or overlap from 0 to 57, so each model type has exactly one
// group. Type 30, for example, falls in 26 to 33: rows 2 to 13 are searched in FLASH, MIRL_J is
// programmed and row 101 is the result. That group shares its image with the first one but leaves
// out rows 0 and 1. No latest row lies inside a range of earlier rows; otherwise a radio already
// upgraded would be taken for one to start from. A new model type needs a range here as well as a
// row in model_data.
const MODEL_GROUP model_groups[MODEL_GROUPS] = {
    {0, 10, "MIRL_J", 0, 13, 101},
    {11, 14, "MIRL_I", 14, 32, 102},
    {15, 25, "MIRL_C", 33, 47, 103},
    {26, 33, "MIRL_J", 2, 13, 101},
    {34, 41, "VOSK_E", 48, 67, 104},
    {42, 49, "VOSK_C", 68, 84, 105},
    {50, 53, "VOSK_E_CEN", 85, 92, 106},
    {54, 57, "VOSK_C_CEN", 93, 100, 107},
};

// The type is used directly as the index, which holds only while every row of model_data carries
// its own index as its type. Type 14 thus gives FAMILY_14.
const IntEeRules &internal_ee_rules(int model_type)
{
    // Static because the function returns a reference: an ordinary local would be gone when the
    // caller reads it.
    static const IntEeRules none{};
    // Both ends are tested before indexing, since the type is signed: 57 is the last row, while -1
    // and 58 give the empty rules.
    return model_type >= 0 && model_type < MODEL_ROWS ? model_data[model_type].internal_ee : none;
}

// The pointer leads into the constant table, so the caller neither frees it nor has to copy it.
// Both ends of a range belong to it: type 33 passes over the first three groups and matches 26 to
// 33 at its upper end.
const MODEL_GROUP *model_group_of(int model_type)
{
    for (const MODEL_GROUP &group : model_groups)
        if (model_type >= group.first_type && model_type <= group.last_type) return &group;
    // Reached for a negative type or one above 57. Callers must test for this before using the
    // rows of the group.
    return nullptr;
}
