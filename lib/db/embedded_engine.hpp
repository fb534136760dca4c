#pragma once
// The environment the embedded Firebird engine needs, prepared before the
// client library is first loaded: a Firebird root whose engine lets several
// processes open one file, and the lock folder that all those processes must
// share. Processes that open one file with different lock folders each keep
// a lock table of their own and overwrite each other's commits, so the
// folder is derived from the database file itself, not from the account or
// the environment of whoever opens it.

#include <string>

namespace db {

struct EmbeddedEngine {
    // The Firebird root put into FIREBIRD; empty when the installation's own
    // FIREBIRD was kept or no Firebird files were found.
    std::string root;
    // The lock folder in FIREBIRD_LOCK; empty for a database on a server.
    std::string lockFolder;
};

// True for a connection string that names a database on a server
// ("host:/path", "host/port:path", "inet://...") rather than a local file.
bool isRemoteDatabase(const std::string& databaseName);

// Prepares FIREBIRD and FIREBIRD_LOCK for opening databaseName; call once,
// before the first connection is created. FIREBIRD and FIREBIRD_LOCK already
// set by the installation are kept. For a local file the lock folder is
// <lock root>/<device>-<inode> of the file (the lock root is
// $PAINEL_LOCK_ROOT, by default /tmp/painel-firebird-lock), made usable by
// exactly the accounts that may write the file. Fails with EIBClientError
// when that folder exists but is not safe to use, or when it has too little
// free space for the engine's lock files.
EmbeddedEngine prepareEmbeddedEngine(const std::string& databaseName);

// Fails with EIBClientError when folder has less free space than the
// embedded engine needs for its lock and event tables (it would crash
// writing them instead of reporting an error).
void checkLockFolderSpace(const std::string& folder);

}  // namespace db
