#pragma once
// What the panel tells whoever looks after it: one line on stderr for each
// thing worth knowing (under the kiosk service that is the journal), and the
// service manager's STATUS= text, which `systemctl status` shows. Nobody
// reads a panel's boxes from afar, so every start-up report and error box
// has its line; a failure that comes back on every tick has one line, not
// one a second, and one more when its tick runs cleanly again.
//
// The lines, each starting with "painel: ":
//   version 1.0.0; database /var/lib/painel/loja.fdb (embedded, user sysdba);
//       settings /etc/painel/painel.conf; modes: ticket refresh, fit,
//       unattended (start-up retry 30 s)
//   warning: Settings file /etc/painel/painel.conf, line 14: unknown key
//       unatended in [panel]; did you mean unattended?
//   start-up failed: EIBInterBaseError: <text>
//   error in list refresh: EIBInterBaseError: <text>
//   list refresh runs cleanly again (failing since 10:42:05)
//   error in an event: EChimeError: <text>
//   large_number: <why the number stays in its strip>
// The STATUS= texts: "showing loja.fdb" once the panel is shown and while no
// tick fails, "database unreachable since 10:42: <text>" while one does,
// "start-up failed: <text>" after a failed start-up.
//
// Texts are made one line each (see oneLine), so no message can forge a
// line or a notification. No password is ever part of them: the settings'
// password is never read here.

#include "base/failure_report.hpp"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace settings {
struct Settings;
}

namespace app {

class Journal {
public:
    using Output = std::function<void(std::string_view)>;
    using Clock = std::function<QDateTime()>;

    // Lines to stderr, STATUS texts to the service manager (if any), the
    // local time from the system clock.
    Journal();

    // For tests: where lines and STATUS texts (without "STATUS=") go, and
    // the clock.
    void redirect(Output lines, Output status, Clock clock);

    // How many lines one failing tick may write before it runs cleanly
    // again: its first failure and each different one after it, up to this.
    static constexpr int maxLinesPerFailure = 5;

    // The start line: version, database (no password), embedded or server,
    // the settings file and the modes that are on; then a line for each
    // thing in the file that the panel ignores. Remembers the database's
    // file name for the STATUS text.
    void started(const settings::Settings& settings, std::string_view version);

    // The panel is on screen: STATUS "showing <file>", unless a tick fails.
    void showing();

    // A failed start-up: its line and STATUS. text is the failure's message
    // as the start-up report shows it.
    void startupFailed(std::string_view kind, const QString& text);

    // A tick failed: a line if this is its first failure since it last ran
    // cleanly, or one it has not had since; STATUS with the first failure's
    // time and this text. text is the error box's text.
    void tickFailed(base::FailureSource tick, std::string_view kind, const QString& text);

    // A tick ran without a failure: if it was failing, the line that says
    // so, and STATUS back to "showing" once no tick fails.
    void tickRanCleanly(base::FailureSource tick);

    // A failure no tick raised (a key, a click, painting, the chime), as
    // its error box opens.
    void eventFailed(std::string_view kind, const QString& text);

    // Something the settings asked for that this screen cannot give, said
    // once: one line of text.
    void note(const QString& text) const;

    // The panel stopped without the database's answer: the reading
    // transaction it ends at a stop could not be committed.
    void stoppedUnanswered();

    // True while the tick has failed and not yet run cleanly.
    bool failing(base::FailureSource tick) const { return failing_.count(tick.id()) != 0; }

private:
    struct Failure {
        std::string kind;
        QString text;
        bool operator==(const Failure&) const = default;
    };
    struct Episode {
        std::string_view tick;
        QDateTime since;
        QString lastText;
        std::vector<Failure> logged;
    };

    void line(const QString& text) const;
    void status(const QString& text);
    void statusForFailures();

    Output lines_;
    Output status_;
    Clock clock_;
    QString databaseFile_;
    QString lastStatus_;
    bool shown_ = false;
    std::map<const void*, Episode> failing_;
};

// The text on one line: a run of control characters becomes one blank, or
// "; " when it holds a line break and the text before it does not end in a
// punctuation mark (". , ; : ! ?"); blanks at either end go.
QString oneLine(const QString& text);

// The database's file name in a settings path: "loja.fdb" of
// "/var/lib/painel/loja.fdb", "server:/data/loja.fdb" or "C:\data\loja.fdb".
QString databaseFileName(const std::string& path);

}  // namespace app
