#include "platform/user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

std::string this_user_name()
{
    // sudo keeps the technician's own name here; root would tell nothing.
    if (::geteuid() == 0)
        if (const char *sudo_user = std::getenv("SUDO_USER"); sudo_user != nullptr && *sudo_user != '\0')
            return sudo_user;
    if (const passwd *entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr &&
                                                       entry->pw_name[0] != '\0')
        return entry->pw_name;
    return "-";
}
