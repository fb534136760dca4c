// The real panel binary under X (bench/run starts Xvfb): time from start to
// the first frame on screen, and CPU use in the steady state, each against
// a minimal Qt program (bench/minimal_qt). The first frame is noted by
// first_paint_shim, preloaded into both.
//
//   panel_bench startup PANEL MINIMAL SHIM PAIRS
//   panel_bench steady PANEL MINIMAL SHIM SECONDS CONFIG LABEL [CONFIG LABEL]...
//
// The panel's settings file comes from PAINEL_CONFIG, or for the steady
// state from each CONFIG: one panel per CONFIG runs at the same time as the
// others and the minimal program, each measured on its own. The working
// folder is the current one. Every program is ended by its process id.

#include "bench/bench_stats.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

struct Child {
    pid_t pid = -1;
    fs::path paintFile;
    double started = 0;

    Child(const std::string& program, const std::string& shim, const fs::path& paint,
          const std::string& config = {})
        : paintFile(paint) {
        fs::remove(paintFile);
        started = monotonicSeconds();
        pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            ::setenv("LD_PRELOAD", shim.c_str(), 1);
            ::setenv("BENCH_FIRST_PAINT_FILE", paintFile.c_str(), 1);
            if (!config.empty()) ::setenv("PAINEL_CONFIG", config.c_str(), 1);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Child() { stop(); }

    // Seconds from start to the first frame; throws after timeout.
    double firstPaint(double timeout = 30) const {
        const double deadline = monotonicSeconds() + timeout;
        while (monotonicSeconds() < deadline) {
            std::ifstream in(paintFile);
            double at = 0;
            if (in >> at) return at - started;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                throw std::runtime_error("ended before its first frame");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        throw std::runtime_error("no frame within the timeout");
    }

    // User and system CPU seconds so far.
    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        // Fields after the command's closing parenthesis; utime and stime
        // are the 12th and 13th of them.
        std::size_t at = stat.rfind(')');
        if (at == std::string::npos) throw std::runtime_error("no /proc stat");
        std::istringstream rest(stat.substr(at + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 1; i <= 13 && rest >> field; ++i) {
            if (i == 12) utime = std::stod(field);
            if (i == 13) stime = std::stod(field);
        }
        return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // SIGTERM, then SIGKILL after five seconds; only this child.
    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("painel-bench-" + std::to_string(::getpid()) + "-" + name);
}

void startup(const std::string& panel, const std::string& minimal, const std::string& shim,
             int pairs) {
    bench::Pairs times;
    for (int i = 0; i < pairs; ++i) {
        double ours = 0, peer = 0;
        auto one = [&](const std::string& program, double& seconds) {
            Child child(program, shim, scratch("paint"));
            seconds = child.firstPaint() * 1000;
        };
        if (i % 2) {
            one(minimal, peer);
            one(panel, ours);
        } else {
            one(panel, ours);
            one(minimal, peer);
        }
        times.add(ours, peer);
    }
    bench::printRow("start-up to the first frame vs minimal Qt program", times, "ms",
                    "exec to the first image sent to X");
}

void steady(const std::string& panel, const std::string& minimal, const std::string& shim,
            int seconds, const std::vector<std::pair<std::string, std::string>>& panels) {
    std::vector<std::unique_ptr<Child>> ours;
    for (std::size_t i = 0; i < panels.size(); ++i)
        ours.push_back(std::make_unique<Child>(
            panel, shim, scratch("paint-panel" + std::to_string(i)), panels[i].first));
    Child peer(minimal, shim, scratch("paint-minimal"));
    for (auto& child : ours) child->firstPaint();
    peer.firstPaint();
    // Start-up and the first refresh are not the steady state.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double start = monotonicSeconds();
    std::vector<double> before;
    for (auto& child : ours) before.push_back(child->cpuSeconds());
    const double peerBefore = peer.cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsed = monotonicSeconds() - start;
    const double peerCpu = (peer.cpuSeconds() - peerBefore) / elapsed * 100;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (::waitpid(ours[i]->pid, nullptr, WNOHANG) == ours[i]->pid)
            throw std::runtime_error("a panel ended during the measurement");
        const double oursCpu = (ours[i]->cpuSeconds() - before[i]) / elapsed * 100;
        char o[32], p[32], r[32];
        std::snprintf(o, sizeof o, "%.2f %% of a core", oursCpu);
        std::snprintf(p, sizeof p, "%.2f %% of a core", peerCpu);
        std::snprintf(r, sizeof r, "%.1fx", peerCpu > 0 ? oursCpu / peerCpu : 0);
        bench::printPlainRow(
            "steady state, " + panels[i].second + " (" + std::to_string(seconds) + " s)", o, p, r,
            "run side by side on one Xvfb");
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> a(argv + 1, argv + argc);
        if (a.size() == 5 && a[0] == "startup") {
            startup(a[1], a[2], a[3], std::stoi(a[4]));
            return 0;
        }
        if (a.size() >= 7 && a.size() % 2 == 1 && a[0] == "steady") {
            std::vector<std::pair<std::string, std::string>> panels;
            for (std::size_t i = 5; i + 1 < a.size(); i += 2) panels.emplace_back(a[i], a[i + 1]);
            steady(a[1], a[2], a[3], std::stoi(a[4]), panels);
            return 0;
        }
        std::fprintf(stderr,
                     "usage: panel_bench startup PANEL MINIMAL SHIM PAIRS | "
                     "steady PANEL MINIMAL SHIM SECONDS CONFIG LABEL [CONFIG LABEL]...\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "panel_bench: %s\n", e.what());
        return 1;
    }
}
