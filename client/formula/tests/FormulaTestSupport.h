/*
 * Gives formula tests a fixed environment and one call that runs a formula and returns its outcome
 * as a string. Eval compiles the text, evaluates the program on the caller's note with the fixed
 * database and user name, keeps the match and modified flags in the fixture, and hands the value
 * to Render. Compile and evaluation failures become strings too, so a test compares an outcome
 * with a single literal.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "QzClock.h"
#include "QzFormulaEvaluator.h"
#include "QzFormulaMemoryNote.h"
#include "QzFormulaProgram.h"
#include "QzInternational.h"
#include "QzStatusException.h"

// A database as the engine sees it, with fixed answers.
class FixedFormulaDatabase : public IQzFormulaDatabase {
public:
    std::string GetTitle() const override { return "Alpha Place"; }
    std::string GetServer() const override { return "Local/Tessaly"; }
    std::string GetFilePath() const override { return "tessaly\\alpha\\main.qdb"; }
};

// Month-day-year with "/" and ":", UTC, and a fixed clock, restored after
// each test.
class FormulaSettingsTest : public testing::Test {
protected:
    // The clock value is in hundredths of a second: 1710498030 seconds are 19797 days (1710460800)
    // plus 37230 seconds, which is 10:20:30. The old settings are saved first, because TearDown
    // puts them back.
    void SetUp() override {
        m_saved = QzInternational::Current();
        QzInternational settings;
        settings.SetZone(QzTimeZone());
        QzInternational::SetCurrent(settings);
        // 2024-03-15 10:20:30 UTC.
        QzClock::SetFixed(1710498030LL * 100);
        QzSetThrowAllErrorsGlobal(0);
    }
    void TearDown() override {
        QzInternational::SetCurrent(m_saved);
        QzClock::UseSystemClock();
        QzSetThrowAllErrorsGlobal(0);
    }

    // Compiles and evaluates `text` on `note`; the value rendered as text
    // ("a";"b" for texts, 1;2 for numbers, @Text forms for times and ids), or
    // "error <status>" / "compile <status>".
    std::string Eval(const std::string& text, IQzFormulaNote& note, bool parentSelected = false) {
        QzFormulaError error;
        auto program = QzFormulaProgram::Compile(text, error);
        if (!program) {
            return "compile " + std::to_string(error.status);
        }
        QzFormulaEvaluator evaluator(program);
        QzFormulaContext context;
        context.database = &m_database;
        context.userName = "Ann Author";
        context.parentSelected = parentSelected;
        const QzStatus status = evaluator.Evaluate(note, context);
        // Both flags are read before the status is looked at, so they are set for a failed
        // evaluation as well. After a compile error they still hold what the previous Eval left.
        m_matches = evaluator.Matches();
        m_modified = evaluator.NoteModified();
        if (status != 0) {
            return "error " + std::to_string(status);
        }
        return Render(evaluator.GetValue());
    }

    // A value has one type for its whole list, so the switch picks the same form for each element;
    // an empty list gives an empty string.
    static std::string Render(const QzFormulaValue& value) {
        std::string out;
        for (std::size_t i = 0; i < value.Count(); ++i) {
            if (i > 0) {
                out += ";";
            }
            switch (value.GetType()) {
            case QzFormulaValue::Text:
                out += "\"" + value.Texts()[i] + "\"";
                break;
            case QzFormulaValue::Number: {
                char buffer[64];
                // %g keeps six significant digits: 2.50 renders as 2.5, but 1234567 as
                // 1.23457e+06.
                std::snprintf(buffer, sizeof buffer, "%g", value.Numbers()[i]);
                out += buffer;
                break;
            }
            case QzFormulaValue::Time:
                out += "[" + value.Times()[i].GetText() + "]";
                break;
            case QzFormulaValue::Unid:
                out += value.ElementText(i);
                break;
            }
        }
        return out;
    }

    FixedFormulaDatabase m_database;
    bool m_matches = false;
    bool m_modified = false;

private:
    QzInternational m_saved;
};
