#include "db/embedded_engine.hpp"

#include "db/errors.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace db {

namespace {

// The engine maps its lock table (1 MB by default), its event table and a
// few small files; writing into a mapping the file system cannot back ends
// the process with SIGBUS, so less than this is refused up front.
constexpr unsigned long long kLockFolderSpaceNeeded = 4ull << 20;

constexpr const char* kDefaultLockRoot = "/tmp/painel-firebird-lock";

// Where distributions put the Firebird 3 files the embedded engine needs.
fs::path systemFirebirdRoot() {
    std::error_code ec;
    auto usable = [&ec](const fs::path& c) {
        return fs::exists(c / "plugins", ec) && fs::exists(c / "firebird.msg", ec);
    };
    const fs::path candidates[] = {
        "/usr/lib/x86_64-linux-gnu/firebird/3.0",
        "/usr/lib/aarch64-linux-gnu/firebird/3.0",
        "/usr/lib/firebird/3.0",
        "/usr/lib64/firebird",
        "/opt/firebird",
    };
    for (const auto& c : candidates)
        if (usable(c)) return c;
    // Other multiarch triplets.
    for (const auto& entry : fs::directory_iterator("/usr/lib", ec)) {
        fs::path c = entry.path() / "firebird" / "3.0";
        if (usable(c)) return c;
    }
    return {};
}

// Where the account keeps the private root: $XDG_CACHE_HOME/painel, else
// ~/.cache/painel. Processes that disagree on it still agree on everything
// that matters, since the lock folder comes from the database file.
fs::path userStateFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return fs::path(cache) / "painel";
    const char* home = nullptr;
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
    if (!home || !*home) home = std::getenv("HOME");
    if (!home || !*home) return {};
    return fs::path(home) / ".cache" / "painel";
}

bool makePrivateFolder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    ::chmod(dir.c_str(), 0700);
    return true;
}

// Replaces link atomically, so two processes starting together never see a
// root with an entry missing.
void placeLink(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    if (!fs::exists(target, ec)) return;
    if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == target) return;
    fs::path tmp = link;
    tmp += ".tmp" + std::to_string(getpid());
    fs::remove(tmp, ec);
    fs::create_symlink(target, tmp, ec);
    if (!ec) fs::rename(tmp, link, ec);
    if (ec) fs::remove(tmp, ec);
}

void placeFile(const fs::path& file, const std::string& text) {
    std::error_code ec;
    {
        std::ifstream in(file, std::ios::binary);
        std::string have((std::istreambuf_iterator<char>(in)), {});
        if (in && have == text) return;
    }
    fs::path tmp = file;
    tmp += ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return;
    }
    fs::rename(tmp, file, ec);
    if (ec) fs::remove(tmp, ec);
}

// Copies source over copy unless the copy has its size and time already.
void placeCopy(const fs::path& source, const fs::path& copy) {
    std::error_code ec;
    const auto size = fs::file_size(source, ec);
    if (ec) return;
    const auto time = fs::last_write_time(source, ec);
    if (ec) return;
    std::error_code copyEc;
    if (fs::file_size(copy, copyEc) == size && !copyEc &&
        fs::last_write_time(copy, copyEc) == time && !copyEc)
        return;
    fs::path tmp = copy;
    tmp += ".tmp" + std::to_string(getpid());
    fs::remove(tmp, ec);
    if (!fs::copy_file(source, tmp, ec)) return;
    fs::last_write_time(tmp, time, ec);
    fs::rename(tmp, copy, ec);
    if (ec) fs::remove(tmp, ec);
}

// A private root: the system's files, with a configuration whose engine lets
// the panel and the counter's tools open one database file side by side (the
// default engine keeps a file to one process).
std::string preparePrivateRoot() {
    fs::path system = systemFirebirdRoot();
    fs::path state = userStateFolder();
    if (system.empty() || state.empty()) return {};

    fs::path root = state / "firebird";
    if (!makePrivateFolder(state) || !makePrivateFolder(root)) {
        // A read-only home: a folder of this account in /tmp, refused if
        // someone else made it first.
        state = fs::path("/tmp") / ("painel-" + std::to_string(getuid()));
        root = state / "firebird";
        if (!makePrivateFolder(state) || !makePrivateFolder(root)) return {};
    }

    placeFile(root / "firebird.conf",
              "# Written by painel: lets several processes share a database file\n"
              "# opened without a server.\n"
              "ServerMode = SuperClassic\n");
    for (const char* entry : {"plugins", "firebird.msg", "plugins.conf", "databases.conf", "lib",
                              "UDF"}) {
        fs::path target = system / entry;
        std::error_code ec;
        // Prefer the real file over the package's own link into /etc.
        fs::path resolved = fs::canonical(target, ec);
        placeLink(ec ? target : resolved, root / entry);
    }
    // The character sets: the engine reads the system's fbintl.conf, which
    // names the module as $(root)/intl/fbintl, and refuses every character
    // set of a module it reached through a symbolic link. So the module is
    // a copy, renewed whenever the package changes it.
    const fs::path intl = root / "intl";
    std::error_code ec;
    if (fs::is_symlink(intl, ec)) fs::remove(intl, ec);
    if (makePrivateFolder(intl)) {
        placeCopy(system / "intl" / "libfbintl.so", intl / "libfbintl.so");
        placeLink(fs::canonical(system / "intl" / "fbintl.conf", ec), intl / "fbintl.conf");
    }
    return root.string();
}

[[noreturn]] void refuse(const std::string& text) { throw EIBClientError(text); }

std::string errnoText() { return std::strerror(errno); }

// The parent of every per-file folder: like /tmp itself, anyone may add to
// it and nobody may remove what another made.
void ensureLockRoot(const fs::path& lockRoot) {
    if (::mkdir(lockRoot.c_str(), 01777) == 0) {
        ::chmod(lockRoot.c_str(), 01777);  // whatever the umask took away
        return;
    }
    if (errno != EEXIST)
        refuse(base::format("Cannot make the lock folder %s: %s", lockRoot.c_str(),
                            errnoText().c_str()));
    struct stat st {};
    if (::lstat(lockRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        refuse(base::format("The lock folder %s is not a folder", lockRoot.c_str()));
    const bool trustedOwner = st.st_uid == 0 || st.st_uid == ::geteuid();
    const bool othersMayReplace = (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX);
    if (!trustedOwner || othersMayReplace)
        refuse(base::format("The lock folder %s is not safe to use: it must belong to root or "
                            "to this account, and others must not remove what is in it",
                            lockRoot.c_str()));
}

// The accounts that may write the database are the ones that must share its
// lock tables: its owner, its group when the group may write, everyone when
// everyone may.
mode_t sharedFolderMode(const struct stat& database) {
    mode_t mode = 0700;
    if (database.st_mode & S_IWGRP) mode |= 02070;
    if (database.st_mode & S_IWOTH) mode |= 0007;
    return mode;
}

void useLockFolder(const fs::path& folder, const std::string& databaseName,
                   const struct stat* database) {
    const mode_t wanted = database ? sharedFolderMode(*database) : 0700;
    // Run as root, the engine gives every lock file it makes to the firebird
    // account, mode 0660: the other accounts of the database could not open
    // them any more, until someone removed them by hand.
    if (database && ::geteuid() == 0 &&
        (database->st_uid != 0 || ((wanted & S_IWGRP) && database->st_gid != 0) ||
         (wanted & S_IWOTH)))
        refuse(base::format(
            "Opened by root, the database %s would be locked for the other accounts that use "
            "it; open it as its owner (uid %u), or through a Firebird server",
            databaseName.c_str(), static_cast<unsigned>(database->st_uid)));
    if (::mkdir(folder.c_str(), 0700) == 0) {
        if (database && (wanted & 02070) && ::chown(folder.c_str(), -1, database->st_gid) != 0)
            refuse(base::format("Cannot give the lock folder %s to the database's group: %s",
                                folder.c_str(), errnoText().c_str()));
        ::chmod(folder.c_str(), wanted);
    } else if (errno != EEXIST) {
        refuse(base::format("Cannot make the lock folder %s: %s", folder.c_str(),
                            errnoText().c_str()));
    }

    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        refuse(base::format("The lock folder %s is not a folder", folder.c_str()));
    // The database's owner, group or mode may have changed since the folder
    // was made (made by root, then given to the service account): whoever
    // may, brings the folder in line.
    if (st.st_uid == ::geteuid() || ::geteuid() == 0) {
        if (database && (wanted & 02070) && st.st_gid != database->st_gid &&
            ::chown(folder.c_str(), -1, database->st_gid) != 0) {
            // Not a member of that group: the checks below refuse it.
        }
        ::chmod(folder.c_str(), wanted);
        ::lstat(folder.c_str(), &st);
    }
    const bool trustedOwner = st.st_uid == 0 || st.st_uid == ::geteuid() ||
                              (database && st.st_uid == database->st_uid);
    // No account beyond those that may write the database may write here:
    // a lock file planted by anyone else could stop the panel.
    const bool groupOk = !(st.st_mode & S_IWGRP) ||
                         (database && (wanted & S_IWGRP) && st.st_gid == database->st_gid);
    const bool othersOk = !(st.st_mode & S_IWOTH) || (wanted & S_IWOTH);
    if (!trustedOwner || !groupOk || !othersOk)
        refuse(base::format(
            "The lock folder %s is not safe to use: it must belong to root, to this account or "
            "to the database's owner, and only the accounts that may write the database may "
            "write in it. Remove it, or share the database through a Firebird server",
            folder.c_str()));

    // The engine creates its lock files under the umask; the other accounts
    // that share the folder must be able to write them.
    const mode_t shareBits = wanted & 0077;
    if (shareBits) {
        const mode_t mask = ::umask(0);
        ::umask(mask & ~shareBits);
    }
}

std::string hex(unsigned long long value) {
    char text[20];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

// A stable name for a file that does not exist yet (a database about to be
// created): nobody else can have it open, so it only has to be its own.
std::string nameForNewFile(const std::string& path) {
    std::error_code ec;
    const std::string full = fs::absolute(path, ec).lexically_normal().string();
    unsigned long long hash = 1469598103934665603ull;
    for (unsigned char c : full) hash = (hash ^ c) * 1099511628211ull;
    return "new-" + hex(hash);
}

}  // namespace

bool isRemoteDatabase(const std::string& name) {
    if (name.rfind("inet://", 0) == 0 || name.rfind("inet4://", 0) == 0 ||
        name.rfind("inet6://", 0) == 0)
        return true;
    // "host:path" or "host/port:path". "C:\..." is a drive letter, not a
    // host; a path ("/srv/a:b.fdb", "./a:b") holds the colon in a name.
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    const std::string_view host(name.data(), colon);
    if (host.front() == '/' || host.front() == '.') return false;
    return std::count(host.begin(), host.end(), '/') <= 1;
}

void checkLockFolderSpace(const std::string& folder) {
    struct statvfs fsInfo {};
    if (::statvfs(folder.c_str(), &fsInfo) != 0) return;  // the engine will say why
    const unsigned long long free =
        static_cast<unsigned long long>(fsInfo.f_bavail) * fsInfo.f_frsize;
    if (free < kLockFolderSpaceNeeded)
        refuse(base::format(
            "The lock folder %s has only %llu KB free; the database engine needs %llu KB "
            "there. Free some space on that file system",
            folder.c_str(), free / 1024, kLockFolderSpaceNeeded / 1024));
}

EmbeddedEngine prepareEmbeddedEngine(const std::string& databaseName) {
    EmbeddedEngine engine;
    if (const char* own = std::getenv("FIREBIRD"); !own || !*own) {
        engine.root = preparePrivateRoot();
        if (!engine.root.empty()) ::setenv("FIREBIRD", engine.root.c_str(), 1);
    }
    if (isRemoteDatabase(databaseName)) return engine;

    if (const char* own = std::getenv("FIREBIRD_LOCK"); own && *own) {
        engine.lockFolder = own;
    } else {
        const char* rootSetting = std::getenv("PAINEL_LOCK_ROOT");
        const fs::path lockRoot = rootSetting && *rootSetting ? rootSetting : kDefaultLockRoot;
        ensureLockRoot(lockRoot);
        struct stat database {};
        const bool exists = ::stat(databaseName.c_str(), &database) == 0;
        const std::string name =
            exists ? hex(database.st_dev) + "-" + hex(database.st_ino) : nameForNewFile(databaseName);
        const fs::path folder = lockRoot / name;
        useLockFolder(folder, databaseName, exists ? &database : nullptr);
        engine.lockFolder = folder.string();
        ::setenv("FIREBIRD_LOCK", engine.lockFolder.c_str(), 1);
    }
    checkLockFolderSpace(engine.lockFolder);
    return engine;
}

}  // namespace db
