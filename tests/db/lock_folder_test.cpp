// The lock folder of a database opened without a server, in every state it
// can be found in after a reboot: nothing made yet, made by another account
// that may write the database, or made or changed by one that may not.
// Each case runs as a numeric account of its own (root only).

#include "db/errors.hpp"
#include "db/lock_folder.hpp"
#include "support/accounts.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr gid_t kGroup = 61000;     // the database's group
constexpr uid_t kOwner = 61001;     // owns the database; its group is kGroup
constexpr uid_t kMember = 61002;    // of kGroup
constexpr uid_t kStranger = 61003;  // of kOthers only
constexpr gid_t kOthers = 61003;

enum class Runner { owner, member, stranger, root };

// What lies at a path before the call.
struct Found {
    enum Kind { nothing, noParent, file, link, folder } kind = nothing;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

constexpr Found none{};
constexpr Found noParent{Found::noParent};
constexpr Found aFile{Found::file};
constexpr Found aLink{Found::link};
constexpr Found folder(uid_t uid, gid_t gid, mode_t mode) {
    return {Found::folder, uid, gid, mode};
}
// /tmp as a fresh boot leaves it.
constexpr Found tmp = folder(0, 0, 01777);

struct Case {
    const char* what;
    Runner runner;
    mode_t databaseMode;  // 0: the database does not exist yet
    Found root;           // the lock root
    Found lockFolder;     // the folder the call uses
    // The shared folder, or one of the account's own.
    bool shared;
    // Part of the refusal, {root}, {folder} and {db} standing for the
    // paths; nullptr when the folder is used.
    const char* refusal;
    mode_t mode = 0;  // the mode of the folder used
    uid_t databaseOwner = kOwner;
    gid_t databaseGroup = kGroup;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

constexpr const char* kRootUnsafe =
    "The lock folder {root} is not safe to use: it must belong to root, to this account or to an "
    "account that may write the database, and others must not remove what is in it";
constexpr const char* kFolderUnsafe =
    "The lock folder {folder} is not safe to use: it must belong to root or to an account that "
    "may write the database, and only the accounts that may write the database may write in it. "
    "Remove it, or share the database through a Firebird server";

const Case kCases[] = {
    // Any order of the accounts that may write the database.
    {"the owner first, no lock root yet", Runner::owner, 0660, none, none, true, nullptr, 02770},
    {"the member first", Runner::member, 0660, tmp, none, true, nullptr, 02770},
    {"the member's folder, then the owner", Runner::owner, 0660, tmp,
     folder(kMember, kGroup, 02770), true, nullptr, 02770},
    {"the owner's folder, then the member", Runner::member, 0660, tmp,
     folder(kOwner, kGroup, 02770), true, nullptr, 02770},
    {"a folder root left, then the member", Runner::member, 0660, tmp, folder(0, kGroup, 02770),
     true, nullptr, 02770},
    {"a lock root the member made, then the owner", Runner::owner, 0660,
     folder(kMember, kGroup, 01777), none, true, nullptr, 02770},
    {"the owner's folder of a database the group no longer writes", Runner::owner, 0600, tmp,
     folder(kOwner, kGroup, 02770), true, nullptr, 0700},
    {"the owner brings its folder in line", Runner::owner, 0660, tmp, folder(kOwner, kOthers, 0777),
     true, nullptr, 02770},
    {"everyone may write the database", Runner::stranger, 0666, tmp, folder(kOwner, kGroup, 02777),
     true, nullptr, 02777},
    {"root's own database", Runner::root, 0600, tmp, none, true, nullptr, 0700, 0, 0},
    // Who may not write the database keeps out of the shared folder.
    {"a reader", Runner::member, 0640, tmp, none, false, nullptr, 0700},
    {"a reader in a lock root of another reader", Runner::stranger, 0644,
     folder(kMember, kGroup, 01777), none, false,
     "The lock folder {root} is not safe to use: it must belong to root, to this account"},
    {"a reader's folder made by another", Runner::member, 0640, tmp,
     folder(kStranger, kOthers, 0700), false, kFolderUnsafe},
    {"a database not made yet", Runner::owner, 0, tmp, none, false, nullptr, 0700},

    {"root on an account's database", Runner::root, 0660, tmp, none, true,
     "Opened by root, the database {db} would be locked for the other accounts that use it; "
     "open it as its owner (uid 61001), or through a Firebird server"},
    {"a lock root that cannot be made", Runner::owner, 0660, noParent, none, true,
     "Cannot make the lock folder {root}: No such file or directory"},
    {"a lock root that is a file", Runner::owner, 0660, aFile, none, true,
     "The lock folder {root} is not a folder"},
    {"a lock root that is a link", Runner::owner, 0660, aLink, none, true,
     "The lock folder {root} is not a folder"},
    {"a stranger's lock root", Runner::owner, 0660, folder(kStranger, kOthers, 01777), none, true,
     kRootUnsafe},
    {"a lock root others may empty", Runner::owner, 0660, folder(0, 0, 0777), none, true,
     kRootUnsafe},
    {"a lock folder that is a file", Runner::owner, 0660, tmp, aFile, true,
     "The lock folder {folder} is not a folder"},
    {"a lock folder that is a link", Runner::owner, 0660, tmp, aLink, true,
     "The lock folder {folder} is not a folder"},
    {"a stranger's lock folder", Runner::owner, 0660, tmp, folder(kStranger, kOthers, 0700), true,
     kFolderUnsafe},
    {"a lock folder others may write", Runner::member, 0660, tmp, folder(kOwner, kGroup, 02777),
     true, kFolderUnsafe},
    {"a lock folder another group may write", Runner::member, 0660, tmp,
     folder(kOwner, kOthers, 02770), true, kFolderUnsafe},
    // In a set-group-ID lock root anyone's folder gets the database's group.
    {"a stranger's folder of the group in a set-group-ID root", Runner::owner, 0660,
     folder(0, kGroup, 03777), folder(kStranger, kGroup, 02770), true, kFolderUnsafe},
    {"an owner outside the database's group", Runner::owner, 0660, tmp, none, true,
     "Cannot give the lock folder {folder} to the database's group: Operation not permitted. Its "
     "group 61003 may write {db}, and 61001 is not in it: give the database a group of this "
     "account's with: chgrp 61000 {db} (or take its group's write access away with: chmod g-w "
     "{db})",
     0, kOwner, kOthers},
};

std::string hex(unsigned long long value) {
    char text[20];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

std::string replaced(std::string text, const std::string& name, const std::string& value) {
    for (std::size_t at; (at = text.find(name)) != std::string::npos;)
        text.replace(at, name.size(), value);
    return text;
}

void place(const Found& found, const fs::path& path, const fs::path& linkTarget) {
    switch (found.kind) {
    case Found::nothing:
    case Found::noParent: return;
    case Found::file: std::ofstream(path) << "x"; return;
    case Found::link: fs::create_directory_symlink(linkTarget, path); return;
    case Found::folder:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::chown(path.c_str(), found.uid, found.gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), found.mode), 0);
    }
}

class LockFolder : public testing::TestWithParam<Case> {};

TEST_P(LockFolder, IsSharedByExactlyTheDatabasesWriters) {
    if (::geteuid() != 0) GTEST_SKIP() << "taking on other accounts needs root";
    const Case& c = GetParam();
    painel_test::TempFolder work;
    ::chmod(work.path().c_str(), 0755);
    // A folder like /tmp to make the lock root in, and the database's.
    fs::create_directory(work / "parent");
    ::chmod((work / "parent").c_str(), 01777);
    fs::create_directory(work / "db");
    ::chmod((work / "db").c_str(), 0755);
    // What the links point at: folders the call would have accepted.
    fs::create_directory(work / "elsewhere");
    ::chmod((work / "elsewhere").c_str(), 01777);
    const fs::path database = work / "db" / "shop.fdb";
    if (c.databaseMode) {
        std::ofstream(database) << "x";
        ASSERT_EQ(::chown(database.c_str(), c.databaseOwner, c.databaseGroup), 0);
        ASSERT_EQ(::chmod(database.c_str(), c.databaseMode), 0);
    }
    const fs::path root =
        c.root.kind == Found::noParent ? work / "absent" / "locks" : work / "parent" / "locks";
    place(c.root, root, work / "elsewhere");

    uid_t uid = 0;
    gid_t gid = 0;
    switch (c.runner) {
    case Runner::owner: uid = kOwner, gid = kGroup; break;
    case Runner::member: uid = kMember, gid = kGroup; break;
    case Runner::stranger: uid = kStranger, gid = kOthers; break;
    case Runner::root: break;
    }
    struct stat st {};
    std::string id;
    if (::stat(database.c_str(), &st) == 0) id = hex(st.st_dev) + "-" + hex(st.st_ino);
    const fs::path sharedFolder = root / ("painel-firebird-lock-" + id);
    const std::string ownPrefix = "painel-firebird-lock-uid" + std::to_string(uid) + "-";
    const fs::path folder =
        c.shared ? sharedFolder : root / (ownPrefix + (id.empty() ? "new" : id));
    if (c.root.kind == Found::folder) place(c.lockFolder, folder, work / "elsewhere");

    const mode_t previousMask = ::umask(022);
    std::string used, failure;
    {
        std::optional<painel_test::AsAccount> account;
        if (c.runner != Runner::root) account.emplace(uid, gid);
        try {
            used = db::prepareLockFolder(root.string(), database.string());
        } catch (const db::EIBClientError& e) {
            failure = e.message();
        }
    }
    const mode_t mask = ::umask(previousMask);

    if (c.refusal) {
        std::string expected = replaced(c.refusal, "{root}", root.string());
        expected = replaced(expected, "{folder}", folder.string());
        expected = replaced(expected, "{db}", database.string());
        EXPECT_NE(failure.find(expected), std::string::npos) << failure;
        // Nothing left behind that the next account would have to remove.
        if (c.lockFolder.kind == Found::nothing) {
            EXPECT_FALSE(fs::exists(folder));
        }
        return;
    }
    ASSERT_EQ(failure, "");
    if (id.empty()) {
        EXPECT_EQ(fs::path(used).filename().string().rfind(ownPrefix + "new-", 0), 0u) << used;
    } else {
        EXPECT_EQ(used, folder.string());
    }
    ASSERT_EQ(::lstat(used.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << st.st_mode;
    if (c.mode & S_IWGRP) {
        EXPECT_EQ(st.st_gid, c.databaseGroup);
    }
    // The engine's lock files, made under the umask, can be written by
    // every account the folder lets in.
    EXPECT_EQ(mask & c.mode & 0022, 0u) << std::oct << mask;
    if (!c.shared) {
        EXPECT_FALSE(fs::exists(sharedFolder));
    }
    if (c.root.kind == Found::nothing) {
        ASSERT_EQ(::lstat(root.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 01777u) << std::oct << st.st_mode;
    }
}

INSTANTIATE_TEST_SUITE_P(States, LockFolder, testing::ValuesIn(kCases));

}  // namespace
