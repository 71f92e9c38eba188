#pragma once

#include "VBNode.h"
#include "VBRoom.h"
#include "VBValue.h"

#include <chrono>
#include <map>
#include <string>

// Runs the VBScript subset over one set of variables. Names are case-blind;
// reading a name that is no variable, constant or function is an error that
// names it, as under Option Explicit (Dim makes a variable that reads as
// Empty). Every
// statement and expression node counts one step; array copies count one
// step per element. A run fails with a Limit error past its step count, its
// time or its memory. Memory counts every live value: variables, and the
// temporaries an expression holds while it evaluates more (operands, the
// arguments of a call, the array a For Each walks). A value is checked
// against what is left before it is made, and a function's argument count
// before its arguments are evaluated.
//
// Errors are thrown as CVBError with the line and column of the node.
class CVBInterpreter {
public:
    CVBInterpreter(long stepLimit, long timeLimitMs, long memoryLimit);

    void Run(const std::string& text);
    CVBValue Evaluate(const std::string& text);

    // `name` as the host gives it; compared case-blind.
    void SetVariable(const std::string& name, CVBValue value);
    // Null when no such variable exists.
    const CVBValue* FindVariable(const std::string& name) const;
    void Clear();

private:
    // Values held while more is evaluated: their bytes count as live until
    // the holder goes.
    class CHeld {
    public:
        explicit CHeld(CVBInterpreter& owner)
            : m_owner(owner) {}
        ~CHeld() { m_owner.m_liveBytes -= m_bytes; }
        CHeld(const CHeld&) = delete;
        CHeld& operator=(const CHeld&) = delete;
        // Counts `value`; throws when it does not fit (nothing is counted then).
        void Add(const CVBValue& value);

    private:
        CVBInterpreter& m_owner;
        long long m_bytes{0};
    };

    void Start();
    void Step(long count = 1);
    void Execute(const tagVBNode& node);
    void ExecuteStatement(const tagVBNode& node);
    void ExecuteFor(const tagVBNode& node);
    void ExecuteForEach(const tagVBNode& node);
    void ExecuteDim(const tagVBNode& node);
    void ExecuteReDim(const tagVBNode& node);
    void ExecuteAssign(const tagVBNode& node);
    CVBValue Eval(const tagVBNode& node);
    CVBValue EvalNode(const tagVBNode& node);
    CVBValue EvalCall(const tagVBNode& node);
    CVBValue EvalBinary(const std::string& op, const CVBValue& left, const CVBValue& right);
    bool Condition(const CVBValue& value);
    void Store(const std::string& key, CVBValue value);
    // What a new value may take now.
    tagVBRoom Room() const;
    // Throws when `bytes` more would pass the memory limit.
    void Require(long long bytes) const;
    // Counts `delta` bytes more (or fewer); a growth past the limit throws
    // and is not counted.
    void Account(long long delta);
    void CheckElements(long count, const tagVBNode& at) const;

    std::map<std::string, CVBValue> m_variables;
    long m_stepLimit;
    long m_timeLimitMs;
    long m_memoryLimit;
    std::size_t m_maxText;
    long m_steps{0};
    long long m_liveBytes{0};
    std::chrono::steady_clock::time_point m_deadline;
};
