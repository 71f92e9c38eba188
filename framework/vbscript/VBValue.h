#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A VBScript variant: Empty, Null, Boolean (True is -1), Long (32-bit),
// Double, Date (days since 1899-12-30 with the time as the fraction, as
// VBScript keeps it), String (bytes) or a one-dimensional Array of variants.
// Arrays are values: copying a variant copies its elements, as VBScript's
// assignment does.
//
// Conversions that VBScript refuses throw CVBError with its message ("Type
// mismatch", "Overflow"); the interpreter adds the position.
class CVBValue {
public:
    enum Kind { Empty, Null, Boolean, Long, Double, Date, String, Array };

    CVBValue() = default;
    static CVBValue MakeBoolean(bool value);
    static CVBValue MakeLong(std::int32_t value);
    static CVBValue MakeDouble(double value);
    // A Long when `value` is a whole number in the Long range, else a Double.
    static CVBValue MakeNumber(double value);
    static CVBValue MakeDate(double value);
    static CVBValue MakeString(std::string value);
    static CVBValue MakeNull();
    static CVBValue MakeArray(std::vector<CVBValue> elements);

    Kind GetKind() const { return m_kind; }
    bool IsNumeric() const; // Boolean, Long, Double, Date or Empty
    bool IsNullOrEmpty() const { return m_kind == Null || m_kind == Empty; }

    // VBScript's CDbl, CLng, CBool, CStr, CDate.
    double ToDouble() const;
    std::int32_t ToLong() const;
    bool ToBoolean() const;
    std::string ToString() const;
    double ToDate() const;

    const std::string& GetString() const { return m_text; }
    // The text ToString gives, without copying a String's bytes: other
    // kinds are formatted into `scratch`, which the result may refer to.
    const std::string& TextOf(std::string& scratch) const;
    std::vector<CVBValue>& GetArray() { return m_elements; }
    const std::vector<CVBValue>& GetArray() const { return m_elements; }
    bool GetBoolean() const { return m_number != 0; }
    double GetNumber() const { return m_number; }

    // Bytes the value keeps alive, for the interpreter's memory limit.
    std::size_t Footprint() const;

    // Text helpers shared with the built-in functions and the lexer.
    // True with the number when `text` is a VBScript numeric string.
    static bool ParseNumber(const std::string& text, double& number);
    // True with the date when `text` is a date, time or both:
    // "YYYY-MM-DD", "M/D/YYYY", then optionally "h:mm[:ss] [AM|PM]".
    static bool ParseDate(const std::string& text, double& date);
    static std::string FormatDouble(double value);
    static std::string FormatDate(double date);
    // The date of the parts; `millisecond` 0 to 999 adds to the time.
    static double DateFromParts(int year, int month, int day, int hour, int minute, int second,
                                bool& valid, int millisecond = 0);
    // The parts of a date, rounded to the second; with `millisecond`, to the
    // millisecond, the finest step a date keeps over its whole range.
    static void PartsOfDate(double date, int& year, int& month, int& day, int& hour, int& minute,
                            int& second, int* millisecond = nullptr);
    // Banker's rounding to a Long, as CLng rounds; throws "Overflow".
    static std::int32_t RoundToLong(double value);

private:
    Kind m_kind{Empty};
    double m_number{0}; // Boolean (0 or -1), Long, Double, Date
    std::string m_text;
    std::vector<CVBValue> m_elements;
};
