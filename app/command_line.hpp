#pragma once
// The panel's command line. The panel itself takes no argument of its own,
// only the toolkit's (-platform NAME and the like, which Qt takes out of the
// command line as it starts). Three options serve whoever installs and
// looks after it, and need neither a display nor a window:
//
//   painel --help      the usage text on stdout; exit code 0
//   painel --version   "painel 1.0.0" on stdout; exit code 0
//   painel --check     reads the settings and opens the database, its tables
//                      and its query as the panel does; "OK" on stdout and
//                      exit code 0, or the start-up report's text on stderr
//                      and exit code 1. What the settings file holds that
//                      the panel ignores is a "painel: warning: ..." line
//                      each on stderr, and then the answer is "OK, but the
//                      settings have N warnings" (still exit code 0: the
//                      panel starts with them)
//
// Anything else is a usage error (a line naming it and the usage line on
// stderr, exit code 2): one of these options together with any other
// argument at once; an argument the toolkit did not take either once the
// toolkit has started, that is, once it has a display.

#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr int usageErrorCode = 2;

// Runs --help, --version or --check and returns the exit code; nullopt when
// the command line is for the panel itself (no argument, or any that is
// not one of the three). For --check, openDatabase reads the settings and
// opens what the panel opens, failing as the panel's start-up would, and
// returns the settings' warnings; it runs with a core application of its
// own (no display). version is the program's version.
std::optional<int> runAdminCommand(int argc, char** argv, std::string_view version,
                                   const std::function<std::vector<std::string>()>& openDatabase);

// Once the toolkit has taken its own options from the command line
// (QCoreApplication::arguments(), the program first): a usage error for
// the first argument left, returning usageErrorCode; 0 when none is left.
int refuseArgumentsLeft(const QStringList& arguments);

}  // namespace app
