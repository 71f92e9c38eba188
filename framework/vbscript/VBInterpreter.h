#pragma once

#include "VBNode.h"
#include "VBValue.h"

#include <chrono>
#include <map>
#include <string>

// Runs the VBScript subset over one set of variables. Names are case-blind;
// a name nobody assigned reads as Empty, as without Option Explicit. Every
// statement and expression node counts one step; array copies count one
// step per element. A run fails with a Limit error past its step count, its
// time or its memory (texts and arrays kept in variables).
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
    void Account(long long delta);
    void CheckText(const CVBValue& value) const;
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
