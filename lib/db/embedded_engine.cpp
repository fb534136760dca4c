#include "db/embedded_engine.hpp"

#include "db/lock_folder.hpp"
#include "db/trusted_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace db {

namespace {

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

const char* nonEmpty(const char* value) { return value && *value ? value : nullptr; }

// Where the account keeps the private root: $XDG_CACHE_HOME/painel, else
// ~/.cache/painel. Processes that disagree on it still agree on everything
// that matters, since the lock folder comes from the database file.
fs::path userStateFolder(const char* cacheHome, const char* homeVariable) {
    if (cacheHome && *cacheHome == '/') return fs::path(cacheHome) / "painel";
    const char* home = nullptr;
    if (const passwd* pw = getpwuid(geteuid())) home = nonEmpty(pw->pw_dir);
    if (!home) home = nonEmpty(homeVariable);
    if (!home) return {};
    return fs::path(home) / ".cache" / "painel";
}

// A folder of this account alone (its parents made as needed).
bool makePrivateFolder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    const FolderCheck check = useFolder(dir.string(), FolderRule{});
    return check.fault == FolderFault::none && check.status.st_uid == ::geteuid();
}

// Puts what write makes at a temporary name in place of target with one
// rename, so two processes starting together never see a root with an
// entry missing or half written.
void replaceAtomically(const fs::path& target, const std::function<bool(const fs::path&)>& write) {
    fs::path tmp = target;
    tmp += ".tmp" + std::to_string(getpid());
    std::error_code ec;
    fs::remove(tmp, ec);
    if (write(tmp)) fs::rename(tmp, target, ec);
    fs::remove(tmp, ec);
}

void placeLink(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    if (!fs::exists(target, ec)) return;
    if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == target) return;
    replaceAtomically(link, [&target](const fs::path& tmp) {
        std::error_code linkEc;
        fs::create_symlink(target, tmp, linkEc);
        return !linkEc;
    });
}

void placeFile(const fs::path& file, const std::string& text) {
    {
        std::ifstream in(file, std::ios::binary);
        std::string have((std::istreambuf_iterator<char>(in)), {});
        if (in && have == text) return;
    }
    replaceAtomically(file, [&text](const fs::path& tmp) {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        return !out.fail();
    });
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
    replaceAtomically(copy, [&](const fs::path& tmp) {
        std::error_code tmpEc;
        if (!fs::copy_file(source, tmp, tmpEc)) return false;
        fs::last_write_time(tmp, time, tmpEc);
        return true;
    });
}

}  // namespace

std::string prepareEngineRoot(const std::string& systemRoot, const std::string& stateFolder,
                              const std::string& fallbackFolder) {
    if (systemRoot.empty() || stateFolder.empty()) return {};
    const fs::path system = systemRoot;
    fs::path root;
    for (const std::string& state : {stateFolder, fallbackFolder}) {
        // A read-only home: the fallback, refused if someone else made it.
        if (!state.empty() && makePrivateFolder(state) &&
            makePrivateFolder(fs::path(state) / "firebird")) {
            root = fs::path(state) / "firebird";
            break;
        }
    }
    if (root.empty()) return {};

    placeFile(root / "firebird.conf",
              "# Written by painel: lets several processes share a database file\n"
              "# opened without a server.\n"
              "ServerMode = SuperClassic\n");
    for (const char* entry :
         {"plugins", "firebird.msg", "plugins.conf", "databases.conf", "lib", "UDF"}) {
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

EmbeddedEngine prepareEmbeddedEngine(const std::string& databaseName) {
    const char* ownRoot = nonEmpty(std::getenv("FIREBIRD"));
    const char* ownLockFolder = nonEmpty(std::getenv("FIREBIRD_LOCK"));
    const char* lockRoot = nonEmpty(std::getenv("PAINEL_LOCK_ROOT"));
    const fs::path state = userStateFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));

    EmbeddedEngine engine;
    if (!ownRoot) {
        const std::string fallback = "/tmp/painel-" + std::to_string(::geteuid());
        engine.root = prepareEngineRoot(systemFirebirdRoot().string(), state.string(), fallback);
        if (!engine.root.empty()) ::setenv("FIREBIRD", engine.root.c_str(), 1);
    }
    if (isRemoteDatabase(databaseName)) return engine;

    if (ownLockFolder) {
        engine.lockFolder = ownLockFolder;
    } else {
        engine.lockFolder = prepareLockFolder(lockRoot ? lockRoot : kDefaultLockRoot, databaseName);
        ::setenv("FIREBIRD_LOCK", engine.lockFolder.c_str(), 1);
    }
    checkLockFolderSpace(engine.lockFolder);
    return engine;
}

}  // namespace db
