// Who may open a device: the group a serial port admits its users through
// (dialout on Debian and Ubuntu, uucp on Arch and others), for the words of a
// port that this user may not open. Adding the user to a group helps only
// when the device's group may read and write it and is not root's.
#ifndef PLATFORM_DEVICE_GROUP_H
#define PLATFORM_DEVICE_GROUP_H

#include <string>

struct DeviceGroup {
    // The group that opens the device to its members; empty when there is none
    // a user could join (the device is root's group's, the group may not both
    // read and write it, or this login has the group already).
    std::string name;
    // The user is a member of that group in the group database, but this
    // login does not carry it yet (joined since logging in).
    bool joined_since_login = false;
};

// The group of the device at path (a symbolic link such as a by-id name is
// followed). Nothing is opened.
DeviceGroup device_group(const std::string &path);

#endif
