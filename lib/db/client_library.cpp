#include "db/client_library.hpp"

#include "db/errors.hpp"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace db {

namespace {

// dlsym has no error numbers of its own; this is the code Windows gives for
// a missing procedure, which is what the message's form was made for.
constexpr int kMissingEntryPoint = 127;

std::mutex& loadMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::unique_ptr<ClientLibrary>>& loadedLibraries() {
    static std::map<std::string, std::unique_ptr<ClientLibrary>> loaded;
    return loaded;
}

// The process ends the library itself, once, after its own close: a
// shutdown the library starts on a signal would race with the loop that
// still uses it.
int refuseSignalShutdown(const int reason, const int, void*) {
    return reason == fb_shutrsn_signal ? 1 : 0;  // non-zero cancels
}

}  // namespace

ClientLibrary& ClientLibrary::load(const std::string& fileName) {
    std::lock_guard lock(loadMutex());
    auto& loaded = loadedLibraries();
    if (auto it = loaded.find(fileName); it != loaded.end()) return *it->second;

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
            throw base::EOSError(
                kMissingEntryPoint,
                base::format("System Error.  Code: %d.\r\n%s", kMissingEntryPoint, text.c_str()));
        }
        return sym;
    };
#define PAINEL_FB_RESOLVE(name) lib->name = reinterpret_cast<decltype(&::name)>(resolve(#name));
    PAINEL_FB_ENTRY_POINTS(PAINEL_FB_RESOLVE)
#undef PAINEL_FB_RESOLVE

    // Present in every client since Firebird 2.5, but not required: a
    // library without them simply has no shutdown of its own to control.
    lib->fb_shutdown = reinterpret_cast<decltype(&::fb_shutdown)>(::dlsym(handle, "fb_shutdown"));
    lib->fb_shutdown_callback = reinterpret_cast<decltype(&::fb_shutdown_callback)>(
        ::dlsym(handle, "fb_shutdown_callback"));
    lib->fb_cancel_operation =
        reinterpret_cast<decltype(&::fb_cancel_operation)>(::dlsym(handle, "fb_cancel_operation"));
    if (lib->fb_shutdown_callback) {
        ISC_STATUS_ARRAY status{};
        lib->fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr);
    }

    return *loaded.emplace(fileName, std::move(lib)).first->second;
}

void ClientLibrary::shutdownAll(unsigned timeoutMs) noexcept {
    std::lock_guard lock(loadMutex());
    for (auto& [name, lib] : loadedLibraries()) {
        if (lib->fb_shutdown && !lib->shutDown_)
            lib->fb_shutdown(timeoutMs, fb_shutrsn_app_stopped);
        lib->shutDown_ = true;
    }
}

}  // namespace db
