#pragma once

#include <cstddef>
#include <cstdint>

// Bounds that keep any formula text, however hostile, from crashing, hanging or
// taking unbounded memory. Exceeding one is a compile error (source, nesting)
// or a run-time error value (everything else).
struct QzFormulaLimits {
    // The compiled form's size is stored in 16 bits.
    static constexpr std::size_t kMaxSourceLength = 65535;
    static constexpr int kMaxNesting = 200;
    static constexpr std::size_t kMaxListElements = 65535;
    static constexpr std::size_t kMaxTextLength = 1u << 20;
    // Total bytes of texts held by one value list.
    static constexpr std::size_t kMaxValueBytes = 16u << 20;
    // Bytes of text values made by one evaluation (each result counted once).
    static constexpr std::uint64_t kMaxEvaluationBytes = 256u << 20;
    // Operations (one per node and one per list element touched) per evaluation.
    static constexpr std::uint64_t kMaxSteps = 20'000'000;
};
