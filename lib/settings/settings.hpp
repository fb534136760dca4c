#pragma once
// The installation's settings: where the database is, who connects and which
// client library carries the connection ([database]), what the panel shows
// ([display]) and how it behaves with nobody at the screen ([panel]). Read
// from an INI file and the environment; the password is never part of any
// message.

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
    // fit = true: the whole panel scaled by one factor to the largest size
    // that fits the screen, centred; the default keeps the 96-dpi layout.
    bool fit = false;
    // voice = after the chime, "Senha" and the number spoken: a language
    // espeak-ng knows (pt-br), or a folder of the shop's recordings; empty:
    // none.
    std::string voice;
    // flash = true: a new number's area inverts its colours three times.
    bool flash = false;
    // call = seconds (1 to 60): a new number is also shown over the whole
    // panel, large, for that long; 0 (the default): no such call.
    int callSeconds = 0;
    // large_number = true: the current number large beside the fitted panel,
    // where the screen leaves room.
    bool largeNumber = false;
    // history = n (1 to 5): the n numbers shown before the current one,
    // under the large number and the call; 0 (the default): none.
    int history = 0;
};

// The panel's [panel] section: how it behaves with nobody at the screen.
struct PanelSettings {
    // unattended = true: the start-up report closes by itself after
    // startupRetrySeconds (exit code 1, so a service starts the panel
    // again), and a tick's error box closes once that tick runs cleanly.
    bool unattended = false;
    int startupRetrySeconds = 30;
};

struct Settings {
    // [database]
    std::string path = "C:\\Zelmorin\\Banco\\ZELMORIN.GDB";
    std::string userName = "sysdba";
    std::optional<std::string> password;  // no built-in value
    std::string clientLibrary = "libfbclient.so.2";
    DisplaySettings display;
    PanelSettings panel;
    // The file the values came from; empty when none was found.
    std::string sourceFile;
    // Where the file was looked for, in order, when none was found.
    std::vector<std::string> searched;
    // Whether PAINEL_DATABASE named the database.
    bool pathFromEnvironment = false;
    // What the file holds that the panel does not read, one line each
    // ("Settings file <file>, line 14: unknown key unatended in [panel];
    // did you mean unattended?"): an unknown section or key, or a known
    // key in another section than its own. The values around it are read
    // as usual.
    std::vector<std::string> warnings;

    // The connection's parameter lines: "user_name=...", then
    // "password=..." when a password is configured.
    std::vector<std::string> connectionParams() const;
};

using EnvironmentLookup = std::function<const char*(const char*)>;

// The file to read: $PAINEL_CONFIG if set, else
// $XDG_CONFIG_HOME/painel/painel.conf (~/.config when unset) if it exists,
// else /etc/painel/painel.conf if it exists; empty when none applies.
std::string settingsFilePath(const EnvironmentLookup& env);

// The places settingsFilePath looks at, in order: $PAINEL_CONFIG named as
// such when set, the user's file and the machine's.
std::vector<std::string> settingsSearchPath(const EnvironmentLookup& env);

// Reads that file (its sections and keys are listed in settings.cpp, one
// line each), then lets PAINEL_DATABASE, PAINEL_USER, PAINEL_PASSWORD and
// PAINEL_CLIENT_LIBRARY override it. Fails with
// ESettingsError when a named file cannot be read or has a bad line, when
// group or others may write it, when it belongs to neither root nor the
// effective user, or when it holds a password that others than its owner
// (or, for a file of root's, than its group) may read.
Settings loadSettings(const EnvironmentLookup& env);
Settings loadSettings();

// Parses one settings file (same checks), without the environment.
Settings readSettingsFile(const std::string& file);

// For a program that has no database of its own to open without settings:
// fails with ESettingsError, naming the places looked at, when no settings
// file was found and PAINEL_DATABASE is not set either.
void requireDatabaseSetting(const Settings& settings);

}  // namespace settings
