/*
 * Turns radio options into a RadioProfile, and a RadioProfile into the contents of a simulated
 * radio's internal EEPROM, external EEPROM and FLASH. Options are applied one at a time in the
 * order given, so a later one overrides what an earlier one set. When the profile is applied, the
 * internal EEPROM is built first because that step can refuse the profile; then the external
 * EEPROM and FLASH are erased and filled. The model type ties the memories together: it selects
 * the model number in the codeplug's identity and the model group whose application goes into
 * FLASH.
 */
#include "sim/radio_profile.h"

#include <cstdlib>
#include <cstring>

#include "sim/sim_radio.h"
#include "upgrade/radio_tables.h"

namespace {

constexpr uint8_t ERASED = 0xFF;
// The identity in the codeplug header is the serial number followed directly by the model number,
// so this length also fixes where the model number starts: at character 10.
constexpr size_t IDENTITY_SERIAL_LENGTH = 10;

// The first group other than the model's own, for an application that is not
// of its group.
const MODEL_GROUP *other_group(const MODEL_GROUP *own)
{
    // Groups are told apart by application_image alone, and the table's order decides which one is
    // taken. The result is null when no group has a different image.
    for (const MODEL_GROUP &group : model_groups)
        if (group.application_image != own->application_image) return &group;
    return nullptr;
}

// Base 0 lets the text choose its own base: "12" is 12, "0x12" is 18 and "012" is 10. The value is
// written even when the result is false, so callers use it only after true.
bool parse_number(const std::string &text, long low, long high, long &value)
{
    char *end = nullptr;
    value = std::strtol(text.c_str(), &end, 0);
    // The empty check is needed because strtol stops at once on "" and leaves end at the
    // terminator, which would otherwise pass as 0. A number too big for long is clamped to the
    // limit of long and then fails the range test.
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

// A refused value still leaves *known true; only an option name not handled here makes it false.
// That is how parse_profile_option tells a bad value from an option to pass on.
std::string parse_internal_option(const std::string &option, const std::string &value, InternalEeProfile &p,
                                  bool *known)
{
    long n = 0;
    *known = true;
    if (option == "--model-type") {
        // The limit comes from HIGHEST_MODEL_TYPE but the message spells out 57, as does the usage
        // text, so the three change together.
        if (!parse_number(value, 0, HIGHEST_MODEL_TYPE, n)) return "model type 0 to 57";
        p.model_type = static_cast<int>(n);
    } else if (option == "--serial") {
        if (value.size() != IDENTITY_SERIAL_LENGTH) return "a serial number has 10 characters";
        p.serial_number = value;
    } else if (option == "--m8") {
        if (value == "absent") p.m_8 = SimM8::Absent;
        else if (value == "zeroed") p.m_8 = SimM8::Zeroed;
        else if (value == "dirty") p.m_8 = SimM8::Dirty;
        else return "M_8 is absent, zeroed or dirty";
    } else if (option == "--list-entries") {
        if (!parse_number(value, 0, internal_ee_max_list_entries(), n)) return "too many or too few list entries";
        p.list_entries = static_cast<int>(n);
    } else if (option == "--spoil-internal") {
        // The block name is stored as given, without being checked here.
        p.spoiled_block = value;
    } else {
        *known = false;
    }
    return "";
}

std::string parse_codeplug_option(const std::string &option, const std::string &value, RadioProfile &p,
                                  bool *known)
{
    long n = 0;
    *known = true;
    if (option == "--demo") {
        // This replaces the whole profile, the internal part included, so settings made by earlier
        // options are lost.
        p = demo_radio_profile();
    } else if (option == "--codeplug") {
        if (value == "none") {
            p.with_codeplug = false;
        } else {
            char *end = nullptr;
            // Base 16 makes the text match the layout's usual name: "33" gives 0x33, which is 51
            // in decimal. The prefixed form "0x33" is taken too.
            n = std::strtol(value.c_str(), &end, 16);
            if (value.empty() || *end != '\0' || n < 0x30 || n > 0x36) return "codeplug layout 30 to 36 (hex), or none";
            // Giving a layout also brings back a codeplug that an earlier "none" had switched off.
            p.with_codeplug = true;
            p.codeplug.version = static_cast<uint8_t>(n);
        }
    } else if (option == "--codeplug-entries") {
        if (!parse_number(value, 0, CODEPLUG_MAX_ENTRIES, n)) return "codeplug entries 0 to 4";
        p.codeplug.entries = static_cast<unsigned>(n);
    } else if (option == "--no-optional") {
        p.codeplug.t_0a = p.codeplug.t_4_0b = p.codeplug.w_3e_1a = p.codeplug.w_40 = p.codeplug.w_42 = false;
    } else if (option == "--narrow-w42") {
        p.codeplug.w_42_wide = false;
    } else if (option == "--spoil-codeplug") {
        p.codeplug.spoiled = value;
    } else if (option == "--wrong-length") {
        p.codeplug.wrong_length = value;
    } else if (option == "--flash") {
        if (value == "earlier") p.flash = SimFlash::Earlier;
        else if (value == "latest") p.flash = SimFlash::Latest;
        else if (value == "other") p.flash = SimFlash::Other;
        else if (value == "none") p.flash = SimFlash::None;
        else return "FLASH holds earlier, latest, other or none";
    } else {
        *known = false;
    }
    return "";
}

}  // namespace

RadioProfile demo_radio_profile()
{
    // Fields not set below keep their defaults, such as serial number 0000000001, three list
    // entries and a codeplug present.
    RadioProfile p;
    p.internal.model_type = 8;
    p.internal.m_8 = SimM8::Absent;
    p.flash = SimFlash::Earlier;
    p.codeplug.version = 0x33;
    p.codeplug.entries = 2;
    return p;
}

bool profile_part_number(const RadioProfile &profile, std::string &part_number, uint32_t &address)
{
    const MODEL_GROUP *group = model_group_of(profile.internal.model_type);
    // On every false return part_number and address are left as the caller had them.
    if (group == nullptr || profile.flash == SimFlash::None) return false;
    int row = group->first_earlier_row;
    if (profile.flash == SimFlash::Latest) row = group->latest_row;
    if (profile.flash == SimFlash::Other) {
        const MODEL_GROUP *other = other_group(group);
        if (other == nullptr) return false;
        row = other->latest_row;
    }
    part_number = sw_version_table[row].part_number;
    address = sw_version_table[row].flash_address;
    return true;
}

std::string apply_radio_profile(const RadioProfile &profile, SimRadio &radio)
{
    // Building into a local vector means a refused profile returns before any of the radio's
    // memories is touched.
    std::vector<uint8_t> internal;
    const std::string problem = build_internal_ee(profile.internal, internal);
    if (!problem.empty()) return problem;
    radio.internal_ee = internal;

    // Erasing everything first leaves 0xFF behind the codeplug, or throughout when the profile has
    // none.
    std::fill(radio.external_ee.begin(), radio.external_ee.end(), ERASED);
    if (profile.with_codeplug) {
        // A copy is needed because the profile is const and the identity is replaced; an identity
        // already set in the profile has no effect.
        CodeplugProfile codeplug = profile.codeplug;
        // The header carries the radio's own identity, as its last programming left it.
        codeplug.identity = profile.internal.serial_number + model_data[profile.internal.model_type].model_number;
        const BuiltCodeplug built = build_codeplug(codeplug);
        std::copy(built.bytes.begin(), built.bytes.end(), radio.external_ee.begin());
    }

    std::fill(radio.flash.begin(), radio.flash.end(), ERASED);
    std::string part_number;
    uint32_t address = 0;
    // A false result is not an error here: FLASH simply stays erased. Otherwise the part number
    // and its terminator must fit inside radio.flash from the address on.
    if (profile_part_number(profile, part_number, address)) {
        std::copy(part_number.begin(), part_number.end(), radio.flash.begin() + address);
        radio.flash[address + part_number.size()] = 0;  // the part number's terminator
    }
    return "";
}

std::string parse_profile_option(const std::string &option, const std::string &value, RadioProfile &profile,
                                 bool *known)
{
    const std::string problem = parse_internal_option(option, value, profile.internal, known);
    // *known is tested rather than the problem text, since "" comes back both for an option taken
    // and for one not recognised.
    if (*known) return problem;
    return parse_codeplug_option(option, value, profile, known);
}

const std::vector<SimOptionName> &profile_option_names()
{
    // The flags must agree with the parse functions: --demo, --no-optional and --narrow-w42 ignore
    // their value, while the others read it.
    static const std::vector<SimOptionName> names = {
        {"--demo", false},           {"--model-type", true},     {"--serial", true},
        {"--m8", true},              {"--list-entries", true},   {"--spoil-internal", true},
        {"--flash", true},           {"--codeplug", true},       {"--codeplug-entries", true},
        {"--no-optional", false},    {"--narrow-w42", false},    {"--spoil-codeplug", true},
        {"--wrong-length", true},
    };
    return names;
}

const char *profile_options_usage()
{
    // The defaults in parentheses are plain text, so a changed default in the profile structs has
    // to be changed here as well.
    return "radio profile (a complete, valid radio; without these the radio's memories are blank):\n"
           "  --demo                   the demo's old radio: model type 8 without M_8, an earlier\n"
           "                           application, a layout-0x33 codeplug with two entries (give it\n"
           "                           first: the options after it change that radio)\n"
           "  --model-type N           model type 0..57, the model number from the model table (0)\n"
           "  --serial TEXT            serial number, 10 characters (0000000001)\n"
           "  --m8 absent|zeroed|dirty block M_8 of the internal EEPROM (absent)\n"
           "  --list-entries N         H(i) entries of the internal EEPROM's list block (3)\n"
           "  --spoil-internal BLOCK   give an internal block a wrong checksum (M, O, H(0), E, ...)\n"
           "  --flash earlier|latest|other|none\n"
           "                           FLASH holds an earlier application of the model's group,\n"
           "                           its latest, another group's, or nothing (earlier)\n"
           "  --codeplug 30..36|none   external codeplug layout version, hex (36)\n"
           "  --codeplug-entries N     entries P(i) of the codeplug, 0..4 (1)\n"
           "  --no-optional            leave out every optional codeplug block\n"
           "  --narrow-w42             14-byte W_42 entries (the earliest layouts)\n"
           "  --spoil-codeplug BLOCK   give a codeplug block a wrong checksum (S_6, Q#1, ...)\n"
           "  --wrong-length BLOCK     make a codeplug block one byte longer than its layout's\n";
}
