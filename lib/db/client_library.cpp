#include "db/client_library.hpp"

#include "db/errors.hpp"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace db {

namespace {

// dlsym has no error numbers of its own; this is the code Windows gives for
// a missing procedure, which is what the message's form was made for.
constexpr int kMissingEntryPoint = 127;

// Where distributions put the Firebird 3 files the embedded engine needs.
fs::path systemFirebirdRoot() {
    std::error_code ec;
    const fs::path candidates[] = {
        "/usr/lib/x86_64-linux-gnu/firebird/3.0",
        "/usr/lib/aarch64-linux-gnu/firebird/3.0",
        "/usr/lib/firebird/3.0",
        "/usr/lib64/firebird",
        "/opt/firebird",
    };
    for (const auto& c : candidates)
        if (fs::exists(c / "plugins", ec) && fs::exists(c / "firebird.msg", ec)) return c;
    // Other multiarch triplets.
    for (const auto& entry : fs::directory_iterator("/usr/lib", ec)) {
        fs::path c = entry.path() / "firebird" / "3.0";
        if (fs::exists(c / "plugins", ec) && fs::exists(c / "firebird.msg", ec)) return c;
    }
    return {};
}

// Every process of one user must agree on the lock folder, whatever its
// environment (a login shell, a service, cron): processes with different lock
// folders would not see each other's locks. So the folder is derived from the
// account alone.
fs::path userStateFolder() {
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
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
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

}  // namespace

std::string prepareEmbeddedEnvironment() {
    if (const char* own = std::getenv("FIREBIRD"); own && *own) return {};
    fs::path system = systemFirebirdRoot();
    fs::path state = userStateFolder();
    if (system.empty() || state.empty()) return {};

    fs::path root = state / "firebird";
    fs::path lock = state / "firebird-lock";
    if (!makePrivateFolder(state) || !makePrivateFolder(root) || !makePrivateFolder(lock)) {
        // A read-only home: fall back to a folder of this account in /tmp,
        // refused if someone else made it first.
        state = fs::path("/tmp") / ("painel-" + std::to_string(getuid()));
        root = state / "firebird";
        lock = state / "firebird-lock";
        if (!makePrivateFolder(state) || !makePrivateFolder(root) || !makePrivateFolder(lock))
            return {};
    }

    // The default Super engine keeps a database file to one process; the
    // panel and the counter's tools must be able to open it side by side.
    placeFile(root / "firebird.conf",
              "# Written by painel: lets several processes share a database file\n"
              "# opened without a server.\n"
              "ServerMode = SuperClassic\n");
    for (const char* entry : {"plugins", "intl", "firebird.msg", "plugins.conf",
                              "databases.conf", "lib", "UDF"}) {
        fs::path target = system / entry;
        std::error_code ec;
        // Prefer the real file over the package's own link into /etc.
        fs::path resolved = fs::canonical(target, ec);
        placeLink(ec ? target : resolved, root / entry);
    }

    ::setenv("FIREBIRD", root.c_str(), 1);
    ::setenv("FIREBIRD_LOCK", lock.c_str(), 0);
    return root.string();
}

ClientLibrary& ClientLibrary::load(const std::string& fileName) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<ClientLibrary>> loaded;
    static bool environmentReady = false;

    std::lock_guard lock(mutex);
    if (auto it = loaded.find(fileName); it != loaded.end()) return *it->second;

    if (!environmentReady) {
        prepareEmbeddedEnvironment();
        environmentReady = true;
    }

    // The library is never unloaded: handles into it live until exit.
    void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw EIBClientError(base::format(
            "InterBase library %s not found in the path. Please install InterBase to use this "
            "functionality",
            fileName.c_str()));

    std::unique_ptr<ClientLibrary> lib(new ClientLibrary(fileName));
    auto resolve = [handle](const char* name) {
        ::dlerror();
        void* sym = ::dlsym(handle, name);
        if (!sym) {
            const char* why = ::dlerror();
            std::string text = why ? why : name;
            ::dlclose(handle);
            throw base::EOSError(kMissingEntryPoint,
                                 base::format("System Error.  Code: %d.\r\n%s",
                                              kMissingEntryPoint, text.c_str()));
        }
        return sym;
    };
#define PAINEL_FB_RESOLVE(name) \
    lib->name = reinterpret_cast<decltype(&::name)>(resolve(#name));
    PAINEL_FB_ENTRY_POINTS(PAINEL_FB_RESOLVE)
#undef PAINEL_FB_RESOLVE

    return *loaded.emplace(fileName, std::move(lib)).first->second;
}

}  // namespace db
