#pragma once
// Pairs of measurements taken alternately (ours, peer) and the one line of
// the results table they make: figure, ours, peer, median ratio, spread.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pairs {
    std::vector<double> ours, peer;
    void add(double o, double p) {
        ours.push_back(o);
        peer.push_back(p);
    }
    std::vector<double> ratios() const {
        std::vector<double> r;
        for (std::size_t i = 0; i < ours.size(); ++i)
            r.push_back(peer[i] > 0 ? ours[i] / peer[i] : 0);
        return r;
    }
};

// One tab-separated row: figure, ours, peer, ratio, spread (lowest and
// highest ratio of the pairs), note. bench/run lays the rows out.
inline void printRow(const std::string& figure, const Pairs& pairs, const char* unit,
                     const std::string& note = {}) {
    auto r = pairs.ratios();
    std::sort(r.begin(), r.end());
    const char* format = median(pairs.ours) >= 100  ? "%.0f %s"
                         : median(pairs.ours) >= 10 ? "%.1f %s"
                                                    : "%.2f %s";
    char ours[64], peer[64], ratio[32], spread[64];
    std::snprintf(ours, sizeof ours, format, median(pairs.ours), unit);
    const char* peerFormat = median(pairs.peer) >= 100  ? "%.0f %s"
                             : median(pairs.peer) >= 10 ? "%.1f %s"
                                                        : "%.2f %s";
    std::snprintf(peer, sizeof peer, peerFormat, median(pairs.peer), unit);
    std::snprintf(ratio, sizeof ratio, "%.2fx", median(r));
    if (r.empty())
        spread[0] = '\0';
    else
        std::snprintf(spread, sizeof spread, "%.2f-%.2f (n=%zu)", r.front(), r.back(), r.size());
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), ours, peer, ratio, spread,
                note.c_str());
    std::fflush(stdout);
}

// A row whose figures are single values rather than timed pairs.
inline void printPlainRow(const std::string& figure, const std::string& ours,
                          const std::string& peer, const std::string& ratio,
                          const std::string& note = {}) {
    std::printf("ROW\t%s\t%s\t%s\t%s\t\t%s\n", figure.c_str(), ours.c_str(), peer.c_str(),
                ratio.c_str(), note.c_str());
    std::fflush(stdout);
}

}  // namespace bench
