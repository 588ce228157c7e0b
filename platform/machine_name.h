// The name of this PC, for what support is sent: which machine a file came from.
#ifndef PLATFORM_MACHINE_NAME_H
#define PLATFORM_MACHINE_NAME_H

#include <string>

// The host name; "-" when it cannot be told.
std::string this_machine_name();

#endif
