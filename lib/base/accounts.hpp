#pragma once
// Names of accounts and groups for messages that tell an administrator what
// to type: the name when the system knows one, else the number.

#include <sys/types.h>

#include <string>

namespace base {

std::string accountName(uid_t uid);
std::string groupName(gid_t gid);

// Whether the process's effective or supplementary groups include gid.
bool inGroup(gid_t gid);

}  // namespace base
