#include "settings/settings.hpp"

#include "base/accounts.hpp"
#include "base/text.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace settings {

namespace {

std::string trim(const std::string& s) { return std::string(base::trimmed(s)); }

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

const char* nonEmpty(const char* value) { return value && *value ? value : nullptr; }

// The account the package's kiosk service runs the panel as: a settings
// file with a password that root keeps for it is root's, of this group,
// mode 0640.
constexpr const char* kServiceGroup = "painel";

std::string shareWithGroup(const std::string& group, const char* file) {
    return base::format("chown root:%s %s && chmod 640 %s", group.c_str(), file, file);
}

// The file decides which client library the panel loads, so whoever may
// change it may run code as the panel: only its owner may write it, and
// that owner must be root or the user running the panel. Each refusal
// tells how to get there without locking the service account out.
void checkWriters(const std::string& file, const struct stat& st) {
    const char* name = file.c_str();
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw ESettingsError(
            base::format("The settings file %s can be changed by other users; "
                         "let only its owner write it with: chmod go-w %s",
                         name, name));
    const uid_t runner = ::geteuid();
    if (st.st_uid == 0 || st.st_uid == runner) return;
    const std::string ownerName = base::accountName(st.st_uid);
    // Root takes only a file of its own; the account it belongs to (the
    // service's, say) keeps reading it through its group.
    if (runner == 0)
        throw ESettingsError(base::format(
            "The settings file %s belongs to %s, and root runs the panel only with a file of "
            "root's; give it to root, readable by its group, with: %s",
            name, ownerName.c_str(), shareWithGroup(base::groupName(st.st_gid), name).c_str()));
    const std::string runnerName = base::accountName(runner);
    throw ESettingsError(base::format(
        "The settings file %s belongs to %s, who is neither root nor %s running the panel; "
        "give it to one of them, e.g. with: chown %s %s",
        name, ownerName.c_str(), runnerName.c_str(), runnerName.c_str(), name));
}

// Called only for a file that passed checkWriters, so its owner is root or
// the effective user. A password stays with the file's owner, or, in a
// file root owns, with one group, so that a service account of that group
// can read it (the rule libpq applies); root reading its own file that its
// group may read leaks nothing.
void checkPasswordReaders(const std::string& file, const struct stat& st) {
    const char* name = file.c_str();
    if (st.st_uid != 0) {
        if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
            throw ESettingsError(base::format(
                "The settings file %s holds a password but can be read by other users; "
                "make it private with: chmod 600 %s",
                name, name));
        return;
    }
    if ((st.st_mode & S_IROTH) == 0) return;
    // The group that must keep reading it: the running account's, or for
    // root, the service account's in place of root's own.
    std::string advice = base::format("chmod 640 %s", name);
    if (::geteuid() != 0 && !base::inGroup(st.st_gid))
        advice = shareWithGroup(base::groupName(::getegid()), name);
    else if (::geteuid() == 0 && st.st_gid == 0 && ::getgrnam(kServiceGroup))
        advice = shareWithGroup(kServiceGroup, name);
    throw ESettingsError(
        base::format("The settings file %s holds a password but can be read by every user; "
                     "let only its group read it with: %s",
                     name, advice.c_str()));
}

// How the running account gets to read a file it may not: its own file
// made readable again, or root's shared with the account's group.
std::string readAdvice(const std::string& file) {
    struct stat st {};
    if (::geteuid() == 0 || ::stat(file.c_str(), &st) != 0) return {};
    const char* name = file.c_str();
    if (st.st_uid == ::geteuid())
        return base::format(". Let its owner read it with: chmod 600 %s", name);
    return base::format(". Let %s read it with: %s", base::accountName(::geteuid()).c_str(),
                        shareWithGroup(base::groupName(::getegid()), name).c_str());
}

// The whole file and its status, both from one open, so the checks apply
// to exactly the content that is used.
std::string readWhole(const std::string& file, struct stat& st) {
    auto cannotRead = [&](int error) {
        return ESettingsError(base::format("Cannot read the settings file %s: %s%s", file.c_str(),
                                           std::strerror(error),
                                           error == EACCES ? readAdvice(file).c_str() : ""));
    };
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw cannotRead(errno);
    std::string text;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error = errno;
            if (got <= 0) break;
            text.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (error) throw cannotRead(error);
    return text;
}

// true/false, yes/no, on/off, 1/0, letter case ignored.
bool readSwitch(const std::string& key, const std::string& value, const std::string& file,
                int number) {
    const std::string v = base::lowerCase(value);
    if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
    if (v == "false" || v == "no" || v == "off" || v == "0") return false;
    throw ESettingsError(base::format("Settings file %s, line %d: %s is either true or false",
                                      file.c_str(), number, key.c_str()));
}

// A whole number from low to high; anything else is the line's mistake,
// told as "KEY is WHAT".
int readNumber(const std::string& key, const std::string& value, int low, int high,
               const char* what, const std::string& file, int number) {
    int result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        result < low || result > high)
        throw ESettingsError(base::format("Settings file %s, line %d: %s is %s from %d to %d",
                                          file.c_str(), number, key.c_str(), what, low, high));
    return result;
}

void readDisplayValue(DisplaySettings& display, const std::string& key, const std::string& value,
                      const std::string& file, int number) {
    if (key == "ticket") {
        const std::string mode = base::lowerCase(value);
        if (mode != "live" && mode != "refresh")
            throw ESettingsError(
                base::format("Settings file %s, line %d: ticket is either live or refresh",
                             file.c_str(), number));
        display.liveTicket = mode == "live";
    } else if (key == "chime") {
        display.chime = value;
    } else if (key == "voice") {
        display.voice = value;
    } else if (key == "flash") {
        display.flash = readSwitch(key, value, file, number);
    } else if (key == "fit") {
        display.fit = readSwitch(key, value, file, number);
    } else if (key == "call") {
        display.callSeconds = readNumber(key, value, 0, 60, "a number of seconds", file, number);
    } else if (key == "large_number") {
        display.largeNumber = readSwitch(key, value, file, number);
    } else if (key == "history") {
        display.history = readNumber(key, value, 0, 5, "a count of numbers", file, number);
    }
}

void readPanelValue(PanelSettings& panel, const std::string& key, const std::string& value,
                    const std::string& file, int number) {
    if (key == "unattended") {
        panel.unattended = readSwitch(key, value, file, number);
    } else if (key == "startup_retry") {
        // A day at most: the timer takes milliseconds in an int.
        constexpr int kMaxSeconds = 24 * 60 * 60;
        int seconds = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
            seconds < 1 || seconds > kMaxSeconds)
            throw ESettingsError(base::format(
                "Settings file %s, line %d: startup_retry is a number of seconds from 1 to %d",
                file.c_str(), number, kMaxSeconds));
        panel.startupRetrySeconds = seconds;
    }
}

}  // namespace

std::vector<std::string> DatabaseSettings::connectionParams() const {
    std::vector<std::string> lines{"user_name=" + userName};
    if (password) lines.push_back("password=" + *password);
    return lines;
}

std::vector<std::string> settingsSearchPath(const EnvironmentLookup& env) {
    if (const char* explicitFile = nonEmpty(env("PAINEL_CONFIG"))) return {explicitFile};
    std::vector<std::string> places;
    if (const char* config = nonEmpty(env("XDG_CONFIG_HOME")))
        places.push_back(std::string(config) + "/painel/painel.conf");
    else if (const char* home = nonEmpty(env("HOME")))
        places.push_back(std::string(home) + "/.config/painel/painel.conf");
    places.push_back("/etc/painel/painel.conf");
    return places;
}

std::string settingsFilePath(const EnvironmentLookup& env) {
    // A file named by PAINEL_CONFIG is read even when missing: the mistake
    // is then reported instead of another file being used.
    if (const char* explicitFile = nonEmpty(env("PAINEL_CONFIG"))) return explicitFile;
    for (const std::string& place : settingsSearchPath(env))
        if (fileExists(place)) return place;
    return {};
}

DatabaseSettings readSettingsFile(const std::string& file) {
    struct stat st {};
    std::istringstream in(readWhole(file, st));
    // Refused before any line is looked at: nothing in the file counts yet.
    checkWriters(file, st);
    DatabaseSettings settings;
    settings.sourceFile = file;
    std::string section;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[') {
            if (t.back() != ']')
                throw ESettingsError(
                    base::format("Settings file %s, line %d: a section name "
                                 "must end with ']'",
                                 file.c_str(), number));
            section = base::lowerCase(trim(t.substr(1, t.size() - 2)));
            continue;
        }
        std::size_t eq = t.find('=');
        if (eq == std::string::npos)
            // The line itself is not quoted: it may be a mistyped password.
            throw ESettingsError(base::format("Settings file %s, line %d: expected 'key = value'",
                                              file.c_str(), number));
        std::string key = base::lowerCase(trim(t.substr(0, eq)));
        std::string value = trim(t.substr(eq + 1));
        // Quotes keep blanks at either end of a value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (section == "display") {
            readDisplayValue(settings.display, key, value, file, number);
            continue;
        }
        if (section == "panel") {
            readPanelValue(settings.panel, key, value, file, number);
            continue;
        }
        if (section != "database") continue;
        if (key == "path")
            settings.path = value;
        else if (key == "user_name")
            settings.userName = value;
        else if (key == "password")
            settings.password = value;
        else if (key == "client_library")
            settings.clientLibrary = value;
    }

    if (settings.password && !settings.password->empty()) checkPasswordReaders(file, st);
    return settings;
}

DatabaseSettings loadDatabaseSettings(const EnvironmentLookup& env) {
    std::string file = settingsFilePath(env);
    DatabaseSettings settings = file.empty() ? DatabaseSettings{} : readSettingsFile(file);
    if (file.empty()) settings.searched = settingsSearchPath(env);
    if (const char* v = nonEmpty(env("PAINEL_DATABASE"))) {
        settings.path = v;
        settings.pathFromEnvironment = true;
    }
    if (const char* v = nonEmpty(env("PAINEL_USER"))) settings.userName = v;
    if (const char* v = env("PAINEL_PASSWORD")) settings.password = v;
    if (const char* v = nonEmpty(env("PAINEL_CLIENT_LIBRARY"))) settings.clientLibrary = v;
    return settings;
}

void requireDatabaseSetting(const DatabaseSettings& settings) {
    if (!settings.sourceFile.empty() || settings.pathFromEnvironment) return;
    std::string places;
    for (const std::string& place : settings.searched) places += "\n    " + place;
    throw ESettingsError(base::format(
        "No settings file was found, so the panel does not know its database. Looked for:%s\n"
        "Copy painel.conf.example to one of these places and set path in its [database] "
        "section, or set PAINEL_CONFIG to the file (or PAINEL_DATABASE to the database).",
        places.c_str()));
}

DatabaseSettings loadDatabaseSettings() {
    return loadDatabaseSettings([](const char* name) { return std::getenv(name); });
}

}  // namespace settings
