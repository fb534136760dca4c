/*
 * Turns user and group numbers into names through the reentrant lookups, and falls back to the
 * decimal number when a lookup fails or finds nothing. It also checks whether the process belongs
 * to a group.
 */
#include "base/accounts.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace base {

std::string accountName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // A nonzero return (for example when the entry does not fit the buffer) or a null result both
    // lead to the number, e.g. "1001".
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

std::string groupName(gid_t gid) {
    struct group entry {};
    struct group* found = nullptr;
    char buffer[16384];
    if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->gr_name)
        return found->gr_name;
    return std::to_string(gid);
}

bool inGroup(gid_t gid) {
    if (::getegid() == gid) return true;
    // The first call, with size 0, only counts the supplementary groups. Only the count the second
    // call returns is scanned, in case the list shrank between the calls.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid) return true;
    return false;
}

}  // namespace base
