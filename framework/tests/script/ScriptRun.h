#pragma once

#include "ScriptColumn.h"
#include "VXScript.h"

#include <string>
#include <vector>

// One whole run of the engine, as the script wrapper drives it.
struct ScriptOutcome {
    int rc{0};         // 0, or -1 at the step that failed
    int result{12345}; // the expression's value
    std::string error; // the engine's text after a failure
    std::string text;  // statements: variable X read back as text
};

inline ScriptOutcome RunScript(VXScriptType language, const std::string& script, int expression,
                               const std::vector<ScriptColumn*>& columns = {},
                               CVXScript* engine = nullptr) {
    CVXScript own;
    CVXScript& vx = engine ? *engine : own;
    ScriptOutcome outcome;
    auto failed = [&](int rc) {
        if (rc != 0) {
            outcome.rc = rc;
            outcome.error = vx.GetNativeErrorText().GetString();
            vx.DestroyScriptEngine();
            return true;
        }
        return false;
    };
    if (failed(vx.CreateScriptEngine(language)) || failed(vx.StartScriptSession())) {
        return outcome;
    }
    for (ScriptColumn* column : columns) {
        if (failed(vx.SetScriptVariable(&column->info, 1))) {
            return outcome;
        }
    }
    if (failed(vx.EvaluateScript(script.c_str(), expression, outcome.result))) {
        return outcome;
    }
    if (!expression) {
        auto x = ScriptColumn::Text("X", "", 1024);
        if (failed(vx.GetScriptVariable(&x->info))) {
            return outcome;
        }
        outcome.text = x->TextValue();
    }
    if (failed(vx.EndScriptSession()) || failed(vx.DestroyScriptEngine())) {
        return outcome;
    }
    return outcome;
}
