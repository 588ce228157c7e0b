// A complete, believable radio for the simulated radio to be: its internal
// EEPROM (internal_ee_builder.h), its external codeplug (codeplug_builder.h),
// the rest of its external EEPROM erased, and FLASH holding an application of
// its model's group, the group's latest, another group's, or nothing.
#ifndef SIM_RADIO_PROFILE_H
#define SIM_RADIO_PROFILE_H

#include <string>
#include <vector>

#include "sim/codeplug_builder.h"
#include "sim/internal_ee_builder.h"

class SimRadio;

enum class SimFlash {
    Earlier,  // the part number of the first earlier application of the group
    Latest,   // the group's latest application (an upgraded radio)
    Other,    // an application of another group
    None,     // erased FLASH
};

struct RadioProfile {
    InternalEeProfile internal;
    CodeplugProfile codeplug;
    bool with_codeplug = true;
    SimFlash flash = SimFlash::Earlier;
};

// The demo's old radio, as a technician meets one in the field: model type 8
// without M_8 (the conversion adds it), an earlier application in FLASH, a
// layout-0x33 codeplug with two entries. radiosim --demo is this radio.
RadioProfile demo_radio_profile();

// The part number the profile's FLASH holds and its FLASH address; false for
// SimFlash::None or a model type outside the table.
bool profile_part_number(const RadioProfile &profile, std::string &part_number, uint32_t &address);

// Puts the radio's memories together; call before start(). Returns "" or what
// is wrong with the profile.
std::string apply_radio_profile(const RadioProfile &profile, SimRadio &radio);

// One command-line option of a profile ("--model-type", "7"); "" when taken,
// else why not. *known is false for an option that is none of the profile's.
std::string parse_profile_option(const std::string &option, const std::string &value, RadioProfile &profile,
                                 bool *known);
// The profile options for a usage text.
const char *profile_options_usage();

// A command-line option's name and whether a value follows it.
struct SimOptionName {
    const char *name;
    bool takes_value;
};
// Every option parse_profile_option takes.
const std::vector<SimOptionName> &profile_option_names();

#endif
