// Faults by name, as radiosim's --fault NAME=VALUE gives them.
#ifndef SIM_SIM_FAULTS_H
#define SIM_SIM_FAULTS_H

#include <string>

struct SimFaults;

// Sets one fault from "NAME=VALUE" (VALUE a decimal or 0x-hexadecimal number;
// for no_lock and no_p 0 or 1). false, with faults untouched, when the name is
// unknown or the value is not a number.
bool sim_set_fault(SimFaults &faults, const std::string &assignment);

// The names sim_set_fault knows, separated by spaces.
const char *sim_fault_names();
// One line for each fault, "  NAME=VALUE  what it does", for radiosim --help.
const char *sim_fault_help();

#endif
