// The options radiosim's command line takes: its own and the radio profile's
// (sim/radio_profile.h). The parser refuses any other, and radiosim --help
// lists each one; a test holds the two to each other.
#ifndef SIM_RADIOSIM_OPTIONS_H
#define SIM_RADIOSIM_OPTIONS_H

#include <vector>

#include "sim/radio_profile.h"

// Every option, --help and --version aside.
const std::vector<SimOptionName> &radiosim_option_names();
// The option of that name, or nullptr for one radiosim does not take.
const SimOptionName *find_radiosim_option(const char *name);

#endif
