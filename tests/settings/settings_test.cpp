// Where the database settings come from, their defaults, the environment's
// precedence, and the refusal of a file others can change or of a password
// others can read.

#include "settings/settings.hpp"

#include "base/accounts.hpp"
#include "db/fixture.hpp"
#include "support/accounts.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Tests how settings::loadSettings and settings::readSettingsFile build a Settings value: which
// file is found through PAINEL_CONFIG, XDG_CONFIG_HOME or HOME, what each section and key yields,
// which values are refused with their line number, which lines only raise warnings, and how
// PAINEL_ variables override the file. The fixture gives each test a fresh temporary home and a
// fake environment held in a map, and lookup answers only from that map. write puts files into
// that home with a chosen mode. The parameterized suites change a password file's owner, group and
// mode, and when running as root act as the nobody account, to check which files are refused, what
// the message advises, and that running the advice makes the file usable. Tests whose outcome a
// real /etc/painel/painel.conf would change skip when that file exists.
class Settings : public testing::Test {
protected:
    // Fake environment for loadSettings. A test sets or erases entries here to change what the
    // code under test sees. Each test starts with only HOME, set in SetUp.
    std::map<std::string, std::string> env;
    // Temporary folder that serves as HOME. Every file that write creates lands inside it.
    dbtest::TempFolder home;

    // The returned pointer points into the map's own string, so it stays valid only until that
    // entry is changed or erased. The lambda captures this, so it must not outlive the fixture.
    settings::EnvironmentLookup lookup() {
        return [this](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        };
    }

    // The temporary ofstream truncates any earlier file of the same name and is closed at the end
    // of its statement, so the text is on disk before chmod runs. The default 0600 keeps the file
    // private, so a password in the text is accepted.
    std::string write(const std::string& name, const std::string& text, mode_t mode = 0600) {
        std::string file = home.file(name);
        std::ofstream(file) << text;
        ::chmod(file.c_str(), mode);
        return file;
    }

    // HOME points at the empty temporary folder, so the HOME-based search
    // ($HOME/.config/painel/painel.conf) looks only there until a test sets XDG_CONFIG_HOME or
    // PAINEL_CONFIG.
    void SetUp() override { env["HOME"] = home.path(); }
};

// With only HOME set and nothing in it, every field keeps its built-in value, no password is set
// and sourceFile stays empty.
TEST_F(Settings, DefaultsWithoutFile) {
    // An empty home; only a system-wide file could interfere.
    struct stat st {};
    // A system-wide file would be found after the empty home and would replace the defaults, so
    // the test cannot judge them.
    if (::stat("/etc/painel/painel.conf", &st) == 0)
        GTEST_SKIP() << "/etc/painel/painel.conf exists";
    settings::Settings s = settings::loadSettings(lookup());
    EXPECT_EQ(s.path, "C:\\Zelmorin\\Banco\\ZELMORIN.GDB");
    EXPECT_EQ(s.userName, "sysdba");
    EXPECT_FALSE(s.password.has_value());
    EXPECT_EQ(s.clientLibrary, "libfbclient.so.2");
    EXPECT_TRUE(s.sourceFile.empty());
    // Without a password, connectionParams yields the user name alone.
    EXPECT_EQ(s.connectionParams(), std::vector<std::string>{"user_name=sysdba"});
}

// The file mixes a comment, another section with the same key, CRLF endings, an uppercase key and
// a quoted password. Only keys under [Database] count, section and key names match whatever their
// case, the carriage returns and the blanks around '=' are dropped, and the quotes are removed
// while the blanks inside them are kept.
TEST_F(Settings, ReadsTheDatabaseSection) {
    env["PAINEL_CONFIG"] = write("p.conf",
                                 "; comment\n"
                                 "[other]\npath = /wrong\n"
                                 "[Database]\r\n"
                                 "path = /srv/shop.fdb\r\n"
                                 "USER_NAME=caixa\n"
                                 "password = \" two blanks \"\n"
                                 "client_library = libfbclient.so.3\n");
    settings::Settings s = settings::loadSettings(lookup());
    EXPECT_EQ(s.path, "/srv/shop.fdb");
    EXPECT_EQ(s.userName, "caixa");
    EXPECT_EQ(s.password, " two blanks ");
    EXPECT_EQ(s.clientLibrary, "libfbclient.so.3");
    // The password goes into connectionParams verbatim, inner blanks included, after user_name.
    EXPECT_EQ(s.connectionParams(),
              (std::vector<std::string>{"user_name=caixa", "password= two blanks "}));
}

TEST_F(Settings, ReadsTheDisplaySection) {
    // voice and flash have defaults so that the earlier rows can leave them out.
    struct Case {
        std::string text;
        bool live;
        std::string chime;
        std::string voice = {};
        bool flash = false;
    };
    // The rows show: no [display] section gives the defaults; ticket = live sets liveTicket;
    // Refresh is accepted whatever its case and clears it; the same keys under [database] change
    // nothing; yes and off work as booleans; voice is kept as written, whether a name or a path.
    const Case cases[] = {
        {"[database]\npath = /x\n", false, ""},
        {"[Display]\nticket = live\nchime = /usr/share/sounds/ding.wav\n", true,
         "/usr/share/sounds/ding.wav"},
        {"[display]\nTICKET = Refresh\nchime = \" /a b.wav\"\n", false, " /a b.wav"},
        {"[database]\nticket = live\nchime = /x.wav\nvoice = pt-br\nflash = true\n", false, ""},
        {"[display]\nvoice = pt-br\nFlash = yes\n", false, "", "pt-br", true},
        {"[display]\nvoice = /srv/vozes\nflash = off\n", false, "", "/srv/vozes", false},
    };
    for (const auto& c : cases) {
        // On failure the trace prints the text of the row that failed.
        SCOPED_TRACE(c.text);
        env["PAINEL_CONFIG"] = write("p.conf", c.text);
        const settings::Settings s = settings::loadSettings(lookup());
        EXPECT_EQ(s.display.liveTicket, c.live);
        EXPECT_EQ(s.display.chime, c.chime);
        EXPECT_EQ(s.display.voice, c.voice);
        EXPECT_EQ(s.display.flash, c.flash);
    }
    env["PAINEL_CONFIG"] = write("p.conf", "[display]\n\nticket = soon\n");
    try {
        settings::loadSettings(lookup());
        // FAIL returns from the test, so it is reached only when no exception was thrown.
        FAIL();
    } catch (const settings::ESettingsError& e) {
        // The whole message is compared here: "Settings file <path>, line N: " followed by the
        // rule that was broken.
        EXPECT_EQ(e.message(), "Settings file " + env["PAINEL_CONFIG"] +
                                   ", line 3: ticket is either live or refresh");
    }
}

TEST_F(Settings, ReadsTheCallLargeNumberAndHistory) {
    struct Case {
        std::string text;
        int call;
        bool large;
        int history;
    };
    // Absent keys give 0, false and 0. The rows reach the bounds 1 and 60 for call and 0 and 5 for
    // history, accept CALL and Large_Number whatever their case, and show that the same keys under
    // [panel] set nothing.
    const Case cases[] = {
        {"[display]\nfit = true\n", 0, false, 0},
        {"[display]\ncall = 8\nlarge_number = true\nhistory = 3\n", 8, true, 3},
        {"[Display]\nCALL = 1\nLarge_Number = yes\nhistory = 5\n", 1, true, 5},
        {"[display]\ncall = 60\nlarge_number = off\nhistory = 1\n", 60, false, 1},
        {"[display]\ncall = 0\nlarge_number = false\nhistory = 0\n", 0, false, 0},
        {"[panel]\ncall = 8\nlarge_number = true\nhistory = 3\n", 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        env["PAINEL_CONFIG"] = write("p.conf", c.text);
        const settings::Settings s = settings::loadSettings(lookup());
        EXPECT_EQ(s.display.callSeconds, c.call);
        EXPECT_EQ(s.display.largeNumber, c.large);
        EXPECT_EQ(s.display.history, c.history);
    }
}

TEST_F(Settings, ReadsThePanelSectionAndFit) {
    struct Case {
        std::string text;
        bool unattended;
        int retry;
        bool fit;
    };
    // Defaults are unattended false and startup_retry 30. On, yes and 0 work as booleans, and
    // 86400 is still accepted.
    const Case cases[] = {
        {"[database]\npath = /x\n", false, 30, false},
        {"[Panel]\nunattended = true\nstartup_retry = 45\n[display]\nfit = yes\n", true, 45, true},
        {"[panel]\nUNATTENDED = On\n[display]\nfit = 0\n", true, 30, false},
        {"[panel]\nunattended = false\nstartup_retry = 86400\n", false, 86400, false},
        // Keys of one section mean nothing in another.
        {"[display]\nunattended = true\n[panel]\nfit = true\n", false, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        env["PAINEL_CONFIG"] = write("p.conf", c.text);
        const settings::Settings s = settings::loadSettings(lookup());
        EXPECT_EQ(s.panel.unattended, c.unattended);
        EXPECT_EQ(s.panel.startupRetrySeconds, c.retry);
        EXPECT_EQ(s.display.fit, c.fit);
    }
    // Each expected text need only appear somewhere in the message, so the file prefix is left
    // out. The rows show that an empty value is no boolean, that startup_retry runs from 1 to
    // 86400 with no unit or sign, that call refuses a blank inside its number, and that history
    // stops at 5.
    const std::pair<std::string, std::string> mistakes[] = {
        {"[panel]\nunattended = maybe\n", "line 2: unattended is either true or false"},
        {"[display]\nfit = \n", "line 2: fit is either true or false"},
        {"[display]\nflash = twice\n", "line 2: flash is either true or false"},
        {"[panel]\nstartup_retry = 0\n",
         "line 2: startup_retry is a number of seconds from 1 to 86400"},
        {"[panel]\n\nstartup_retry = 10s\n", "line 3: startup_retry is a number of seconds"},
        {"[panel]\nstartup_retry = 86401\n", "line 2: startup_retry is a number of seconds"},
        {"[panel]\nstartup_retry = -5\n", "line 2: startup_retry is a number of seconds"},
        {"[display]\ncall = -1\n", "line 2: call is a number of seconds from 0 to 60"},
        {"[display]\ncall = 61\n", "line 2: call is a number of seconds from 0 to 60"},
        {"[display]\ncall = 5 s\n", "line 2: call is a number of seconds from 0 to 60"},
        {"[display]\nlarge_number = big\n", "line 2: large_number is either true or false"},
        {"[display]\nhistory = 6\n", "line 2: history is a count of numbers from 0 to 5"},
        {"[display]\nhistory =\n", "line 2: history is a count of numbers from 0 to 5"},
    };
    // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining rows.
    for (const auto& [text, expected] : mistakes) {
        SCOPED_TRACE(text);
        env["PAINEL_CONFIG"] = write("p.conf", text);
        try {
            settings::loadSettings(lookup());
            ADD_FAILURE() << "accepted";
        } catch (const settings::ESettingsError& e) {
            EXPECT_NE(e.message().find(expected), std::string::npos) << e.message();
        }
    }
}

// With no file anywhere the panel would try the built-in Windows path (a
// host named "C"): it says instead where it looked.
TEST_F(Settings, NoSettingsFoundNamesThePlacesLookedAt) {
    // A system-wide file would be found and would satisfy the check, so the test could not see the
    // refusal.
    struct stat st {};
    if (::stat("/etc/painel/painel.conf", &st) == 0)
        GTEST_SKIP() << "/etc/painel/painel.conf exists";
    try {
        // loadSettings alone succeeds on defaults, as DefaultsWithoutFile shows.
        // requireDatabaseSetting throws when neither a file nor PAINEL_DATABASE was found.
        settings::requireDatabaseSetting(settings::loadSettings(lookup()));
        FAIL() << "accepted";
    } catch (const settings::ESettingsError& e) {
        EXPECT_NE(e.message().find("No settings file was found"), std::string::npos) << e.message();
        // The message names the HOME-based path, built from the fake HOME, and the system-wide
        // path.
        EXPECT_NE(e.message().find(home.path() + "/.config/painel/painel.conf"), std::string::npos)
            << e.message();
        EXPECT_NE(e.message().find("/etc/painel/painel.conf"), std::string::npos) << e.message();
    }
    // Once XDG_CONFIG_HOME is set, the searched path follows it, and the message shows that path.
    env["XDG_CONFIG_HOME"] = home.path() + "/xdg";
    try {
        settings::requireDatabaseSetting(settings::loadSettings(lookup()));
        FAIL() << "accepted";
    } catch (const settings::ESettingsError& e) {
        EXPECT_NE(e.message().find(home.path() + "/xdg/painel/painel.conf"), std::string::npos)
            << e.message();
    }
    // The database named in the environment, or any file, is enough.
    env["PAINEL_DATABASE"] = "/srv/loja.fdb";
    EXPECT_NO_THROW(settings::requireDatabaseSetting(settings::loadSettings(lookup())));
    // Erased so that the next check rests on the file alone. That file holds no path key, yet
    // finding it is enough.
    env.erase("PAINEL_DATABASE");
    env["PAINEL_CONFIG"] = write("p.conf", "[display]\nticket = live\n");
    EXPECT_NO_THROW(settings::requireDatabaseSetting(settings::loadSettings(lookup())));
}

// What the README and the example file show is copied as it stands: each
// ini block must read back without a comment glued to a value.
TEST_F(Settings, TheDocumentedSnippetsReadAsWritten) {
    // Pairs of where a snippet came from, used in the trace, and its text.
    std::vector<std::pair<std::string, std::string>> snippets;
    {
        // PAINEL_SOURCE_DIR is a compile-time macro naming the source tree. The example file is
        // read whole as one snippet.
        std::ifstream example(std::string(PAINEL_SOURCE_DIR) + "/painel.conf.example");
        ASSERT_TRUE(example) << "painel.conf.example";
        std::stringstream text;
        text << example.rdbuf();
        snippets.emplace_back("painel.conf.example", text.str());
    }
    std::ifstream readme(std::string(PAINEL_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme) << "README.md";
    std::string line, block;
    bool inIni = false;
    int blockLine = 0, number = 0;
    while (std::getline(readme, line)) {
        ++number;
        // rfind with position 0 is a starts-with test. A fence opens a block only when none is
        // open.
        if (!inIni && line.rfind("```ini", 0) == 0) {
            inIni = true;
            block.clear();
            blockLine = number;
        } else if (inIni && line.rfind("```", 0) == 0) {
            inIni = false;
            // blockLine is the line of the opening fence, so a failure points at it in README.md.
            snippets.emplace_back("README.md block at line " + std::to_string(blockLine), block);
        } else if (inIni) {
            block += line + "\n";
        }
    }
    // At least the example file and one README block must have been found.
    ASSERT_GE(snippets.size(), 2u) << "README.md shows no ini block";
    for (const auto& [where, text] : snippets) {
        SCOPED_TRACE(where);
        // A password in the snippet makes the file private, as it must be.
        const settings::Settings s = settings::readSettingsFile(write("snippet.conf", text));
        // gtest builds the streamed message only on failure, so front() is reached only when
        // warnings is not empty.
        EXPECT_TRUE(s.warnings.empty()) << s.warnings.front();
        // A ';' or '#' inside any of these values would mean that a comment written after the
        // value was kept as part of it.
        for (const std::string& value :
             {s.path, s.userName, s.password.value_or(""), s.clientLibrary, s.display.chime}) {
            EXPECT_EQ(value.find(';'), std::string::npos) << "a comment became part of: " << value;
            EXPECT_EQ(value.find('#'), std::string::npos) << "a comment became part of: " << value;
        }
    }
}

// What the panel does not read is said, one warning a line, with the key
// or section most likely meant; everything else in the file still counts.
TEST_F(Settings, WhatTheFileHoldsInVainIsOneWarningEachWithTheNearestKnownName) {
    struct Case {
        const char* text;
        std::vector<std::string> warnings;  // after "Settings file <file>, "
    };
    // The rows show: a misspelling gets the nearest key of its section; the key is shown in lower
    // case; a known key in the wrong section points to its own section; a key before any section
    // gets its own message; with no close key, the section's keys are listed; an unknown section
    // gets one warning and its keys none; with no close section, all sections are listed; a file
    // of known names only gives no warning.
    const Case cases[] = {
        {"[panel]\nunatended = true\n",
         {"line 2: unknown key unatended in [panel]; did you mean unattended?"}},
        {"[panel]\nUnattendedd = yes\nstartup_retry = 5\n",
         {"line 2: unknown key unattendedd in [panel]; did you mean unattended?"}},
        {"[display]\ntikcet = live\nfti = true\n",
         {"line 2: unknown key tikcet in [display]; did you mean ticket?",
          "line 3: unknown key fti in [display]; did you mean fit?"}},
        // A known key in another section than its own.
        {"[panel]\nfit = true\n[database]\nunattended = true\n",
         {"line 2: unknown key fit in [panel]; did you mean fit in [display]?",
          "line 4: unknown key unattended in [database]; did you mean unattended in [panel]?"}},
        {"path = /before/any/section.fdb\n[database]\n",
         {"line 1: key path before any section; did you mean path in [database]?"}},
        {"[panel]\nbrightness = 10\n",
         {"line 2: unknown key brightness in [panel]; the keys of [panel] are unattended, "
          "startup_retry"}},
        // One warning for a section, none for each of its keys.
        {"; a comment\n[dispaly]\nfit = true\nticket = live\n[panel]\nunattended = on\n",
         {"line 2: unknown section [dispaly]; did you mean [display]?"}},
        {"[network]\ntimeout = 4\n",
         {"line 1: unknown section [network]; the sections are [database], [display], "
          "[panel]"}},
        {"[database]\npath = /x.fdb\n[display]\nfit = true\n[panel]\nunattended = on\n", {}},
    };
    // The same warned.conf is rewritten for each row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = write("warned.conf", c.text);
        const settings::Settings s = settings::readSettingsFile(file);
        std::vector<std::string> expected;
        for (const std::string& warning : c.warnings)
            expected.push_back("Settings file " + file + ", " + warning);
        // Equality of the vectors checks the count, the text and the order, which follows the
        // lines of the file.
        EXPECT_EQ(s.warnings, expected);
    }
    // The rest of the file is read as if the ignored lines were not there.
    const settings::Settings s =
        settings::readSettingsFile(write("mixed.conf",
                                         "[dispaly]\nfit = true\n[panel]\nunatended = true\n"
                                         "startup_retry = 7\n[display]\nticket = live\n"));
    // fit = true sat under the unknown [dispaly], so it is ignored. The misspelled unatended is
    // ignored too.
    EXPECT_FALSE(s.display.fit);
    EXPECT_FALSE(s.panel.unattended);
    // startup_retry follows the ignored key in the same section and is still read, as is ticket in
    // a later [display] block.
    EXPECT_EQ(s.panel.startupRetrySeconds, 7);
    EXPECT_TRUE(s.display.liveTicket);
    // One warning for the section, none for its key, and one for the misspelled key.
    EXPECT_EQ(s.warnings.size(), 2u);
}

TEST_F(Settings, WindowsPathKeptAsWritten) {
    // The backslashes reach the value unchanged; they are not escapes.
    env["PAINEL_CONFIG"] = write("p.conf", "[database]\npath = C:\\Zelmorin\\Banco\\X.GDB\n");
    EXPECT_EQ(settings::loadSettings(lookup()).path, "C:\\Zelmorin\\Banco\\X.GDB");
}

TEST_F(Settings, SearchOrder) {
    // write does not create directories, so both search folders are made first.
    std::filesystem::create_directories(home.path() + "/.config/painel");
    std::filesystem::create_directories(home.path() + "/xdg/painel");
    write(".config/painel/painel.conf", "[database]\npath = /from-home\n");
    // With nothing else set, the file under HOME's .config is used.
    EXPECT_EQ(settings::loadSettings(lookup()).path, "/from-home");

    write("xdg/painel/painel.conf", "[database]\npath = /from-xdg\n");
    env["XDG_CONFIG_HOME"] = home.path() + "/xdg";
    // Once XDG_CONFIG_HOME is set, its file wins, although the HOME-based file still exists.
    EXPECT_EQ(settings::loadSettings(lookup()).path, "/from-xdg");

    env["PAINEL_CONFIG"] = write("explicit.conf", "[database]\npath = /explicit\n");
    // PAINEL_CONFIG wins over both search locations.
    EXPECT_EQ(settings::loadSettings(lookup()).path, "/explicit");
}

TEST_F(Settings, EnvironmentOverridesTheFile) {
    // Written at the default 0600, so the file's password is accepted before the environment
    // replaces it.
    env["PAINEL_CONFIG"] =
        write("p.conf", "[database]\npath=/file\nuser_name=file\npassword=file\n");
    env["PAINEL_DATABASE"] = "/env.fdb";
    env["PAINEL_USER"] = "envuser";
    env["PAINEL_PASSWORD"] = "envpass";
    env["PAINEL_CLIENT_LIBRARY"] = "libenv.so";
    // Each of the four PAINEL_ variables replaces the matching value from the file, the password
    // included.
    settings::Settings s = settings::loadSettings(lookup());
    EXPECT_EQ(s.path, "/env.fdb");
    EXPECT_EQ(s.userName, "envuser");
    EXPECT_EQ(s.password, "envpass");
    EXPECT_EQ(s.clientLibrary, "libenv.so");
}

// The look-up runs once, on the first call, and is cached. It gives nullptr when the system has no
// such user, and the tests that need it skip on that.
const passwd* nobody() {
    static const passwd* entry = ::getpwnam("nobody");
    return entry;
}

// The service account of these tests: nobody, with its own group.
std::string serviceName() { return nobody()->pw_name; }
// base::groupName turns the account's group id into the name that replaces {group} in expected
// messages.
std::string serviceGroupName() { return base::groupName(nobody()->pw_gid); }

// A file mode and whether a file holding a password with that mode is refused.
struct ModeCase {
    mode_t mode;
    bool refused;
};

// gtest prints a parameter with this on failure. The mode is shown in octal, so 0640 reads as 640.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << "mode " << std::oct << c.mode << std::dec << (c.refused ? " refused" : " accepted");
}

class SettingsMode : public Settings, public testing::WithParamInterface<ModeCase> {};

// A file of the account running the panel (run as root, of the service
// account run by itself: root may share its own file with its group).
TEST_P(SettingsMode, PasswordFileMustBePrivate) {
    // The file always holds a password, so its mode decides.
    env["PAINEL_CONFIG"] = write("p.conf", "[database]\npassword = secretpwd\n", GetParam().mode);
    std::optional<painel_test::AsAccount> service;
    // As root, the file is given to nobody and the loads run as that account, so that a file owned
    // by the account that runs the panel is tested. Home gets 0711 so the account can reach the
    // file without listing the folder.
    if (::geteuid() == 0) {
        // GTEST_SKIP returns before the account is used, so nobody() is dereferenced only when it
        // exists.
        if (!nobody()) GTEST_SKIP() << "run as root, the account's file needs a user nobody";
        ASSERT_EQ(::chown(env["PAINEL_CONFIG"].c_str(), nobody()->pw_uid, nobody()->pw_gid), 0);
        ASSERT_EQ(::chmod(home.path().c_str(), 0711), 0);
        service.emplace(nobody()->pw_uid, nobody()->pw_gid);
    }
    if (!GetParam().refused) {
        EXPECT_EQ(settings::loadSettings(lookup()).password, "secretpwd");
        return;
    }
    try {
        settings::loadSettings(lookup());
        FAIL() << "accepted mode " << std::oct << GetParam().mode;
    } catch (const settings::ESettingsError& e) {
        // The refusal must be of this kind, not some other error.
        EXPECT_STREQ(e.kind(), "ESettingsError");
        // The advice makes the file private, and the password is never echoed.
        EXPECT_NE(e.message().find("chmod 600"), std::string::npos) << e.message();
        EXPECT_EQ(e.message().find("secretpwd"), std::string::npos);
    }
}

// Only owner-only modes pass. Any read bit for group or others, as in 0640, 0604 and 0644, is
// refused.
INSTANTIATE_TEST_SUITE_P(Modes, SettingsMode,
                         testing::Values(ModeCase{0600, false}, ModeCase{0400, false},
                                         ModeCase{0640, true}, ModeCase{0604, true},
                                         ModeCase{0644, true}));

// Who owns the file and who runs the panel: the user running the test
// (root or not), root, the service account (nobody) or some third user.
enum class Who { self, root, service, stranger };
// The file's group: its owner's own, or the service account's.
enum class Group { own, service };

// One case: who owns the file, which group it has, who runs the panel, its mode and whether it
// holds a password.
struct AccessCase {
    Who owner;
    Group group;
    Who runner;
    mode_t mode;
    bool password;
    // Part of the message, {file}, {service} and {group} standing for the
    // file, the service account and its group; nullptr when the file is used.
    const char* refusal;
    // Whether, once the advice is followed, the service account reads the
    // file too (the runner always must).
    bool serviceReadsAfter = false;
};

void PrintTo(const AccessCase& c, std::ostream* os) {
    // Indexed by the enum's value, so its order must follow the declaration of Who: self, root,
    // service, stranger.
    static const char* const who[] = {"self", "root", "the service", "a stranger"};
    *os << who[static_cast<int>(c.owner)] << "'s file"
        << (c.group == Group::service ? " of the service's group" : "") << " run by "
        << who[static_cast<int>(c.runner)] << ", mode " << std::oct << c.mode << std::dec
        << (c.password ? " with password" : "") << (c.refusal ? " refused" : " accepted");
}

class SettingsAccess : public Settings, public testing::WithParamInterface<AccessCase> {
protected:
    // The message of the refusal, or "" when runner may use the file.
    std::string load(Who runner) {
        // The service account is used only for this call, so the caller keeps its own account for
        // the chown and chmod steps.
        std::optional<painel_test::AsAccount> service;
        if (runner == Who::service) service.emplace(nobody()->pw_uid, nobody()->pw_gid);
        try {
            const settings::Settings s = settings::loadSettings(lookup());
            // Every accepted load must see the file's path. The password is checked only when the
            // case writes one.
            EXPECT_EQ(s.path, "/x");
            if (GetParam().password) {
                EXPECT_EQ(s.password, "secretpwd");
            }
            return "";
        } catch (const settings::ESettingsError& e) {
            // Returning the text lets the test look for the expected part and run the advice it
            // ends with.
            return e.message();
        }
    }
};

TEST_P(SettingsAccess, OnlyItsOwnerWritesItAndThePasswordStaysWithItsGroup) {
    const AccessCase& c = GetParam();
    // The only kind of case that needs neither root nor a user nobody.
    const bool asSelf = c.owner == Who::self && c.runner == Who::self;
    if (!asSelf && (::geteuid() != 0 || !nobody()))
        GTEST_SKIP() << "giving the file to root or nobody needs root and a user nobody";
    const std::string file =
        write("p.conf",
              std::string("[database]\npath = /x\n") + (c.password ? "password = secretpwd\n" : ""),
              c.mode);
    env["PAINEL_CONFIG"] = file;
    if (!asSelf) {
        uid_t uid = 0;
        // uid stays 0 for root. For a stranger, the fixed uid 61003 gives a user that is neither
        // the runner, root nor nobody.
        switch (c.owner) {
        case Who::self:
        case Who::root: break;
        case Who::service: uid = nobody()->pw_uid; break;
        case Who::stranger: uid = 61003; break;
        }
        // For root and a stranger the file's own group is taken as the group id equal to its uid;
        // for the service account it is nobody's group.
        const gid_t ownGroup = c.owner == Who::service ? nobody()->pw_gid : uid;
        ASSERT_EQ(
            ::chown(file.c_str(), uid, c.group == Group::service ? nobody()->pw_gid : ownGroup), 0);
        // 0711 lets another account reach the file inside home without listing the folder.
        ASSERT_EQ(::chmod(home.path().c_str(), 0711), 0);
    }
    const std::string failure = load(c.runner);
    // Whether refused or not, no message ever contains the password.
    EXPECT_EQ(failure.find("secretpwd"), std::string::npos);
    if (!c.refusal) {
        EXPECT_EQ(failure, "");
        return;
    }
    std::string expected = c.refusal;
    // Every occurrence of each placeholder is replaced; for example "chmod 640 {file}" becomes
    // chmod 640 followed by the real path.
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{file}", file},
                                      {"{service}", serviceName()},
                                      {"{group}", serviceGroupName()}})
        for (std::size_t at; (at = expected.find(name)) != std::string::npos;)
            expected.replace(at, name.size(), value);
    EXPECT_NE(failure.find(expected), std::string::npos) << failure;

    // The advice, followed word for word by the administrator, leaves a
    // file the runner uses, and the service account too where it has one.
    const std::size_t advice = failure.rfind("with: ");
    ASSERT_NE(advice, std::string::npos) << failure;
    ASSERT_EQ(std::system(failure.substr(advice + 6).c_str()), 0) << failure.substr(advice + 6);
    // After the advice, the runner loads cleanly. Where serviceReadsAfter is set, so does the
    // service account.
    EXPECT_EQ(load(c.runner), "");
    if (c.serviceReadsAfter) {
        EXPECT_EQ(load(Who::service), "");
    }
}

// The file the README installs is root:painel, 0640, and holds a password.
INSTANTIATE_TEST_SUITE_P(
    Owners, SettingsAccess,
    testing::Values(
        AccessCase{Who::self, Group::own, Who::self, 0644, false, nullptr},
        AccessCase{Who::self, Group::own, Who::self, 0600, false, nullptr},
        AccessCase{Who::self, Group::own, Who::self, 0620, false, "chmod go-w"},
        AccessCase{Who::self, Group::own, Who::self, 0602, false, "chmod go-w"},
        AccessCase{Who::self, Group::own, Who::self, 0622, true, "chmod go-w"},
        AccessCase{Who::self, Group::own, Who::self, 0666, false, "chmod go-w"},
        AccessCase{Who::root, Group::service, Who::service, 0640, true, nullptr},
        AccessCase{Who::root, Group::service, Who::service, 0644, false, nullptr},
        AccessCase{Who::root, Group::service, Who::service, 0644, true,
                   "can be read by every user; let only its group read it with: chmod 640 {file}",
                   true},
        AccessCase{Who::root, Group::service, Who::service, 0660, true, "chmod go-w", true},
        AccessCase{Who::root, Group::service, Who::service, 0600, true,
                   "Cannot read the settings file {file}: Permission denied. Let {service} read "
                   "it with: chown root:{group} {file} && chmod 640 {file}",
                   true},
        AccessCase{Who::service, Group::own, Who::root, 0644, false,
                   "belongs to {service}, and root runs the panel only with a file of root's; "
                   "give it to root, readable by its group, with: chown root:{group} {file} && "
                   "chmod 640 {file}",
                   true},
        AccessCase{Who::service, Group::own, Who::root, 0600, true,
                   "give it to root, readable by its group, with: chown root:{group} {file} && "
                   "chmod 640 {file}",
                   true},
        // Root reading its own file that its group may read leaks nothing.
        AccessCase{Who::root, Group::service, Who::root, 0640, true, nullptr},
        AccessCase{Who::root, Group::own, Who::root, 0640, true, nullptr},
        AccessCase{Who::root, Group::service, Who::root, 0644, true,
                   "let only its group read it with: chmod 640 {file}", true},
        AccessCase{Who::root, Group::own, Who::root, 0604, true, "chmod 640 {file}"},
        // The service reads root's file through the others' bit: the
        // advice gives the file its group rather than lock it out.
        AccessCase{Who::root, Group::own, Who::service, 0644, true,
                   "let only its group read it with: chown root:{group} {file} && chmod 640 {file}",
                   true},
        AccessCase{Who::service, Group::own, Who::service, 0600, true, nullptr},
        AccessCase{Who::service, Group::own, Who::service, 0640, true,
                   "make it private with: chmod 600 {file}", true},
        AccessCase{Who::stranger, Group::own, Who::service, 0644, false,
                   "who is neither root nor {service} running the panel; give it to one of "
                   "them, e.g. with: chown {service} {file}",
                   true}));

TEST_F(Settings, WithoutPasswordAnyModeIsFine) {
    // With no password in the file, even a file everyone may read, 0644, is accepted.
    env["PAINEL_CONFIG"] = write("p.conf", "[database]\npath = /x\n", 0644);
    EXPECT_EQ(settings::loadSettings(lookup()).path, "/x");
}

TEST_F(Settings, BadLineDoesNotQuoteItself) {
    env["PAINEL_CONFIG"] = write("p.conf", "[database]\nhunter2isthepassword\n");
    try {
        settings::loadSettings(lookup());
        FAIL();
    } catch (const settings::ESettingsError& e) {
        EXPECT_NE(e.message().find("line 2"), std::string::npos) << e.message();
        EXPECT_EQ(e.message().find("hunter2"), std::string::npos);
    }
}

TEST_F(Settings, NamedFileMissing) {
    // A file named in PAINEL_CONFIG that does not exist is an error; the search locations are not
    // tried.
    env["PAINEL_CONFIG"] = home.file("absent.conf");
    EXPECT_THROW(settings::loadSettings(lookup()), settings::ESettingsError);
}

}  // namespace
