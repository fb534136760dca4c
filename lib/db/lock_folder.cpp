#include "db/lock_folder.hpp"

#include "base/accounts.hpp"
#include "db/errors.hpp"
#include "db/trusted_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace db {

namespace {

// The engine maps its lock table (1 MB by default), its event table and a
// few small files; writing into a mapping the file system cannot back ends
// the process with SIGBUS, so less than this is refused up front.
constexpr unsigned long long kLockFolderSpaceNeeded = 4ull << 20;

constexpr const char* kLockFolderPrefix = "painel-firebird-lock-";

[[noreturn]] void refuse(const std::string& text) { throw EIBClientError(text); }

std::string hex(unsigned long long value) {
    char text[20];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

// A stable name for a file that does not exist yet (a database about to be
// created).
std::string nameForNewFile(const std::string& path) {
    std::error_code ec;
    const std::string full = fs::absolute(path, ec).lexically_normal().string();
    unsigned long long hash = 1469598103934665603ull;
    for (unsigned char c : full) hash = (hash ^ c) * 1099511628211ull;
    return "new-" + hex(hash);
}

// The accounts that may write the database are the ones that must share its
// lock tables: its owner, its group when the group may write, everyone when
// everyone may. The set-group-ID bit gives the engine's lock files the
// folder's group whatever the effective group of the process making them.
mode_t sharedFolderMode(const struct stat& database) {
    mode_t mode = 0700;
    if (database.st_mode & S_IWGRP) mode |= 02070;
    if (database.st_mode & S_IWOTH) mode |= 0007;
    return mode;
}

// Run as root, the engine gives every lock file it makes to the firebird
// account, mode 0660: the other accounts of the database could not open
// them any more, until someone removed them by hand.
void refuseRootOnOthersDatabase(const std::string& databaseName, const struct stat& database) {
    const mode_t wanted = sharedFolderMode(database);
    if (::geteuid() == 0 && (database.st_uid != 0 || ((wanted & S_IWGRP) && database.st_gid != 0) ||
                             (wanted & S_IWOTH)))
        refuse(base::format(
            "Opened by root, the database %s would be locked for the other accounts that use "
            "it; open it as its owner (uid %u), or through a Firebird server",
            databaseName.c_str(), static_cast<unsigned>(database.st_uid)));
}

void refuseFault(const FolderCheck& check, const std::string& folder,
                 const std::string& untrusted) {
    switch (check.fault) {
    case FolderFault::none: return;
    case FolderFault::cannotMake:
        refuse(base::format("Cannot make the lock folder %s: %s", folder.c_str(),
                            std::strerror(check.error)));
    case FolderFault::notAFolder:
        refuse(base::format("The lock folder %s is not a folder", folder.c_str()));
    case FolderFault::cannotGiveGroup:
    case FolderFault::untrusted: refuse(untrusted);
    }
}

// The account may write the database, but a folder of the database's group
// can be made only by a member of it.
[[noreturn]] void refuseGroup(const FolderCheck& check, const std::string& folder,
                              const std::string& databaseName, const struct stat& database) {
    const std::string group = base::groupName(database.st_gid);
    const std::string ownGroup = base::groupName(::getegid());
    const char* name = databaseName.c_str();
    refuse(base::format(
        "Cannot give the lock folder %s to the database's group: %s. Its group %s may write "
        "%s, and %s is not in it: give the database a group of this account's with: "
        "chgrp %s %s (or take its group's write access away with: chmod g-w %s)",
        folder.c_str(), std::strerror(check.error), group.c_str(), name,
        base::accountName(::geteuid()).c_str(), ownGroup.c_str(), name, name));
}

}  // namespace

std::string prepareLockFolder(const std::string& lockRoot, const std::string& databaseName) {
    struct stat database {};
    const bool exists = ::stat(databaseName.c_str(), &database) == 0;
    if (exists) refuseRootOnOthersDatabase(databaseName, database);
    const bool writer =
        exists && ::faccessat(AT_FDCWD, databaseName.c_str(), W_OK, AT_EACCESS) == 0;

    // The folder the lock folders are made in: like /tmp itself, anyone may
    // add to it and nobody may remove what another made, unless only the
    // database's writers may write in it at all.
    FolderRule rootRule;
    rootRule.mode = 01777;
    rootRule.keepExisting = true;
    rootRule.writersOf = writer ? &database : nullptr;
    rootRule.stickyIsEnough = true;
    refuseFault(useFolder(lockRoot, rootRule), lockRoot,
                base::format("The lock folder %s is not safe to use: it must belong to root, to "
                             "this account or to an account that may write the database, and "
                             "others must not remove what is in it",
                             lockRoot.c_str()));

    FolderRule rule;
    std::string name = kLockFolderPrefix;
    if (writer) {
        rule.mode = sharedFolderMode(database);
        if (rule.mode & S_IWGRP) rule.group = database.st_gid;
        rule.writersOf = &database;
        name += hex(database.st_dev) + "-" + hex(database.st_ino);
    } else {
        name += "uid" + std::to_string(::geteuid()) + "-" +
                (exists ? hex(database.st_dev) + "-" + hex(database.st_ino)
                        : nameForNewFile(databaseName));
    }
    const std::string folder = (fs::path(lockRoot) / name).string();
    const FolderCheck check = useFolder(folder, rule);
    if (check.fault == FolderFault::cannotGiveGroup)
        refuseGroup(check, folder, databaseName, database);
    refuseFault(check, folder,
                base::format("The lock folder %s is not safe to use: it must belong to root or to "
                             "an account that may write the database, and only the accounts that "
                             "may write the database may write in it. Remove it, or share the "
                             "database through a Firebird server",
                             folder.c_str()));

    if (const mode_t shareBits = rule.mode & 0077) {
        const mode_t mask = ::umask(0);
        ::umask(mask & ~shareBits);
    }
    return folder;
}

void checkLockFolderSpace(const std::string& folder) {
    struct statvfs fsInfo {};
    if (::statvfs(folder.c_str(), &fsInfo) != 0) return;  // the engine will say why
    const unsigned long long free =
        static_cast<unsigned long long>(fsInfo.f_bavail) * fsInfo.f_frsize;
    if (free < kLockFolderSpaceNeeded)
        refuse(base::format(
            "The lock folder %s has only %llu KB free; the database engine needs %llu KB "
            "there. Free some space on that file system",
            folder.c_str(), free / 1024, kLockFolderSpaceNeeded / 1024));
}

}  // namespace db
