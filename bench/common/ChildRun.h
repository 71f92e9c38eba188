#pragma once

#include <cstddef>
#include <functional>

// What one piece of work cost in a child process of its own, where nothing
// an earlier run freed can hide its memory: its seconds, its result, and how
// far the child's resident memory rose above what it held when the work
// began (the peak, reset just before).
struct ChildRun {
    double seconds = 0;
    long result = 0;
    std::size_t peakGrowth = 0;

    // Forks; the child runs `prepare`, then `work`, and reports. A child that
    // fails ends the process with a message.
    static ChildRun Measure(const std::function<void()>& prepare,
                            const std::function<long()>& work);
};
