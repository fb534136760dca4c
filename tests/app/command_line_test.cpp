// The panel's command line: its three options, the usage errors, and that
// everything else is left for the panel (and the toolkit's own options).
// --check itself runs on the real program (admin_commands_e2e.sh).

#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One call of runAdminCommand: code is its return value, where nullopt means no option was
// handled. out and err hold what it wrote, and opened records whether it called the callback it
// was given.
struct Ran {
    std::optional<int> code;
    std::string out;
    std::string err;
    bool opened = false;
};

// "painel" is put in front as argv[0], as the program name would be. Both streams are captured
// around the call, and "1.0.0" is passed as the version the --version test expects to see printed.
Ran run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "painel");
    std::vector<char*> argv;
    // Each char* points into a string in arguments, so the vector must not change again until the
    // call returns.
    for (std::string& a : arguments) argv.push_back(a.data());
    // The nullptr closes argv as main's convention requires; argc counts only the real entries.
    argv.push_back(nullptr);
    Ran ran;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ran.code =
        app::runAdminCommand(static_cast<int>(arguments.size()), argv.data(), "1.0.0", [&ran] {
            ran.opened = true;
            return std::vector<std::string>{};
        });
    ran.out = testing::internal::GetCapturedStdout();
    ran.err = testing::internal::GetCapturedStderr();
    return ran;
}

TEST(CommandLine, HelpAndVersionAnswerAndEverythingElseIsForThePanel) {
    const Ran help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: painel [--check | --help | --version]\n")) << help.out;
    for (const char* option : {"--check", "--help", "--version", "-platform NAME"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");

    const Ran version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "painel 1.0.0\n");

    // No option of ours: the panel runs, and the toolkit takes its own.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"-platform", "offscreen"},
                                                      {"--platform", "offscreen"},
                                                      {"--bogus"},
                                                      {"stray"}}) {
        const Ran panel = run(arguments);
        // For these inputs runAdminCommand answers nothing, writes nothing and never calls the
        // callback; every argument is left to the caller.
        EXPECT_EQ(panel.code, std::nullopt);
        EXPECT_EQ(panel.out + panel.err, "");
        EXPECT_FALSE(panel.opened);
    }
}

TEST(CommandLine, AnOptionWithAnyOtherArgumentIsAUsageError) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // The expected error names the argument shown in each case. For instance, with "-platform
    // offscreen --check", "-platform" is the one reported, ahead of --check.
    const Case cases[] = {
        {{"--check", "extra"}, "painel: unexpected argument 'extra'\n"},
        {{"--help", "--version"}, "painel: unexpected argument '--version'\n"},
        {{"-platform", "offscreen", "--check"}, "painel: unexpected argument '-platform'\n"},
        {{"--version", "--version"}, "painel: unexpected argument '--version'\n"},
    };
    for (const Case& c : cases) {
        const Ran ran = run(c.arguments);
        EXPECT_EQ(ran.code, app::usageErrorCode) << c.error;
        EXPECT_EQ(ran.err, std::string(c.error) + "usage: painel [--check | --help | --version]\n");
        EXPECT_EQ(ran.out, "");
        EXPECT_FALSE(ran.opened);
    }
}

// refuseArgumentsLeft takes the list with the program name first. If nothing follows, it returns 0
// silently. A leading '-' gives "unknown option" and anything else "unexpected argument"; with "-x
// y" only "-x" is named.
TEST(CommandLine, WhatTheToolkitLeavesIsAUsageError) {
    struct Case {
        QStringList arguments;
        int code;
        const char* error;
    };
    const Case cases[] = {
        {{"painel"}, 0, ""},
        {{"painel", "--bogus"}, app::usageErrorCode, "painel: unknown option '--bogus'\n"},
        {{"painel", "-x", "y"}, app::usageErrorCode, "painel: unknown option '-x'\n"},
        {{"painel", "stray"}, app::usageErrorCode, "painel: unexpected argument 'stray'\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(app::refuseArgumentsLeft(c.arguments), c.code) << c.error;
        const std::string err = testing::internal::GetCapturedStderr();
        // On code 0 stderr must stay empty; otherwise it holds the error line followed by the
        // usage line.
        EXPECT_EQ(err, c.code
                           ? std::string(c.error) + "usage: painel [--check | --help | --version]\n"
                           : std::string());
    }
}

}  // namespace
