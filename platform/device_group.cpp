/*
 * Works out which group a user would have to join to open a device. The device's owner group and
 * mode bits are checked first, then the groups this process already carries, and only then is the
 * group's name looked up. A name is therefore filled in only when joining would change something.
 * The user's entry in the group database is read last, to tell a membership that waits for a new
 * login from one that does not exist.
 */
#include "platform/device_group.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr gid_t ROOT_GROUP = 0;
constexpr size_t NAME_BUFFER = 16384;  // room for a group's or a user's entry

bool login_has_group(gid_t group)
{
    // The effective group is tested apart because getgroups may leave it out of its list.
    if (getegid() == group) return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether the group database lists the user of this process in group.
bool user_in_group_database(gid_t group)
{
    struct passwd entry {};
    struct passwd *user = nullptr;
    std::vector<char> buffer(NAME_BUFFER);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &user) != 0 || user == nullptr) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        // When the list is too short, getgrouplist puts the needed number in count, so the second
        // call has room.
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) return false;
    }
    // The search ends at count, since the vector may be longer than the groups filled in.
    return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

}  // namespace

DeviceGroup device_group(const std::string &path)
{
    DeviceGroup result;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return result;
    const mode_t group_read_write = S_IRGRP | S_IWGRP;
    // Both bits are needed: mode 0660 passes, while 0640 leaves only the read bit and gives an
    // empty name.
    if (info.st_gid == ROOT_GROUP || (info.st_mode & group_read_write) != group_read_write) return result;
    if (login_has_group(info.st_gid)) return result;  // joining it again changes nothing

    struct group entry {};
    struct group *found = nullptr;
    std::vector<char> buffer(NAME_BUFFER);
    if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return result;  // a group without a name cannot be joined by name
    result.name = found->gr_name;
    result.joined_since_login = user_in_group_database(info.st_gid);
    return result;
}
