#include "settings/settings.hpp"

#include "base/accounts.hpp"
#include "base/text.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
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

// Where a value was read, for the messages about it.
struct Entry {
    const std::string& file;
    int line;
    const std::string& key;
    const std::string& value;
};

ESettingsError badValue(const Entry& at, const char* rule) {
    return ESettingsError(base::format("Settings file %s, line %d: %s is %s", at.file.c_str(),
                                       at.line, at.key.c_str(), rule));
}

// true/false, yes/no, on/off, 1/0, letter case ignored.
bool readSwitch(const Entry& at) {
    const std::string v = base::lowerCase(at.value);
    if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
    if (v == "false" || v == "no" || v == "off" || v == "0") return false;
    throw badValue(at, "either true or false");
}

bool readTicketMode(const Entry& at) {
    const std::string mode = base::lowerCase(at.value);
    if (mode != "live" && mode != "refresh") throw badValue(at, "either live or refresh");
    return mode == "live";
}

// A whole number from low to high; anything else is the line's mistake,
// told as "KEY is WHAT from LOW to HIGH".
int readNumber(const Entry& at, int low, int high, const char* what) {
    const std::string& value = at.value;
    int result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        result < low || result > high)
        throw badValue(at, base::format("%s from %d to %d", what, low, high).c_str());
    return result;
}

int readStartupRetry(const Entry& at) {
    // A day at most: the timer takes milliseconds in an int.
    constexpr int kMaxSeconds = 24 * 60 * 60;
    return readNumber(at, 1, kMaxSeconds, "a number of seconds");
}

// Every key a settings file may hold, by section, and where its value
// goes. A key read nowhere else: one that is not here is reported as
// unknown, with the nearest of these.
struct Key {
    std::string_view section;
    std::string_view name;
    void (*read)(Settings&, const Entry&);
};
constexpr Key kKeys[] = {
    {"database", "path", [](Settings& s, const Entry& at) { s.path = at.value; }},
    {"database", "user_name", [](Settings& s, const Entry& at) { s.userName = at.value; }},
    {"database", "password", [](Settings& s, const Entry& at) { s.password = at.value; }},
    {"database", "client_library",
     [](Settings& s, const Entry& at) { s.clientLibrary = at.value; }},
    {"display", "ticket",
     [](Settings& s, const Entry& at) { s.display.liveTicket = readTicketMode(at); }},
    {"display", "chime", [](Settings& s, const Entry& at) { s.display.chime = at.value; }},
    {"display", "voice", [](Settings& s, const Entry& at) { s.display.voice = at.value; }},
    {"display", "flash", [](Settings& s, const Entry& at) { s.display.flash = readSwitch(at); }},
    {"display", "fit", [](Settings& s, const Entry& at) { s.display.fit = readSwitch(at); }},
    {"display", "call",
     [](Settings& s, const Entry& at) {
         s.display.callSeconds = readNumber(at, 0, 60, "a number of seconds");
     }},
    {"display", "large_number",
     [](Settings& s, const Entry& at) { s.display.largeNumber = readSwitch(at); }},
    {"display", "history",
     [](Settings& s, const Entry& at) {
         s.display.history = readNumber(at, 0, 5, "a count of numbers");
     }},
    {"panel", "unattended",
     [](Settings& s, const Entry& at) { s.panel.unattended = readSwitch(at); }},
    {"panel", "startup_retry",
     [](Settings& s, const Entry& at) { s.panel.startupRetrySeconds = readStartupRetry(at); }},
};

const Key* findKey(std::string_view section, std::string_view name) {
    for (const Key& key : kKeys)
        if (key.section == section && key.name == name) return &key;
    return nullptr;
}

bool knownSection(std::string_view section) {
    for (const Key& key : kKeys)
        if (key.section == section) return true;
    return false;
}

// Letters to insert, delete, replace or swap with their neighbour to turn
// a into b (optimal string alignment).
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// Near enough to be the word meant: a slip of one letter in four, and
// always of one.
bool nearEnough(std::string_view typed, std::string_view known, std::size_t distance) {
    return distance <= std::max<std::size_t>(1, std::max(typed.size(), known.size()) / 4);
}

// "; did you mean unattended?" for the known key nearest to name, in
// section first; or the section's keys when none is near.
std::string suggestKey(std::string_view section, std::string_view name) {
    const Key* nearest = nullptr;
    std::size_t best = 0;
    for (const Key& key : kKeys) {
        const std::size_t distance = editDistance(name, key.name);
        // Ties go to the section the key was written in.
        if (!nearest || distance < best ||
            (distance == best && key.section == section && nearest->section != section)) {
            nearest = &key;
            best = distance;
        }
    }
    if (nearest && nearEnough(name, nearest->name, best)) {
        if (nearest->section == section)
            return base::format("; did you mean %s?", std::string(nearest->name).c_str());
        return base::format("; did you mean %s in [%s]?", std::string(nearest->name).c_str(),
                            std::string(nearest->section).c_str());
    }
    std::string names;
    for (const Key& key : kKeys)
        if (key.section == section) names += (names.empty() ? "" : ", ") + std::string(key.name);
    if (names.empty()) return {};
    return base::format("; the keys of [%s] are %s", std::string(section).c_str(), names.c_str());
}

std::string suggestSection(std::string_view name) {
    std::string_view nearest;
    std::size_t best = 0;
    std::string all;
    for (const Key& key : kKeys) {
        if (all.find("[" + std::string(key.section) + "]") != std::string::npos) continue;
        all += (all.empty() ? "[" : ", [") + std::string(key.section) + "]";
        const std::size_t distance = editDistance(name, key.section);
        if (nearest.empty() || distance < best) {
            nearest = key.section;
            best = distance;
        }
    }
    if (nearEnough(name, nearest, best))
        return base::format("; did you mean [%s]?", std::string(nearest).c_str());
    return "; the sections are " + all;
}

// A key the panel does not read where it stands: the warning for it, or
// nothing when it is read.
std::string ignoredKey(std::string_view section, const std::string& key) {
    if (section.empty())
        return base::format("key %s before any section%s", key.c_str(),
                            suggestKey(section, key).c_str());
    return base::format("unknown key %s in [%s]%s", key.c_str(), std::string(section).c_str(),
                        suggestKey(section, key).c_str());
}

}  // namespace

std::vector<std::string> Settings::connectionParams() const {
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

Settings readSettingsFile(const std::string& file) {
    struct stat st {};
    std::istringstream in(readWhole(file, st));
    // Refused before any line is looked at: nothing in the file counts yet.
    checkWriters(file, st);
    Settings settings;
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
            if (!knownSection(section))
                settings.warnings.push_back(
                    base::format("Settings file %s, line %d: unknown section [%s]%s", file.c_str(),
                                 number, section.c_str(), suggestSection(section).c_str()));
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
        const Entry at{file, number, key, value};
        if (const Key* known = findKey(section, key)) {
            known->read(settings, at);
            continue;
        }
        // One warning for a section the panel does not know, none more
        // for each of its keys.
        if (!section.empty() && !knownSection(section)) continue;
        settings.warnings.push_back(base::format("Settings file %s, line %d: %s", file.c_str(),
                                                 number, ignoredKey(section, key).c_str()));
    }

    if (settings.password && !settings.password->empty()) checkPasswordReaders(file, st);
    return settings;
}

Settings loadSettings(const EnvironmentLookup& env) {
    std::string file = settingsFilePath(env);
    Settings settings = file.empty() ? Settings{} : readSettingsFile(file);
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

void requireDatabaseSetting(const Settings& settings) {
    if (!settings.sourceFile.empty() || settings.pathFromEnvironment) return;
    std::string places;
    for (const std::string& place : settings.searched) places += "\n    " + place;
    throw ESettingsError(base::format(
        "No settings file was found, so the panel does not know its database. Looked for:%s\n"
        "Copy painel.conf.example to one of these places and set path in its [database] "
        "section, or set PAINEL_CONFIG to the file (or PAINEL_DATABASE to the database).",
        places.c_str()));
}

Settings loadSettings() {
    return loadSettings([](const char* name) { return std::getenv(name); });
}

}  // namespace settings
