/*
 * Decides whether the command line asks for one of the three admin options and, if so, runs it
 * without a display and returns its exit code; otherwise it returns nullopt so the panel starts.
 * runAdminCommand finds the first option it knows, refuses any other argument next to it, and
 * dispatches. The check path builds its own core application, calls the given openDatabase, and
 * turns a failure into the start-up report on stderr, or its warnings into stderr lines followed
 * by an answer on stdout. refuseArgumentsLeft serves a later step, once the toolkit has taken its
 * own options.
 */
#include "app/command_line.hpp"

#include "app/failure_text.hpp"
#include "app/process_end.hpp"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <string>

namespace app {
namespace {

constexpr char usageLine[] = "usage: painel [--check | --help | --version]\n";

constexpr char usageText[] =
    "Shows the shop's panel full-screen, from the database its settings name\n"
    "($PAINEL_CONFIG, else ~/.config/painel/painel.conf, else /etc/painel/painel.conf).\n"
    "\n"
    "  --check    read the settings and open the database, its tables and fields\n"
    "             as the panel does, without a window; print OK (exit code 0) or\n"
    "             the start-up report (exit code 1); what the settings file\n"
    "             holds that the panel ignores is a warning each (exit code 0)\n"
    "  --help     print this text\n"
    "  --version  print the version\n"
    "\n"
    "Without an option it takes Qt's own, such as -platform NAME.\n";

enum class Command { help, version, check };

std::optional<Command> commandOf(std::string_view argument) {
    if (argument == "--help") return Command::help;
    if (argument == "--version") return Command::version;
    if (argument == "--check") return Command::check;
    return std::nullopt;
}

// Uses %.* because a string_view need not end in a null character; usageError("unknown option",
// "-x") prints "painel: unknown option '-x'" and then the usage line, and returns 2.
int usageError(std::string_view what, std::string_view argument) {
    std::fprintf(stderr, "painel: %.*s '%.*s'\n%s", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(argument.size()), argument.data(), usageLine);
    return usageErrorCode;
}

int check(int argc, char** argv, const std::function<std::vector<std::string>()>& openDatabase) {
    // Whatever the toolkit or a library would say goes nowhere: the answer
    // is OK or the report.
    installMessageHandler();
    // Lives until check returns, so openDatabase runs with a core application but no display.
    QCoreApplication core(argc, argv);
    std::vector<std::string> warnings;
    try {
        warnings = openDatabase();
    } catch (...) {
        const FailureInfo info = describeFailure(std::current_exception());
        QString report = startupReportText(
            info.kind, QFileInfo(QCoreApplication::applicationFilePath()).fileName(), info.siteCode,
            info.message);
        // The report text comes with CRLF line breaks; plain newlines are printed here.
        report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        std::fputs(report.toUtf8().constData(), stderr);
        return 1;
    }
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "painel: warning: %s\n", warning.c_str());
    // Two warnings give "OK, but the settings have 2 warnings"; exactly one drops the "s".
    if (warnings.empty())
        std::puts("OK");
    else
        std::printf("OK, but the settings have %zu warning%s\n", warnings.size(),
                    warnings.size() == 1 ? "" : "s");
    return 0;
}

}  // namespace

std::optional<int> runAdminCommand(int argc, char** argv, std::string_view version,
                                   const std::function<std::vector<std::string>()>& openDatabase) {
    std::optional<Command> command;
    // Stops at the first known option wherever it stands, so "painel -platform offscreen --check"
    // finds --check in argv[3] and then fails the check below, naming "-platform".
    for (int i = 1; i < argc && !command; ++i) command = commandOf(argv[i]);
    if (!command) return std::nullopt;
    // An option must be the only argument.
    if (argc != 2) {
        // The first argument that is not the option itself.
        const int other = commandOf(argv[1]) ? 2 : 1;
        return usageError("unexpected argument", argv[other]);
    }
    switch (*command) {
    case Command::help:
        std::fputs(usageLine, stdout);
        std::fputs(usageText, stdout);
        return 0;
    case Command::version:
        std::printf("painel %.*s\n", static_cast<int>(version.size()), version.data());
        return 0;
    case Command::check: return check(argc, argv, openDatabase);
    }
    return std::nullopt;
}

int refuseArgumentsLeft(const QStringList& arguments) {
    // The list holds the program first, so fewer than two entries means nothing is left; a leading
    // '-' chooses "unknown option" over "unexpected argument".
    if (arguments.size() < 2) return 0;
    const std::string first = arguments.at(1).toStdString();
    return usageError(first.starts_with('-') ? "unknown option" : "unexpected argument", first);
}

}  // namespace app
