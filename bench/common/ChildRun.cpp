/*
 * Forks a child to run the work and passes its seconds, result and memory growth back through a
 * pipe as the raw bytes of one ChildRun. Parent and child are the same program image, so the
 * struct needs no encoding. The parent accepts the figures only when the whole struct arrived and
 * the child exited with 0.
 */
#include "ChildRun.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "CachedPlace.h"
#include "PairedTimes.h"

namespace {

// A "/proc/self/status" line's kilobytes as bytes, 0 when missing.
std::size_t StatusBytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    std::size_t kilobytes = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // The colon test keeps a field from matching a longer name that merely begins with it.
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kilobytes = std::strtoull(line + length + 1, nullptr, 10);
        }
    }
    std::fclose(status);
    return kilobytes * 1024;
}

void ResetPeak() {
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    // The text is buffered, so a refused write may show up only when fclose flushes it; hence its
    // result counts too.
    if (clear == nullptr || std::fputs("5", clear) < 0 || std::fclose(clear) != 0) {
        BenchDie("the peak of resident memory cannot be reset (/proc/self/clear_refs)");
    }
}

} // namespace

ChildRun ChildRun::Measure(const std::function<void()>& prepare,
                           const std::function<long()>& work) {
    int channel[2];
    if (pipe(channel) != 0) {
        BenchDie("no pipe");
    }
    // Text still buffered here would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        BenchDie("no child process");
    }
    if (child == 0) {
        close(channel[0]);
        prepare();
        // Memory the parent freed must not serve the work unseen.
        malloc_trim(0);
        ResetPeak();
        const std::size_t before = StatusBytes("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        ChildRun run;
        run.result = work();
        run.seconds = SecondsSince(start);
        const std::size_t peak = StatusBytes("VmHWM");
        run.peakGrowth = peak > before ? peak - before : 0;
        const bool sent = write(channel[1], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
        // _exit skips the exit handlers and static destructors the child inherited from the
        // parent.
        _exit(sent ? 0 : 1);
    }
    // With its own write end still open, the parent's read would wait forever on a child that died
    // without reporting.
    close(channel[1]);
    ChildRun run;
    const bool received = read(channel[0], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        BenchDie("the measuring child failed");
    }
    return run;
}
