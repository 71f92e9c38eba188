#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <utility>

// Runs the benchmarks the command line selects; false when it holds
// arguments no benchmark knows (the caller then ends with 1).
inline bool RunBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return false;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

// The objects OncePerRun made, by key.
template <typename Object, typename Key>
std::map<Key, std::unique_ptr<Object>>& ObjectsOf() {
    static std::map<Key, std::unique_ptr<Object>> objects;
    return objects;
}

// The one `Object` of `key` for the whole run, made from `args` on first use,
// so that a place is built and opened once for all the benchmarks that read
// it.
template <typename Object, typename Key, typename... Args>
Object& OncePerRun(const Key& key, Args&&... args) {
    auto& object = ObjectsOf<Object, Key>()[key];
    if (!object) {
        object = std::make_unique<Object>(std::forward<Args>(args)...);
    }
    return *object;
}
