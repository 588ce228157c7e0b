/*
 * Joins radiosim's own options with the radio profile's into one list, built once on the first
 * call, and looks names up in that same list.
 */
#include "sim/radiosim_options.h"

#include <cstring>

namespace {

const SimOptionName OWN_OPTIONS[] = {
    {"--memory", true},  {"--transcript", true}, {"--link", true},      {"--pace", false},
    {"--no-lock", false}, {"--fault", true},     {"--loader-at", true}, {"--power-cycle-after", true},
    {"--control", true}, {"--disconnected", false}, {"--download-ends", true}, {"--replay", true},
};

}  // namespace

const std::vector<SimOptionName> &radiosim_option_names()
{
    static const std::vector<SimOptionName> names = [] {
        std::vector<SimOptionName> all(std::begin(OWN_OPTIONS), std::end(OWN_OPTIONS));
        const std::vector<SimOptionName> &profile = profile_option_names();
        all.insert(all.end(), profile.begin(), profile.end());
        return all;
    }();
    return names;
}

const SimOptionName *find_radiosim_option(const char *name)
{
    // Taken by reference, so that the pointer returned leads into the static list and stays valid
    // for the caller.
    for (const SimOptionName &option : radiosim_option_names())
        if (std::strcmp(option.name, name) == 0) return &option;
    return nullptr;
}
