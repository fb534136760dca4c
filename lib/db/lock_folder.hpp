#pragma once
// The lock folder of a database file opened without a server. The embedded
// engine keeps the file's lock table there, and processes that open one
// file with different lock folders each keep a lock table of their own and
// overwrite each other's commits. So the folder is named after the file
// itself, not after the account or the environment of whoever opens it,
// and it is usable by exactly the accounts that may write the file,
// whichever of them opens it first.

#include <string>

namespace db {

// The folder the lock folders are made in unless the caller names another
// (PAINEL_LOCK_ROOT): it always exists, root owns it, anyone may add to it
// and nobody may rename or remove what another made.
inline constexpr const char* kDefaultLockRoot = "/tmp";

// Makes or checks the lock folder of databaseName in lockRoot (made, mode
// 1777, when missing) and returns it:
//   <lockRoot>/painel-firebird-lock-<device>-<inode>
// for a file this account may write, shared with every account that may,
// and given the file's group when the group may write it;
//   <lockRoot>/painel-firebird-lock-uid<uid>-<device>-<inode>
//   <lockRoot>/painel-firebird-lock-uid<uid>-new-<hash of the path>
// of this account alone for a file it may not write (the engine refuses
// to open it, and such an account must not hold the shared folder) and for
// a file that does not exist yet (nobody else can have it open).
//
// Fails with EIBClientError when root would open a database of other
// accounts, when a folder cannot be made, is not a folder, or can be
// changed by an account that may not write the database, and when this
// account cannot give the new folder the database's group.
//
// Changes the process's umask: the engine makes its lock files under it,
// and the other accounts that share the folder must be able to write them,
// so the group (and others) write bits the folder grants are taken out of
// the mask, for every file the process makes from then on.
std::string prepareLockFolder(const std::string& lockRoot, const std::string& databaseName);

// Fails with EIBClientError when folder has less free space than the
// embedded engine needs for its lock and event tables (it would crash
// writing them instead of reporting an error).
void checkLockFolderSpace(const std::string& folder);

}  // namespace db
