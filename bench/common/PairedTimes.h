#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Seconds since `start`.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of `values`, 0 when there are none.
inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// What the benchmarks print their verdicts from: the best seconds of each
// kind of run per size, and the ratios of two runs made one right after the
// other, so that the load of a shared machine weighs on both sides of a ratio
// alike. A verdict is the median of its paired ratios.
class PairedTimes {
public:
    void Record(const std::string& kind, std::size_t size, double seconds) {
        auto [it, added] = m_best.emplace(Key(kind, size), seconds);
        if (!added) {
            it->second = std::min(it->second, seconds);
        }
    }

    void Pair(const std::string& kind, std::size_t size, double ratio) {
        m_paired[Key(kind, size)].push_back(ratio);
    }

    // 0 when nothing of that kind ran.
    double Best(const std::string& kind, std::size_t size) const {
        const auto it = m_best.find(Key(kind, size));
        return it == m_best.end() ? 0 : it->second;
    }

    double PairedMedian(const std::string& kind, std::size_t size) const {
        const auto it = m_paired.find(Key(kind, size));
        return it == m_paired.end() ? 0 : Median(it->second);
    }

private:
    using Key = std::pair<std::string, std::size_t>;

    std::map<Key, double> m_best;
    std::map<Key, std::vector<double>> m_paired;
};
