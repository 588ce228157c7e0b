// Self-check of the fixed identification tables: every row against the rules
// the upgrade relies on, and the rows against the maker's list when it is
// beside the checkout.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "upgrade/radio_tables.h"

namespace {

// Accepts 14 characters: seven digits, an upper-case letter, two digits and "-O" with two blanks
// after it, so "1234567A89-O  " passes and the same text without its blanks does not.
bool is_part_number(const std::string &p)
{
    // Must come first: the fixed indexes 0 to 9 and substr(10) below need the full length, and
    // substr throws on a start past the end.
    if (p.size() != static_cast<size_t>(PART_NUMBER_LENGTH)) return false;
    for (int i = 0; i < 7; ++i)
        if (!std::isdigit(static_cast<unsigned char>(p[i]))) return false;
    return std::isupper(static_cast<unsigned char>(p[7])) && std::isdigit(static_cast<unsigned char>(p[8])) &&
           std::isdigit(static_cast<unsigned char>(p[9])) && p.substr(10) == "-O  ";
}

// Walks the table by row number, so a failure names the row through the trace.
TEST(ModelTable, TwelveCharacterModelNumbersTypedByTheirRowAndNoneTwice)
{
    // The count is a literal on purpose: adding or removing a model must be confirmed here, and 58
    // is also the first type that the group test expects to have no group.
    ASSERT_EQ(static_cast<int>(sizeof model_data / sizeof model_data[0]), 58);
    std::set<std::string> seen;
    for (int row = 0; row < MODEL_ROWS; ++row) {
        SCOPED_TRACE(row);
        const char *number = model_data[row].model_number;
        // Fatal, because the strlen and the character loop that follow would read through a null
        // pointer.
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(std::strlen(number), static_cast<size_t>(MODEL_NUMBER_LENGTH));
        for (const char *c = number; *c; ++c) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(*c))) << number;
        // A type doubles as the index of its row; the lookup of internal EEPROM rules and the
        // ranges of the groups both build on this.
        EXPECT_EQ(model_data[row].type, row);
        // The set holds strings, so equal text is caught even when the pointers differ; insert
        // reports false for a number already there.
        EXPECT_TRUE(seen.insert(number).second) << number << " twice";
    }
}

TEST(ModelTable, EachTypeHasTheInternalEeRulesOfItsRowAndOthersOnlyTheCommonOnes)
{
    // Compares addresses, not contents: the function has to return a reference into the table
    // itself, and a copy with equal values would fail.
    for (int row = 0; row < MODEL_ROWS; ++row) EXPECT_EQ(&internal_ee_rules(row), &model_data[row].internal_ee) << row;
    // One below the table, the first past its end, and the largest 16-bit signed value.
    for (int outside : {-1, MODEL_ROWS, 0x7FFF}) {
        const IntEeRules &rules = internal_ee_rules(outside);
        EXPECT_FALSE(rules.needs_m_8) << outside;
        EXPECT_FALSE(rules.clears_m_8) << outside;
        EXPECT_EQ(rules.family, IntEeFamily::standard) << outside;
    }
    // Clearing bytes of an M_8 only means something where the software needs one.
    for (const MODEL_ROW &row : model_data) {
        // The rule runs one way only: a row may need an M_8 without clearing bytes of it.
        if (row.internal_ee.clears_m_8) {
            EXPECT_TRUE(row.internal_ee.needs_m_8) << row.model_number;
        }
    }
}

// The FLASH address where each row's application keeps its part number.
const uint32_t FLASH_ADDRESSES[SW_VERSION_ROWS] = {
    // 0 to 13
    0xDE9D, 0xE160, 0xE165, 0xE165, 0xE173, 0xE208, 0xE208, 0xE669, 0xE6F8, 0xEBE0, 0xEBE0, 0xEBE0, 0xEBE9, 0xEBE9,
    // 14 to 32
    0xEEE7, 0xEEF4, 0xEEF4, 0xF492, 0xDE1A, 0xDE9D, 0xE160, 0xE165, 0xE165, 0xE173, 0xE208, 0xE208, 0xE669, 0xE6F8,
    0xEBE0, 0xEBE0, 0xEBE0, 0xEBE9, 0xEBE9,
    // 33 to 47
    0xDE1A, 0xDE9D, 0xE160, 0xE165, 0xE165, 0xE173, 0xE208, 0xE208, 0xE669, 0xE6F8, 0xEBE0, 0xEBE0, 0xEBE0, 0xEBE9,
    0xEBE9,
    // 48 to 67
    0xEE82, 0xF19A, 0xF1EB, 0xF1F1, 0xF769, 0xE032, 0xE0B5, 0xE2F5, 0xE2F5, 0xE2F5, 0xE303, 0xE399, 0xE399, 0xE805,
    0xE894, 0xED7C, 0xED84, 0xED84, 0xED8D, 0xED8D,
    // 68 to 84
    0xF83B, 0xF83B, 0xE176, 0xE1F9, 0xE439, 0xE439, 0xE439, 0xE447, 0xE4DD, 0xE4DD, 0xE949, 0xE9D8, 0xEEC0, 0xEEC8,
    0xEEC8, 0xEED1, 0xEED1,
    // 85 to 92
    0xE448, 0xE8AF, 0xE93E, 0xEE26, 0xEE2E, 0xEE2E, 0xEE37, 0xEE37,
    // 93 to 100
    0xE58C, 0xE9F3, 0xEA82, 0xEF6A, 0xEF72, 0xEF72, 0xEF7B, 0xEF7B,
    // 101 to 107: the latest application of each group
    0xEBEC, 0xEBEC, 0xEBEC, 0xED90, 0xEED4, 0xEE3A, 0xEF7E,
};

TEST(SoftwareTable, PartNumbersOfTheirFormAtTheirFlashAddresses)
{
    // Rows 0 to 107, the same numbering as the address list above and the group ranges below.
    ASSERT_EQ(static_cast<int>(sizeof sw_version_table / sizeof sw_version_table[0]), 108);
    std::set<std::string> seen;
    for (int row = 0; row < SW_VERSION_ROWS; ++row) {
        SCOPED_TRACE(row);
        ASSERT_NE(sw_version_table[row].part_number, nullptr);
        const std::string part = sw_version_table[row].part_number;
        // The quotes in the message make missing trailing blanks visible.
        EXPECT_TRUE(is_part_number(part)) << '"' << part << '"';
        // Matched by position, so a row inserted in the middle of the table shifts every later
        // comparison until the address list gets it too.
        EXPECT_EQ(sw_version_table[row].flash_address, FLASH_ADDRESSES[row]);
        // Addresses may repeat, as 0xEBE0 does in rows 9 to 11, but a part number identifies one
        // row.
        EXPECT_TRUE(seen.insert(part).second) << part << " twice";
    }
}

// What a group is expected to hold. Both ranges include their ends, and the row numbers index the
// software table.
struct Group {
    int first_type, last_type;
    const char *image;
    int first_earlier, last_earlier, latest;
};
// The type ranges join without gaps from 0 to 57. The first and fourth groups share an image and
// latest row 101 but differ in earlier rows: type 5 checks rows 0 to 13, type 30 only rows 2 to
// 13.
const Group GROUPS[MODEL_GROUPS] = {
    {0, 10, "MIRL_J", 0, 13, 101},      {11, 14, "MIRL_I", 14, 32, 102},   {15, 25, "MIRL_C", 33, 47, 103},
    {26, 33, "MIRL_J", 2, 13, 101},     {34, 41, "VOSK_E", 48, 67, 104},   {42, 49, "VOSK_C", 68, 84, 105},
    {50, 53, "VOSK_E_CEN", 85, 92, 106}, {54, 57, "VOSK_C_CEN", 93, 100, 107},
};

// Checks the groups against the expected list in order, then the lookup for types inside and
// outside them.
TEST(ModelGroups, EveryTypeHasOneGroupWithItsRows)
{
    for (int g = 0; g < MODEL_GROUPS; ++g) {
        SCOPED_TRACE(g);
        const MODEL_GROUP &group = model_groups[g];
        const Group &want = GROUPS[g];
        EXPECT_EQ(group.first_type, want.first_type);
        EXPECT_EQ(group.last_type, want.last_type);
        // Compares the text; a plain equality would compare two pointers.
        EXPECT_STREQ(group.application_image, want.image);
        EXPECT_EQ(group.first_earlier_row, want.first_earlier);
        EXPECT_EQ(group.last_earlier_row, want.last_earlier);
        EXPECT_EQ(group.latest_row, want.latest);
        // Earlier applications only among rows 0 to 100; the latest ones after.
        EXPECT_LE(group.last_earlier_row, 100);
        EXPECT_GE(group.latest_row, 101);
    }
    // Walks the types rather than the groups, so a gap between two ranges shows up as a null
    // group.
    for (int type = 0; type <= HIGHEST_MODEL_TYPE; ++type) {
        const MODEL_GROUP *group = model_group_of(type);
        ASSERT_NE(group, nullptr) << type;
        EXPECT_TRUE(type >= group->first_type && type <= group->last_type) << type;
    }
    // The last group ends at 57, so 58 is the first type without one.
    EXPECT_EQ(model_group_of(58), nullptr);
    EXPECT_EQ(model_group_of(-1), nullptr);
    EXPECT_EQ(model_group_of(0x7FFF), nullptr);
}

// The maker's list, beside the checkout when it is there.
TEST(TablesAgainstTheMakersList, EveryRowAsListed)
{
    std::ifstream list(MPT_SOURCE_DIR "/../shared/radio_tables.tsv");
    // A checkout without the list counts as skipped, not failed.
    if (!list) GTEST_SKIP() << "no radio_tables.tsv beside the checkout";
    int models = 0, versions = 0;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kind;
        // Stays -1 when a line ends right after its kind, as nothing is extracted then, and the
        // range assertions below refuse it.
        int row = -1;
        std::getline(fields, kind, '\t');
        fields >> row;
        // Extraction stops at the separator after the row number; left in place, it would make the
        // next tab-delimited field read as empty.
        fields.ignore(1);
        SCOPED_TRACE(line);
        if (kind == "model") {
            std::string number;
            std::getline(fields, number);
            ASSERT_TRUE(row >= 0 && row < MODEL_ROWS);
            EXPECT_EQ(model_data[row].model_number, number);
            ++models;
        } else if (kind == "software") {
            std::string address, quoted;
            std::getline(fields, address, '\t');
            std::getline(fields, quoted);
            ASSERT_TRUE(row >= 0 && row < SW_VERSION_ROWS);
            // The first and last characters are cut off below, which needs at least two; the
            // quotes keep the trailing blanks of a part number visible in the list.
            ASSERT_GE(quoted.size(), 2u);
            // Base 16 takes the address with or without a leading 0x.
            EXPECT_EQ(sw_version_table[row].flash_address, std::stoul(address, nullptr, 16));
            EXPECT_EQ(sw_version_table[row].part_number, quoted.substr(1, quoted.size() - 2));
            ++versions;
        } else {
            ADD_FAILURE() << "unknown line";
        }
    }
    // A list cut short would pass every check made line by line; the totals make it fail.
    EXPECT_EQ(models, MODEL_ROWS);
    EXPECT_EQ(versions, SW_VERSION_ROWS);
}

}  // namespace
