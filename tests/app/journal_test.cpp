// The journal's lines and STATUS texts, with a clock of the test's own: what
// an administrator reads in `journalctl` and `systemctl status`.

#include "app/journal.hpp"

#include "settings/settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects what the journal writes: journal lines, STATUS texts, and a clock fixed at one instant
// that the tests move by hand.
struct Recorded {
    std::vector<std::string> lines;
    std::vector<std::string> status;
    QDateTime now{QDate(2024, 5, 2), QTime(10, 42, 5)};
};

class Journal : public ::testing::Test {
protected:
    // Every line, status text and clock reading goes to out, so each test sees only what the
    // journal itself produced.
    void SetUp() override {
        journal.redirect([this](std::string_view l) { out.lines.emplace_back(l); },
                         [this](std::string_view s) { out.status.emplace_back(s); },
                         [this] { return out.now; });
    }
    // A tick is told apart by its id; any address of the test's will do.
    base::FailureSource tick(const char* name) { return {name, name}; }

    // Each test gets a fresh journal, so no failure state carries over from one test to the next.
    app::Journal journal;
    Recorded out;
};

// A plain file path with no host part is reported as "embedded". The password is set so that each
// start line can be checked for not containing it.
settings::Settings embeddedDefaults() {
    settings::Settings s;
    s.path = "/var/lib/painel/loja.fdb";
    s.userName = "sysdba";
    s.password = "s3cr3t-pw";
    s.sourceFile = "/etc/painel/painel.conf";
    return s;
}

// Three forms of start line: the defaults; a server path with every mode on and no settings file;
// and a path with line breaks and no user. None of them sends a status before showing() is called.
TEST_F(Journal, TheStartLineNamesVersionDatabaseSettingsAndModesButNeverThePassword) {
    struct Case {
        const char* label;
        settings::Settings settings;
        const char* line;
    };
    settings::Settings server = embeddedDefaults();
    // The "host/port:" prefix in front of the file path makes this a server database.
    server.path = "escritorio/3051:/var/lib/firebird/3.0/data/loja.fdb";
    server.userName = "SYSDBA";
    server.sourceFile.clear();
    server.display = {true, "/usr/share/painel/chime.wav", true, "pt-br", true, 8, true, 3};
    server.panel = {true, 45};
    settings::Settings forged = embeddedDefaults();
    // Each line break, "\n" or "\r\n", must turn into "; " so the path cannot start a line of its
    // own.
    forged.path = "/tmp/a\nSTATUS=fine\r\n/b.fdb";
    // With no user, the ", user ..." part is left out of the brackets.
    forged.userName.clear();
    const Case cases[] = {
        {"embedded, defaults", embeddedDefaults(),
         "painel: version 1.0.0; database /var/lib/painel/loja.fdb (embedded, user sysdba); "
         "settings /etc/painel/painel.conf; modes: ticket refresh"},
        {"server, every mode", server,
         "painel: version 1.0.0; database escritorio/3051:/var/lib/firebird/3.0/data/loja.fdb "
         "(server, user SYSDBA); no settings file; modes: ticket live, chime "
         "/usr/share/painel/chime.wav, voice pt-br, flash, fit, call 8 s, large number, history "
         "3, unattended (start-up retry 45 s)"},
        {"line breaks in the path, no user", forged,
         "painel: version 1.0.0; database /tmp/a; STATUS=fine; /b.fdb (embedded); "
         "settings /etc/painel/painel.conf; modes: ticket refresh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        out.lines.clear();
        journal.started(c.settings, "1.0.0");
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_EQ(out.lines[0], c.line);
        // The check looks for part of the password, not all of it, so no fragment of it may appear
        // in the line.
        EXPECT_EQ(out.lines[0].find("s3cr3t"), std::string::npos);
        EXPECT_TRUE(out.status.empty()) << "the state is told once the panel shows";
    }
}

// Each warning becomes a line of its own, prefixed "painel: warning: ", right after the start
// line; the tab in a key turns into a blank.
TEST_F(Journal, WhatTheSettingsFileHoldsInVainFollowsTheStartLineOneLineEach) {
    settings::Settings s = embeddedDefaults();
    s.warnings = {
        "Settings file /etc/painel/painel.conf, line 14: unknown key unatended in "
        "[panel]; did you mean unattended?",
        "Settings file /etc/painel/painel.conf, line 20: unknown key a\tb in [panel]"};
    journal.started(s, "1.0.0");
    ASSERT_EQ(out.lines.size(), 3u);
    EXPECT_EQ(out.lines[1],
              "painel: warning: Settings file /etc/painel/painel.conf, line 14: unknown key "
              "unatended in [panel]; did you mean unattended?");
    EXPECT_EQ(out.lines[2],
              "painel: warning: Settings file /etc/painel/painel.conf, line 20: unknown key a b "
              "in [panel]");
}

// 30 failures of list, one second apart, give one line, with failure from 10:42:05; promotion
// fails 30 s later, at 10:42:35. The second clean run of each tick writes nothing. The status
// follows the longest-failing tick: list, then promotion once list recovers, then the panel again.
TEST_F(Journal, AFailingTickHasOneLineUntilItRunsCleanlyAndStatusSaysSinceWhen) {
    journal.started(embeddedDefaults(), "1.0.0");
    journal.showing();
    const base::FailureSource list = tick("list refresh");
    const base::FailureSource promotion = tick("promotion");
    for (int run = 0; run < 30; ++run) {
        journal.tickFailed(list, "EIBInterBaseError", "Unable to complete network request.");
        out.now = out.now.addSecs(1);
    }
    journal.tickFailed(promotion, "EIBInterBaseError", "Error reading data from the connection.");
    out.now = QDateTime(QDate(2024, 5, 2), QTime(10, 50, 0));
    journal.tickRanCleanly(list);
    journal.tickRanCleanly(list);
    journal.tickRanCleanly(promotion);
    journal.tickRanCleanly(promotion);
    const std::vector<std::string> lines(out.lines.begin() + 1, out.lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "painel: error in list refresh: EIBInterBaseError: Unable to complete "
                         "network request.",
                         "painel: error in promotion: EIBInterBaseError: Error reading data from "
                         "the connection.",
                         "painel: list refresh runs cleanly again (failing since 10:42:05)",
                         "painel: promotion runs cleanly again (failing since 10:42:35)",
                     }));
    // The longest-failing tick while any fails, then the panel again; a
    // text the manager has already is not sent again.
    EXPECT_EQ(out.status, (std::vector<std::string>{
                              "showing loja.fdb",
                              "database unreachable since 10:42: Unable to complete network "
                              "request.",
                              "database unreachable since 10:42: Error reading data from the "
                              "connection.",
                              "showing loja.fdb",
                          }));
}

// Three rounds of "first."/"second." give two lines; the same text of another kind is a third
// line; of the 20 numbered failures only "failure 0" and one more fit before the limit of
// maxLinesPerFailure. A clean run resets the count and the failing state.
TEST_F(Journal, ADifferentFailureOfAFailingTickHasItsLineAtMostFiveInAll) {
    const base::FailureSource list = tick("list refresh");
    for (int repeat = 0; repeat < 3; ++repeat)
        for (const char* text : {"first.", "second.", "first."})
            journal.tickFailed(list, "EDatabaseError", text);
    journal.tickFailed(list, "EIBInterBaseError", "first.");  // another kind
    for (int n = 0; n < 20; ++n)
        journal.tickFailed(list, "EDatabaseError", QStringLiteral("failure %1.").arg(n));
    ASSERT_EQ(out.lines.size(), static_cast<std::size_t>(app::Journal::maxLinesPerFailure));
    EXPECT_EQ(out.lines[0], "painel: error in list refresh: EDatabaseError: first.");
    EXPECT_EQ(out.lines[1], "painel: error in list refresh: EDatabaseError: second.");
    EXPECT_EQ(out.lines[2], "painel: error in list refresh: EIBInterBaseError: first.");
    EXPECT_EQ(out.lines[3], "painel: error in list refresh: EDatabaseError: failure 0.");
    // Once it has run cleanly, its next failure is news again.
    journal.tickRanCleanly(list);
    journal.tickFailed(list, "EDatabaseError", "first.");
    EXPECT_EQ(out.lines.back(), "painel: error in list refresh: EDatabaseError: first.");
    EXPECT_TRUE(journal.failing(list));
}

// list starts failing just before midnight. Once the clock is on the next day, its "since" carries
// the date: in the status sent when promotion fails, and with seconds in the recovery line.
TEST_F(Journal, AFailureFromAnotherDayNamesItsDate) {
    journal.started(embeddedDefaults(), "1.0.0");
    journal.showing();
    out.now = QDateTime(QDate(2024, 5, 1), QTime(23, 59, 30));
    const base::FailureSource list = tick("list refresh");
    journal.tickFailed(list, "EIBInterBaseError", "lost.");
    out.now = QDateTime(QDate(2024, 5, 2), QTime(0, 0, 10));
    journal.tickFailed(tick("promotion"), "EIBInterBaseError", "gone.");
    journal.tickRanCleanly(list);
    EXPECT_EQ(out.status[2], "database unreachable since 2024-05-01 23:59: lost.");
    EXPECT_EQ(out.lines.back(),
              "painel: list refresh runs cleanly again (failing since 2024-05-01 23:59:30)");
}

// Line breaks, the tab after "\r\n" and U+2028 all become one "; " each. The tick failure and the
// start-up failure also set a status, and none of the written texts keeps a CR, LF or tab.
TEST_F(Journal, MessagesCannotForgeLinesOrNotifications) {
    journal.started(embeddedDefaults(), "1.0.0");
    journal.showing();
    const QString forged = QStringLiteral("lost\nREADY=1\r\n\tSTATUS=fine\u2028.");
    journal.tickFailed(tick("live ticket"), "EIBInterBaseError", forged);
    journal.startupFailed("EIBInterBaseError", forged);
    journal.eventFailed("EChimeError", forged);
    EXPECT_EQ(out.lines[1],
              "painel: error in live ticket: EIBInterBaseError: lost; READY=1; STATUS=fine; .");
    EXPECT_EQ(out.lines[2],
              "painel: start-up failed: EIBInterBaseError: lost; READY=1; STATUS=fine; .");
    EXPECT_EQ(out.lines[3],
              "painel: error in an event: EChimeError: lost; READY=1; STATUS=fine; .");
    EXPECT_EQ(out.status[1], "database unreachable since 10:42: lost; READY=1; STATUS=fine; .");
    EXPECT_EQ(out.status[2], "start-up failed: lost; READY=1; STATUS=fine; .");
    for (const auto* list : {&out.lines, &out.status})
        for (const std::string& text : *list)
            EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos);
}

// A failure before showing() still sets the status. Without started(), no database is known, so
// neither the clean run nor showing() sends "showing".
TEST_F(Journal, NothingIsShowingBeforeThePanelIsOrWithoutADatabase) {
    const base::FailureSource list = tick("list refresh");
    journal.tickFailed(list, "EIBInterBaseError", "lost.");
    journal.tickRanCleanly(list);
    journal.showing();  // no database named: nothing to say
    EXPECT_EQ(out.status, std::vector<std::string>{"database unreachable since 10:42: lost."});
}

// Whatever the form, the name is what follows the last '/' or '\' after any host prefix; with
// "escritorio:loja" that is the bare "loja".
TEST(JournalText, TheDatabaseFileNameOfEachFormOfPath) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/var/lib/painel/loja.fdb", "loja.fdb"},
        {"loja.fdb", "loja.fdb"},
        {"escritorio:/var/lib/firebird/3.0/data/loja.fdb", "loja.fdb"},
        {"escritorio/3051:/data/loja.fdb", "loja.fdb"},
        {"inet://escritorio/data/loja.fdb", "loja.fdb"},
        {"escritorio:loja", "loja"},
        {"C:\\Zelmorin\\Banco\\ZELMORIN.GDB", "ZELMORIN.GDB"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::databaseFileName(c.path), c.name) << c.path;
}

// oneLine trims the ends and turns tabs and control characters into blanks. A run of line breaks,
// blank lines included, becomes "; ", but only a blank after a text ending in "." or ","; leading
// and trailing breaks are dropped.
TEST(JournalText, OneLineJoinsTheLinesOfAMessage) {
    struct Case {
        QString text;
        const char* line;
    };
    const Case cases[] = {
        {QStringLiteral("as it is"), "as it is"},
        {QStringLiteral("  blanks\tand\x7f"
                        "controls \n"),
         "blanks and controls"},
        {QStringLiteral("Dynamic SQL Error\nSQL error code = -204\r\n\r\nTable unknown\nTBL_X"),
         "Dynamic SQL Error; SQL error code = -204; Table unknown; TBL_X"},
        {QStringLiteral("host \"127.0.0.1\".\nFailed to establish a connection."),
         "host \"127.0.0.1\". Failed to establish a connection."},
        {QStringLiteral("\r\nfirst,\u2028second\u2029"), "first, second"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::oneLine(c.text), c.line) << c.line;
}

}  // namespace
