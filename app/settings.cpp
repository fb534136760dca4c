/*
 * Finds and reads the panel's database settings. settingsFilePath picks a file: PAINEL_CONFIG
 * first, then the user's config folder, then /etc. readSettingsFile turns that file's [database]
 * section into a DatabaseSettings. loadDatabaseSettings then lets PAINEL_* variables override each
 * field. The environment is reached only through an EnvironmentLookup, so the overload without
 * arguments feeds it getenv and other callers can pass their own. A file that cannot be opened, a
 * malformed line, or a password in a file that group or others can read throws ESettingsError.
 */
#include "app/settings.hpp"

#include "base/text.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace app {

namespace {

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// An empty variable counts as unset, so PAINEL_CONFIG set to "" falls through to the next choice
// rather than naming an empty path.
const char* nonEmpty(const char* value) { return value && *value ? value : nullptr; }

}  // namespace

std::vector<std::string> DatabaseSettings::connectionParams() const {
    std::vector<std::string> lines{"user_name=" + userName};
    // The password parameter appears only when a password was set; an empty password still gives a
    // bare "password=".
    if (password) lines.push_back("password=" + *password);
    return lines;
}

std::string settingsFilePath(const EnvironmentLookup& env) {
    // PAINEL_CONFIG is returned without checking that the file exists, so a wrong path fails in
    // readSettingsFile instead of falling back to the other files.
    if (const char* explicitFile = nonEmpty(env("PAINEL_CONFIG"))) return explicitFile;
    std::string userFile;
    if (const char* config = nonEmpty(env("XDG_CONFIG_HOME")))
        userFile = std::string(config) + "/painel/painel.conf";
    else if (const char* home = nonEmpty(env("HOME")))
        userFile = std::string(home) + "/.config/painel/painel.conf";
    // XDG_CONFIG_HOME wins over HOME; with only HOME=/home/x set, the candidate is
    // /home/x/.config/painel/painel.conf, used only if it exists.
    if (!userFile.empty() && fileExists(userFile)) return userFile;
    if (fileExists("/etc/painel/painel.conf")) return "/etc/painel/painel.conf";
    // An empty result means no settings file at all, and loadDatabaseSettings then starts from
    // default settings.
    return {};
}

DatabaseSettings readSettingsFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ESettingsError(base::format("Cannot read the settings file %s: %s", file.c_str(),
                                          std::strerror(errno)));
    DatabaseSettings settings;
    settings.sourceFile = file;
    std::string section;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Drops a trailing carriage return so files with CRLF line ends parse the same as LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[') {
            if (t.back() != ']')
                throw ESettingsError(base::format("Settings file %s, line %d: a section name "
                                                  "must end with ']'",
                                                  file.c_str(), number));
            // Section names match without regard to case or outer blanks: "[ Database ]" selects
            // "database".
            section = base::lowerCase(trim(t.substr(1, t.size() - 2)));
            continue;
        }
        std::size_t eq = t.find('=');
        // A line without '=' is rejected in every section, not only in [database].
        if (eq == std::string::npos)
            // The line itself is not quoted: it may be a mistyped password.
            throw ESettingsError(base::format(
                "Settings file %s, line %d: expected 'key = value'", file.c_str(), number));
        // Keys of other sections are skipped, unknown keys in [database] fall through the chain
        // below, and a repeated key keeps its last value.
        if (section != "database") continue;
        std::string key = base::lowerCase(trim(t.substr(0, eq)));
        // The value starts after the first '=', so "password = a=b" gives "a=b".
        std::string value = trim(t.substr(eq + 1));
        // Quotes keep blanks at either end of a value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (key == "path")
            settings.path = value;
        else if (key == "user_name")
            settings.userName = value;
        else if (key == "password")
            settings.password = value;
        else if (key == "client_library")
            settings.clientLibrary = value;
    }

    // Only a non-empty password triggers the permission check, and a failing stat skips it.
    if (settings.password && !settings.password->empty()) {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0)
            throw ESettingsError(base::format(
                "The settings file %s holds a password but can be read by other users; "
                "make it private with: chmod 600 %s",
                file.c_str(), file.c_str()));
    }
    return settings;
}

DatabaseSettings loadDatabaseSettings(const EnvironmentLookup& env) {
    std::string file = settingsFilePath(env);
    DatabaseSettings settings = file.empty() ? DatabaseSettings{} : readSettingsFile(file);
    if (const char* v = nonEmpty(env("PAINEL_DATABASE"))) settings.path = v;
    if (const char* v = nonEmpty(env("PAINEL_USER"))) settings.userName = v;
    // Unlike the other variables, PAINEL_PASSWORD counts even when empty, so setting it to ""
    // overrides a password from the file with an empty one.
    if (const char* v = env("PAINEL_PASSWORD")) settings.password = v;
    if (const char* v = nonEmpty(env("PAINEL_CLIENT_LIBRARY"))) settings.clientLibrary = v;
    return settings;
}

DatabaseSettings loadDatabaseSettings() {
    return loadDatabaseSettings([](const char* name) { return std::getenv(name); });
}

}  // namespace app
