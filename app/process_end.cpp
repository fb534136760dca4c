#include "app/process_end.hpp"

#include "db/client_library.hpp"

#include <QtGlobal>
#include <QByteArray>
#include <QString>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace app {
namespace {

// Long enough for a detach over a slow network; a stuck server must not
// keep a stopped panel alive for ever.
constexpr unsigned kLibraryShutdownMs = 2000;

const pthread_t loopThread = ::pthread_self();
std::function<void()>& emergencyClose() {
    static std::function<void()> close;
    return close;
}
std::atomic<bool> ending{false};

std::mutex lastMessageMutex;
std::string lastMessage;  // the toolkit's last warning, for a fatal end

// The last warning, unless another thread holds it: a fatal end must not
// wait for a lock.
std::string lastWarning() {
    std::unique_lock lock(lastMessageMutex, std::try_to_lock);
    return lock.owns_lock() ? lastMessage : std::string();
}

std::string firstLine(const QString& text) {
    const QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    return line.toStdString();
}

void onMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::string why = lastWarning();
        // The fatal message itself is generic ("no Qt platform plugin could
        // be initialized"); the warning before it says what went wrong.
        if (why.empty()) why = firstLine(text);
        endAbnormally(why.c_str());
    }
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        std::lock_guard lock(lastMessageMutex);
        lastMessage = firstLine(text);
    }
}

void onExit() {
    if (ending.load()) return;
    const std::string why = lastWarning();
    endAbnormally(why.empty() ? "the toolkit ended the program" : why.c_str());
}

}  // namespace

void installMessageHandler() { qInstallMessageHandler(onMessage); }

void setEmergencyClose(std::function<void()> close) { emergencyClose() = std::move(close); }

void guardUnexpectedExit() {
    // Handlers run last-registered first, and the first of ours to run ends
    // the process: registering again puts ours before whatever a library
    // registered since.
    std::atexit(onExit);
}

void endProcess(int code) {
    ending = true;
    db::ClientLibrary::shutdownAll(kLibraryShutdownMs);
    std::fflush(nullptr);
    ::_exit(code);
}

void endAbnormally(const char* why) {
    if (ending.exchange(true)) ::_exit(1);
    // On another thread the loop may be inside a database call: closing
    // from here would race it, and the kernel releases the files' locks.
    if (::pthread_equal(::pthread_self(), loopThread)) {
        try {
            if (auto& close = emergencyClose()) close();
        } catch (...) {}
        db::ClientLibrary::shutdownAll(kLibraryShutdownMs);
    }
    std::fprintf(stderr, "painel: %s\n", why && *why ? why : "ended abnormally");
    std::fflush(nullptr);
    ::_exit(1);
}

}  // namespace app
