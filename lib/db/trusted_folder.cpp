#include "db/trusted_folder.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace db {

namespace {

bool parentIsSetGroupId(const std::string& folder) {
    const std::filesystem::path parent =
        std::filesystem::path(folder).lexically_normal().parent_path();
    struct stat st {};
    // Unknown counts as set: the folder's group then tells nothing.
    if (::stat(parent.empty() ? "." : parent.c_str(), &st) != 0) return true;
    return (st.st_mode & S_ISGID) != 0;
}

// Whether every account that can change the folder's entries is one the
// rule trusts.
bool trusted(const std::string& folder, const struct stat& st, const FolderRule& rule) {
    const struct stat* database = rule.writersOf;
    const bool groupWrites = database && (database->st_mode & S_IWGRP);
    const bool everyoneWrites = database && (database->st_mode & S_IWOTH);
    const bool ofTheGroup = groupWrites && st.st_gid == database->st_gid;
    // Only root or a member can give a folder a group (chown, or mkdir with
    // that effective group); a set-group-ID parent gives it to anyone.
    const bool ownerOk = st.st_uid == 0 || st.st_uid == ::geteuid() ||
                         (database && st.st_uid == database->st_uid) || everyoneWrites ||
                         (ofTheGroup && !parentIsSetGroupId(folder));
    const bool guarded = rule.stickyIsEnough && (st.st_mode & S_ISVTX);
    const bool groupOk = !(st.st_mode & S_IWGRP) || ofTheGroup || guarded;
    const bool othersOk = !(st.st_mode & S_IWOTH) || everyoneWrites || guarded;
    return ownerOk && groupOk && othersOk;
}

}  // namespace

FolderCheck useFolder(const std::string& folder, const FolderRule& rule) {
    FolderCheck check;
    // Nobody else's until it is in line with the rule.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        check.made = true;
    } else if (errno != EEXIST) {
        check.fault = FolderFault::cannotMake;
        check.error = errno;
        return check;
    }
    struct stat& st = check.status;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        check.fault = FolderFault::notAFolder;
        return check;
    }
    // The database's owner, group or mode may have changed since the folder
    // was made (made by root, then given to the service account): whoever
    // may, brings the folder in line.
    if ((check.made || !rule.keepExisting) && (st.st_uid == ::geteuid() || ::geteuid() == 0)) {
        if (rule.group && st.st_gid != *rule.group &&
            ::chown(folder.c_str(), static_cast<uid_t>(-1), *rule.group) != 0) {
            check.fault = FolderFault::cannotGiveGroup;
            check.error = errno;
            if (check.made) ::rmdir(folder.c_str());
            return check;
        }
        if ((st.st_mode & 07777) != rule.mode && ::chmod(folder.c_str(), rule.mode) != 0 &&
            errno == EPERM && (rule.mode & S_ISGID))
            ::chmod(folder.c_str(), rule.mode & ~S_ISGID);
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            check.fault = FolderFault::notAFolder;
            return check;
        }
    }
    if (!trusted(folder, st, rule)) check.fault = FolderFault::untrusted;
    return check;
}

}  // namespace db
