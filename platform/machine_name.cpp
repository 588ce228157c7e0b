/*
 * Wraps gethostname, treating failure and an empty name alike.
 */
#include "platform/machine_name.h"

#include <unistd.h>

#include <climits>

std::string this_machine_name()
{
    // The last zero byte terminates even a truncated name.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "-";
    return name;
}
