#include "app/journal.hpp"

#include "base/service_notify.hpp"
#include "base/text.hpp"
#include "db/embedded_engine.hpp"
#include "settings/settings.hpp"

#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace app {
namespace {

void toStderr(std::string_view line) {
    std::string out(line);
    out += '\n';
    // One write per line, so lines of other threads never cut into it.
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

void toServiceManager(std::string_view text) {
    // The text is sent as the value of a STATUS= assignment.
    std::string message = "STATUS=";
    message += text;
    base::notifyServiceManager(message);
}

// Unicode line and paragraph separators count too, so no viewer can start a new line at them
// either.
bool isLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph;
}

// Below 0x20 covers tab and every other C0 control; 0x7F is DEL.
bool isControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F || isLineBreak(c); }

QString kindText(std::string_view kind) { return oneLine(base::displayText(kind)); }

// The time of day a failure began; with the date when that was not today.
QString sinceText(const QDateTime& since, const QDateTime& now, const QString& timeFormat) {
    const QString time = since.toString(timeFormat);
    // Same date gives only the time, such as "10:42"; otherwise the date in yyyy-MM-dd form goes
    // before it.
    if (since.date() == now.date()) return time;
    return since.toString(QStringLiteral("yyyy-MM-dd ")) + time;
}

}  // namespace

QString oneLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    // What the run of controls before the next character becomes.
    enum class Gap { none, blank, lineBreak } gap = Gap::none;
    for (const QChar c : text) {
        if (isControl(c)) {
            // A break outranks a blank: "\t\n" and "\n\t" both record lineBreak, and a later blank
            // never downgrades it.
            if (isLineBreak(c))
                gap = Gap::lineBreak;
            else if (gap == Gap::none)
                gap = Gap::blank;
            continue;
        }
        // Controls at the start add nothing as out is still empty, and those at the end are
        // followed by no character. "Lost\nconnection.\nRetry" gives "Lost; connection. Retry".
        if (gap != Gap::none && !out.isEmpty()) {
            // A database's message is a list of lines; one that does not
            // end a sentence of its own is cut off from the next by "; ".
            const bool ended = QStringLiteral(".;:,!?").contains(out.back());
            out += gap == Gap::lineBreak && !ended ? QStringLiteral("; ") : QStringLiteral(" ");
        }
        gap = Gap::none;
        out += c;
    }
    // A plain space is not a control, so runs of spaces inside are kept; trimmed only clears both
    // ends.
    return out.trimmed();
}

QString databaseFileName(const std::string& path) {
    const QString text = base::displayText(path);
    // With no separator each lastIndexOf gives -1, and mid(0) keeps the whole path.
    const qsizetype cut =
        std::max({text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'), text.lastIndexOf(u':')});
    return oneLine(text.mid(cut + 1));
}

Journal::Journal()
    : lines_(toStderr),
      status_(toServiceManager),
      clock_([] { return QDateTime::currentDateTime(); }) {}

// All three are replaced at once; an empty Output makes line or status drop its texts, as both
// check before calling.
void Journal::redirect(Output lines, Output status, Clock clock) {
    lines_ = std::move(lines);
    status_ = std::move(status);
    clock_ = std::move(clock);
}

// line itself does not flatten; its other callers pass texts whose parts they already made one
// line.
void Journal::note(const QString& text) const { line(oneLine(text)); }

void Journal::line(const QString& text) const {
    // Every line gets the "painel: " prefix and is sent as UTF-8.
    if (lines_) lines_((QStringLiteral("painel: ") + text).toStdString());
}

void Journal::status(const QString& text) {
    const QString said = oneLine(text);
    // The manager keeps the last one; the same again tells it nothing.
    if (said == lastStatus_) return;
    // Stored even when no status output is set.
    lastStatus_ = said;
    if (status_) status_(said.toStdString());
}

void Journal::started(const settings::Settings& settings, std::string_view version) {
    // Stored first, so showing and tickRanCleanly can name the file from here on.
    databaseFile_ = databaseFileName(settings.path);
    QString database = QStringLiteral("database ") + oneLine(base::displayText(settings.path)) +
                       (db::isRemoteDatabase(settings.path) ? QStringLiteral(" (server")
                                                            : QStringLiteral(" (embedded"));
    if (!settings.userName.empty())
        database += QStringLiteral(", user ") + oneLine(base::displayText(settings.userName));
    database += u')';
    const QString file =
        settings.sourceFile.empty()
            ? QStringLiteral("no settings file")
            : QStringLiteral("settings ") + oneLine(base::displayText(settings.sourceFile));
    QStringList modes;
    // Ticket live or refresh is always listed; every other mode only when it is on or positive.
    modes << (settings.display.liveTicket ? QStringLiteral("ticket live")
                                          : QStringLiteral("ticket refresh"));
    if (!settings.display.chime.empty())
        modes << QStringLiteral("chime ") + oneLine(base::displayText(settings.display.chime));
    if (!settings.display.voice.empty())
        modes << QStringLiteral("voice ") + oneLine(base::displayText(settings.display.voice));
    if (settings.display.flash) modes << QStringLiteral("flash");
    if (settings.display.fit) modes << QStringLiteral("fit");
    if (settings.display.callSeconds > 0)
        modes << QStringLiteral("call %1 s").arg(settings.display.callSeconds);
    if (settings.display.largeNumber) modes << QStringLiteral("large number");
    if (settings.display.history > 0)
        modes << QStringLiteral("history %1").arg(settings.display.history);
    if (settings.panel.unattended)
        modes << QStringLiteral("unattended (start-up retry %1 s)")
                     .arg(settings.panel.startupRetrySeconds);
    line(QStringLiteral("version %1; %2; %3; modes: %4")
             .arg(oneLine(base::displayText(version)), database, file,
                  modes.join(QStringLiteral(", "))));
    for (const std::string& warning : settings.warnings)
        line(QStringLiteral("warning: ") + oneLine(base::displayText(warning)));
}

void Journal::showing() {
    // Set even while a tick fails, so that tick's first clean run can switch STATUS to showing.
    shown_ = true;
    if (failing_.empty() && !databaseFile_.isEmpty())
        status(QStringLiteral("showing ") + databaseFile_);
}

void Journal::startupFailed(std::string_view kind, const QString& text) {
    line(QStringLiteral("start-up failed: ") + kindText(kind) + QStringLiteral(": ") +
         oneLine(text));
    // The line carries the kind; STATUS only the text, which status flattens itself.
    status(QStringLiteral("start-up failed: ") + text);
}

void Journal::tickFailed(base::FailureSource tick, std::string_view kind, const QString& text) {
    // A source that tests false is ignored: no line, no episode, no STATUS.
    if (!tick) return;
    // An episode is created only on the first failure since the last clean run, so since keeps
    // that first time.
    auto [at, first] = failing_.try_emplace(tick.id());
    Episode& episode = at->second;
    if (first) {
        episode.tick = tick.name();
        episode.since = clock_();
    }
    const Failure failure{std::string(kind), text};
    // A kind and text already logged in this episode write nothing, STATUS included.
    if (std::find(episode.logged.begin(), episode.logged.end(), failure) != episode.logged.end())
        return;
    // After five different failures further new ones stay silent and lastText keeps the fifth, so
    // STATUS shows the latest logged text.
    if (episode.logged.size() >= static_cast<std::size_t>(maxLinesPerFailure)) return;
    episode.logged.push_back(failure);
    episode.lastText = text;
    line(QStringLiteral("error in %1: %2: %3")
             .arg(base::displayText(tick.name()), kindText(kind), oneLine(text)));
    statusForFailures();
}

void Journal::tickRanCleanly(base::FailureSource tick) {
    const auto found = failing_.find(tick.id());
    if (found == failing_.end()) return;
    // Moved out before erase, so its name and start time survive for the line.
    const Episode episode = std::move(found->second);
    failing_.erase(found);
    line(QStringLiteral("%1 runs cleanly again (failing since %2)")
             .arg(base::displayText(episode.tick),
                  sinceText(episode.since, clock_(), QStringLiteral("HH:mm:ss"))));
    // While other ticks fail, STATUS names the oldest of them; otherwise it returns to showing
    // only once the panel is shown and a file name is known.
    if (!failing_.empty())
        statusForFailures();
    else if (shown_ && !databaseFile_.isEmpty())
        status(QStringLiteral("showing ") + databaseFile_);
}

void Journal::stoppedUnanswered() {
    line(
        QStringLiteral("stopped without an answer from the database: the panel's reading "
                       "transaction was not committed (it changed nothing; the server ends it)"));
}

// Event failures open no episode and leave STATUS as it is.
void Journal::eventFailed(std::string_view kind, const QString& text) {
    line(QStringLiteral("error in an event: ") + kindText(kind) + QStringLiteral(": ") +
         oneLine(text));
}

void Journal::statusForFailures() {
    // The longest-failing tick, with its latest text: how long the panel
    // has not been showing what it should.
    const Episode* oldest = nullptr;
    for (const auto& [id, episode] : failing_)
        if (!oldest || episode.since < oldest->since) oldest = &episode;
    // With no failing tick nothing is sent and STATUS stays as it was.
    if (!oldest) return;
    // The minute-level start time is fixed for an episode, so the same oldest tick and text give
    // the same STATUS, which status then drops.
    status(QStringLiteral("database unreachable since %1: %2")
               .arg(sinceText(oldest->since, clock_(), QStringLiteral("HH:mm")), oldest->lastText));
}

}  // namespace app
