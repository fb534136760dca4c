#pragma once
// The environment the embedded Firebird engine needs, prepared before the
// client library is first loaded: a Firebird root of this account's whose
// engine lets several processes open one file (this file), and the lock
// folder that all those processes must share (lock_folder.hpp).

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
// before the first connection is created and before any thread of the
// program's own that reads the environment or creates files (it sets
// environment variables and the umask; the stop-signal thread main starts
// first does neither). Reads the environment
// once: FIREBIRD and FIREBIRD_LOCK already set by the installation are
// kept; otherwise FIREBIRD becomes this account's private root (below
// $XDG_CACHE_HOME/painel, ~/.cache/painel, or /tmp/painel-<uid> when
// neither can be written) and, for a local file, FIREBIRD_LOCK its lock
// folder in $PAINEL_LOCK_ROOT (by default /tmp), as prepareLockFolder makes
// it, changing the umask as that says. Fails with EIBClientError as
// prepareLockFolder and checkLockFolderSpace do.
EmbeddedEngine prepareEmbeddedEngine(const std::string& databaseName);

// The private root in stateFolder/firebird (or, when stateFolder cannot be
// made or is not this account's alone, in fallbackFolder/firebird): the
// system's Firebird files (systemRoot) with a configuration whose engine
// lets several processes share one file. Returns it, or "" when there are
// no system files, no state folder, or neither folder could be used. Each entry is replaced in one rename, so processes
// starting together never see one missing or half written.
std::string prepareEngineRoot(const std::string& systemRoot, const std::string& stateFolder,
                              const std::string& fallbackFolder);

}  // namespace db
