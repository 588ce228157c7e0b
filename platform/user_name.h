// Who runs the program, for the depot's records: which technician's login
// upgraded a radio.
#ifndef PLATFORM_USER_NAME_H
#define PLATFORM_USER_NAME_H

#include <string>

// The login name of the real user (under sudo, the one who ran sudo); "-"
// when it cannot be told.
std::string this_user_name();

#endif
