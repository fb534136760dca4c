// The embedded engine's private Firebird root: the system's files with a
// configuration of its own, made in the account's state folder or, when
// that cannot be this account's alone, in the fallback; stale entries
// replaced, current ones left as they are.

#include "db/embedded_engine.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

// fresh has nothing made, link makes the state folder a symbolic link, othersFolder gives it
// another owner, and stale leaves an earlier root with wrong contents.
enum class State { fresh, link, othersFolder, stale };

struct Case {
    const char* what;
    State state;
    bool fallbackUsable;
    // When fallbackUsable is false, the fallback is made a link, which the root must refuse.
    bool inState;  // the root made in the state folder (else in the fallback, if usable)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// The last case has both state folder and fallback as links, so no root can be made and an empty
// path is expected.
const Case kCases[] = {
    {"a fresh state folder", State::fresh, true, true},
    {"stale entries in the state folder", State::stale, true, true},
    {"a state folder that is a link", State::link, true, false},
    {"a state folder of another account", State::othersFolder, true, false},
    {"no folder to be had", State::link, false, false},
};

class EmbeddedEngineRoot : public testing::TestWithParam<Case> {
protected:
    painel_test::TempFolder work;
    fs::path system = work / "system";

    // Builds a system Firebird tree with the files the root must link to or copy.
    void SetUp() override {
        fs::create_directories(system / "plugins");
        fs::create_directories(system / "intl");
        std::ofstream(system / "firebird.msg") << "messages";
        std::ofstream(system / "plugins.conf") << "plugins";
        std::ofstream(system / "intl" / "libfbintl.so") << "character sets";
        std::ofstream(system / "intl" / "fbintl.conf") << "intl";
    }
};

TEST_P(EmbeddedEngineRoot, HoldsTheSystemsFilesAndItsOwnConfiguration) {
    const Case& c = GetParam();
    // Changing a folder's owner to another id needs root, so other accounts skip this case.
    if (c.state == State::othersFolder && ::geteuid() != 0)
        GTEST_SKIP() << "a folder of another account needs root";
    const fs::path state = work / "state";
    const fs::path fallback = work / "fallback";
    if (!c.fallbackUsable) fs::create_directory_symlink(work.path(), fallback);
    switch (c.state) {
    case State::fresh: break;
    case State::link:
        fs::create_directory(work / "elsewhere");
        fs::create_directory_symlink(work / "elsewhere", state);
        break;
    case State::othersFolder:
        fs::create_directory(state);
        ASSERT_EQ(::chown(state.c_str(), 61003, 61003), 0);
        break;
    case State::stale:
        fs::create_directories(state / "firebird");
        ::chmod(state.c_str(), 0777);
        std::ofstream(state / "firebird" / "firebird.conf") << "ServerMode = Super\n";
        // Both links are wrong: plugins points at the work folder, not the system's plugins, and
        // intl is a link where a real folder is needed.
        fs::create_directory_symlink(work.path(), state / "firebird" / "plugins");
        fs::create_directory_symlink(system / "intl", state / "firebird" / "intl");
        break;
    }

    const std::string root =
        db::prepareEngineRoot(system.string(), state.string(), fallback.string());
    if (!c.inState && !c.fallbackUsable) {
        EXPECT_EQ(root, "");
        return;
    }
    const fs::path expected = (c.inState ? state : fallback) / "firebird";
    ASSERT_EQ(root, expected.string());
    // The parent, the root and its intl folder must each be a real folder, not a link, owned by
    // the running account and open to it alone.
    for (const fs::path& folder : {expected.parent_path(), expected, expected / "intl"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(st.st_uid, ::geteuid()) << folder;
    }
    EXPECT_NE(painel_test::readFile(expected / "firebird.conf").find("ServerMode = SuperClassic\n"),
              std::string::npos);
    // Links are compared with canonical system paths, so they must hold absolute resolved targets.
    EXPECT_EQ(fs::read_symlink(expected / "plugins"), fs::canonical(system / "plugins"));
    EXPECT_EQ(fs::read_symlink(expected / "plugins.conf"), fs::canonical(system / "plugins.conf"));
    EXPECT_EQ(fs::read_symlink(expected / "intl" / "fbintl.conf"),
              fs::canonical(system / "intl" / "fbintl.conf"));
    // The engine refuses a character set module it reached through a link.
    EXPECT_FALSE(fs::is_symlink(expected / "intl" / "libfbintl.so"));
    EXPECT_EQ(painel_test::readFile(expected / "intl" / "libfbintl.so"), "character sets");
    // The copied module keeps the system file's modification time.
    EXPECT_EQ(fs::last_write_time(expected / "intl" / "libfbintl.so"),
              fs::last_write_time(system / "intl" / "libfbintl.so"));
    // Nothing half made is left, and what is current is not made again.
    struct stat before {};
    ASSERT_EQ(::stat((expected / "firebird.conf").c_str(), &before), 0);
    EXPECT_EQ(db::prepareEngineRoot(system.string(), state.string(), fallback.string()), root);
    struct stat after {};
    ASSERT_EQ(::stat((expected / "firebird.conf").c_str(), &after), 0);
    // The same inode shows the second call left the current configuration file in place instead of
    // writing it again.
    EXPECT_EQ(before.st_ino, after.st_ino);
    // No entry with ".tmp" in its name may remain anywhere under the root.
    for (const auto& entry : fs::recursive_directory_iterator(expected))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(States, EmbeddedEngineRoot, testing::ValuesIn(kCases));

}  // namespace
