/*
 * Keeps in signalFd the descriptor from which the blocked stop signals (SIGTERM, SIGINT, SIGHUP)
 * are read, shared by every function here. blockTerminationSignals must run first; until then the
 * others return at once or report false. The event loop hears of a stop through a socket notifier,
 * while a detached thread waits on the same descriptor to cut database network waits.
 */
#include "app/termination_signals.hpp"

#include "db/network_wait.hpp"

#include <QSocketNotifier>

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>

namespace app {
namespace {

// -1 until blockTerminationSignals has opened the descriptor.
int signalFd = -1;

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
    return set;
}

// Takes every pending stop signal off the descriptor.
bool drain() {
    if (signalFd < 0) return false;
    bool any = false;
    signalfd_siginfo info;
    while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
    return any;
}

}  // namespace

void blockTerminationSignals() {
    // A second call does nothing, so the mask is set and the descriptor opened only once.
    if (signalFd >= 0) return;
    const sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signalFd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

bool terminationRequested() { return drain(); }

void abandonNetworkWaitsOnStop() {
    if (signalFd < 0) return;
    // Only looks: the loop reads the signal, whenever it gets to it.
    std::thread([fd = signalFd] {
        pollfd watched{fd, POLLIN, 0};
        // A poll interrupted by a signal is retried until the descriptor is really readable.
        while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {}
        db::abandonNetworkWaits();
    }).detach();
}

void watchTerminationSignals(QObject* parent, std::function<void()> onStop) {
    if (signalFd < 0) return;
    auto* notifier = new QSocketNotifier(signalFd, QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [onStop = std::move(onStop)] {
        if (terminationRequested()) onStop();
    });
}

}  // namespace app
