#pragma once
// The installation's database settings: where the database is, who connects,
// and which client library carries the connection. Read from an INI file and
// the environment; the password is never part of any message.

#include "base/exception.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace settings {

// A settings file that cannot be read or may not be used.
BASE_DECLARE_EXCEPTION(ESettingsError, base::Exception);

// The panel's [display] section.
struct DisplaySettings {
    // ticket = live: the number after "Senha:" is read every second; the
    // default, ticket = refresh, shows the number of each refresh.
    bool liveTicket = false;
    // chime = a WAVE file played when the number shown changes; empty: none.
    std::string chime;
};

struct DatabaseSettings {
    std::string path = "C:\\Zelmorin\\Banco\\ZELMORIN.GDB";
    std::string userName = "sysdba";
    std::optional<std::string> password;  // no built-in value
    std::string clientLibrary = "libfbclient.so.2";
    DisplaySettings display;
    // The file the values came from; empty when none was found.
    std::string sourceFile;

    // The connection's parameter lines: "user_name=...", then
    // "password=..." when a password is configured.
    std::vector<std::string> connectionParams() const;
};

using EnvironmentLookup = std::function<const char*(const char*)>;

// The file to read: $PAINEL_CONFIG if set, else
// $XDG_CONFIG_HOME/painel/painel.conf (~/.config when unset) if it exists,
// else /etc/painel/painel.conf if it exists; empty when none applies.
std::string settingsFilePath(const EnvironmentLookup& env);

// Reads the [database] section (keys path, user_name, password,
// client_library) and the [display] section (ticket, chime) of that file, then lets PAINEL_DATABASE, PAINEL_USER,
// PAINEL_PASSWORD and PAINEL_CLIENT_LIBRARY override it. Fails with
// ESettingsError when a named file cannot be read or has a bad line, when
// group or others may write it, when it belongs to neither root nor the
// effective user, or when it holds a password that others than its owner
// (or, for a file of root's, than its group) may read.
DatabaseSettings loadDatabaseSettings(const EnvironmentLookup& env);
DatabaseSettings loadDatabaseSettings();

// Parses one settings file (same checks), without the environment.
DatabaseSettings readSettingsFile(const std::string& file);

}  // namespace settings
