#pragma once
// The one check of a folder the embedded engine keeps files in (its private
// root, the lock folders and the folder they are made in): a folder this
// process makes, or finds made, and uses only when no account it must not
// trust can change what is in it. Whoever may add, rename or remove entries
// of a lock folder can make two processes use two lock tables for one
// database, and they then overwrite each other's commits.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace db {

struct FolderRule {
    // The mode the folder gets when this process makes it (whatever the
    // umask), and gets back when this process owns it (root: always) and
    // keepExisting is false. A set-group-ID bit that the system refuses to
    // set (systemd's RestrictSUIDSGID) is left out.
    mode_t mode = 0700;
    // The group given to the folder with that mode; none: its maker's.
    std::optional<gid_t> group;
    // A folder this process did not make is used as it is (e.g. /tmp).
    bool keepExisting = false;
    // The database whose writers may own the folder and write in it besides
    // root and this process's account: its owner, its group when the group
    // may write it (a folder of that group whose parent is not set-group-ID
    // was made with that group's rights), everyone when everyone may.
    // None: only root and this account.
    const struct stat* writersOf = nullptr;
    // Like /tmp: a sticky folder may be writable by anyone, who may add to
    // it but not rename or remove what others made. For a folder whose
    // entries are each checked before use; a lock folder's own files are
    // not, so a lock folder never has it.
    bool stickyIsEnough = false;
};

enum class FolderFault {
    none,
    cannotMake,       // mkdir failed (error holds errno)
    notAFolder,       // a file, a symbolic link, or gone
    cannotGiveGroup,  // chown to the rule's group failed (error holds errno)
    untrusted,        // an owner or writers the rule does not allow
};

struct FolderCheck {
    FolderFault fault = FolderFault::none;
    int error = 0;
    struct stat status {};  // the folder as last seen
    bool made = false;      // made by this call
};

// Makes folder unless it exists (its parent must), brings it in line with
// rule when this process may, and says whether it may be used. A folder
// this call made and could not give to the rule's group is removed again.
FolderCheck useFolder(const std::string& folder, const FolderRule& rule);

}  // namespace db
