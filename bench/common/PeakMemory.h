#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// One run of a piece of work, timed, with the peak of the resident memory it
// added: it runs in a child process whose high-water mark is reset first, so
// that what one run allocates and frees cannot hide in the next one's figures.
struct MeasuredRun {
    bool ran = false; // false when the child could not be made or died
    double milliseconds = 0;
    double peakMegabytes = 0;
    std::string note; // what the work said of its result
};

// The value of one "Vm...:" line of /proc/self/status, in kilobytes.
inline long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::string(field).size());
        }
    }
    return 0;
}

inline MeasuredRun MeasureInChild(const std::function<std::string()>& work) {
    MeasuredRun run;
    malloc_trim(0); // the parent's freed memory must not serve the child
    int channel[2];
    if (pipe(channel) != 0) {
        return run;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return run;
    }
    if (child == 0) {
        close(channel[0]);
        {
            std::ofstream("/proc/self/clear_refs") << "5"; // the high-water mark starts here
        }
        const long base = StatusKilobytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const std::string note = work();
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        const long peak = StatusKilobytes("VmHWM:");
        const std::string line = std::to_string(milliseconds) + " " +
                                 std::to_string(static_cast<double>(peak - base) / 1024) + " " +
                                 note;
        const ssize_t written = write(channel[1], line.data(), line.size());
        _exit(written == static_cast<ssize_t>(line.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string answer;
    char buffer[512];
    ssize_t count = 0;
    while ((count = read(channel[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<size_t>(count));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return run;
    }
    std::istringstream fields(answer);
    fields >> run.milliseconds >> run.peakMegabytes;
    std::getline(fields >> std::ws, run.note);
    run.ran = true;
    return run;
}
