/*
 * Holds the interpreter's built-in functions and constants, looked up by upper-case name. A call
 * goes through Call, which checks the name and the argument count against the table and then runs
 * the entry's body; the bodies rely on that count when they index their arguments. CheckArguments
 * can also be called alone, before the arguments are evaluated. Text whose length depends on the
 * script is checked against tagVBRoom before the result is built. Errors leave as CVBError with no
 * line or column set.
 */
#include "VBFunctions.h"

#include "CharacterSet.h"
#include "VBError.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>

namespace {

using Arguments = std::vector<CVBValue>;

// Marked as not returning because callers go straight on with the value they have just tested, and
// the default branch in FormatDateTime has no text to return.
[[noreturn]] void Invalid() {
    throw CVBError(CVBError::Runtime, "Invalid procedure call or argument");
}

// A piece of `text`, checked against the room before it is made.
CVBValue Piece(const std::string& text, std::size_t from, std::size_t count,
               const tagVBRoom& room) {
    // Also covers an empty text and keeps the subtraction below from wrapping round. Mid("ab", 9)
    // arrives with from = 8 and gives an empty text.
    if (from >= text.size()) {
        return CVBValue::MakeString("");
    }
    // count may be npos, which Mid passes when no length is given: Mid("hello", 4) has from 3 and
    // takes min(npos, 2) = 2 characters.
    const std::size_t length = std::min(count, text.size() - from);
    room.CheckText(length);
    return CVBValue::MakeString(text.substr(from, length));
}

// Changes the copy byte by byte, so the length stays the one that CasedValue checked. The cast to
// unsigned char keeps codes above 127 from turning negative where char is signed.
std::string Cased(std::string text, bool upper) {
    for (char& ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        ch = static_cast<char>(upper ? Cp1252ToUpper(c) : Cp1252ToLower(c));
    }
    return text;
}

// Refuses a negative count before the cast, which would turn -1 into a huge size. ToLong rounds
// halves to even, so a count of 2.5 is taken as 2.
std::size_t Count(const CVBValue& value) {
    std::int32_t count = value.ToLong();
    if (count < 0) {
        Invalid();
    }
    return static_cast<std::size_t>(count);
}

// Removes blanks only; tabs and line breaks stay. Trim of "  a b  " stops with first at 2 and last
// at 5, which leaves 3 characters. With both sides on, a text of blanks brings first up to last,
// so the second loop does nothing and the piece is empty.
CVBValue Trimmed(const CVBValue& value, bool left, bool right, const tagVBRoom& room) {
    if (value.GetKind() == CVBValue::Null) {
        return value;
    }
    std::string scratch;
    const std::string& text = value.TextOf(scratch);
    std::size_t first = 0;
    std::size_t last = text.size();
    while (left && first < last && text[first] == ' ') {
        ++first;
    }
    while (right && last > first && text[last - 1] == ' ') {
        --last;
    }
    return Piece(text, first, last - first, room);
}

CVBValue CasedValue(const CVBValue& value, bool upper, const tagVBRoom& room) {
    if (value.GetKind() == CVBValue::Null) {
        return value;
    }
    std::string scratch;
    const std::string& text = value.TextOf(scratch);
    room.CheckText(text.size());
    return CVBValue::MakeString(Cased(text, upper));
}

// Local time, not UTC. tm_year counts from 1900 and tm_mon from 0, hence the additions, and a leap
// second of 60 is held at 59. Without the time the result is midnight of the same day.
double Today(bool withTime) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    bool valid = false;
    return CVBValue::DateFromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   withTime ? local.tm_hour : 0, withTime ? local.tm_min : 0,
                                   withTime ? std::min(local.tm_sec, 59) : 0, valid);
}

// part follows the order in which PartsOfDate fills the array: 0 year, 1 month, 2 day, 3 hour, 4
// minute, 5 second. The table rows from YEAR to SECOND pass these numbers, so both must change
// together.
CVBValue DatePart(const CVBValue& value, int part) {
    if (value.GetKind() == CVBValue::Null) {
        return value;
    }
    int parts[6] = {};
    CVBValue::PartsOfDate(value.ToDate(), parts[0], parts[1], parts[2], parts[3], parts[4],
                          parts[5]);
    return CVBValue::MakeLong(parts[part]);
}

// The forms of FormatDateTime (vbGeneralDate ... vbShortTime): the general
// and short forms are the ones CStr gives, the long date is English.
CVBValue FormatDateTime(const CVBValue& value, std::int32_t form) {
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    // Converted before the form is looked at, so text that is no date fails first, whatever the
    // form.
    const double date = value.ToDate();
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    CVBValue::PartsOfDate(date, y, m, d, h, mi, s);
    char text[64];
    switch (form) {
    case 0:
        return CVBValue::MakeString(CVBValue::FormatDate(date));
    case 1: {
        // Day 0, 1899-12-30, was a Saturday.
        const long day = static_cast<long>(std::trunc(date));
        // day % 7 runs from -6 to 6, so 13, which is Saturday's index 6 plus 7, is added to make
        // it positive before the second remainder. Day 0 gives 13 % 7 = 6, Saturday; day -1 gives
        // 12 % 7 = 5, Friday; day 45306, 2024-01-15, gives 15 % 7 = 1, Monday.
        std::snprintf(text, sizeof text, "%s, %s %d, %04d", kDays[((day % 7) + 13) % 7],
                      kMonths[m - 1], d, y);
        break;
    }
    case 2:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
        break;
    case 3:
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, mi, s);
        break;
    case 4:
        std::snprintf(text, sizeof text, "%02d:%02d", h, mi);
        break;
    default:
        Invalid();
    }
    return CVBValue::MakeString(text);
}

// Shared check of UBound and LBound. Arrays have one dimension, so a second argument other than 1
// is out of range. The returned reference is the caller's own value and not a copy.
const CVBValue& ArrayOf(const CVBValue& value, const Arguments& a) {
    if (value.GetKind() != CVBValue::Array) {
        throw CVBError(CVBError::Runtime, "Type mismatch");
    }
    if (a.size() == 2 && a[1].ToLong() != 1) {
        throw CVBError(CVBError::Runtime, "Subscript out of range");
    }
    return value;
}

// least and most are both allowed counts, so {2, 3} takes two or three arguments. A body may use
// a[0] to a[least - 1] freely and has to ask a.size() for the rest.
struct Function {
    std::size_t least;
    std::size_t most;
    std::function<CVBValue(const Arguments&, const tagVBRoom&)> body;
};

// Built once, on the first use, and not changed after. The keys are matched exactly, so callers
// must pass the name in upper case. IsFunction, CheckArguments and Call all read this table, so a
// new entry reaches them together.
const std::map<std::string, Function>& Table() {
    static const std::map<std::string, Function> table = {
        {"UCASE",
         {1, 1,
          [](const Arguments& a, const tagVBRoom& room) { return CasedValue(a[0], true, room); }}},
        {"LCASE",
         {1, 1,
          [](const Arguments& a, const tagVBRoom& room) { return CasedValue(a[0], false, room); }}},
        {"LEFT",
         {2, 2,
          [](const Arguments& a, const tagVBRoom& room) {
              // The count is checked before the text, so Left(Null, -1) is an error and not Null.
              std::size_t count = Count(a[1]);
              if (a[0].GetKind() == CVBValue::Null) {
                  return a[0];
              }
              std::string scratch;
              return Piece(a[0].TextOf(scratch), 0, count, room);
          }}},
        {"RIGHT",
         {2, 2,
          [](const Arguments& a, const tagVBRoom& room) {
              std::size_t count = Count(a[1]);
              if (a[0].GetKind() == CVBValue::Null) {
                  return a[0];
              }
              std::string scratch;
              const std::string& text = a[0].TextOf(scratch);
              // The test keeps the unsigned subtraction from wrapping. Right("hello", 3) starts at
              // 5 - 3 = 2 and gives llo; Right("ab", 9) starts at 0.
              return Piece(text, count >= text.size() ? 0 : text.size() - count, count, room);
          }}},
        {"MID",
         {2, 3,
          [](const Arguments& a, const tagVBRoom& room) {
              std::int32_t start = a[1].ToLong();
              if (start < 1) {
                  Invalid();
              }
              std::size_t count = a.size() == 3 ? Count(a[2]) : std::string::npos;
              if (a[0].GetKind() == CVBValue::Null) {
                  return a[0];
              }
              std::string scratch;
              return Piece(a[0].TextOf(scratch), static_cast<std::size_t>(start) - 1, count, room);
          }}},
        {"LEN",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) {
              if (a[0].GetKind() == CVBValue::Null) {
                  return a[0];
              }
              std::string scratch;
              return CVBValue::MakeLong(static_cast<std::int32_t>(a[0].TextOf(scratch).size()));
          }}},
        {"INSTR",
         {2, 3,
          [](const Arguments& a, const tagVBRoom&) {
              // The optional start comes first in the list, so with three arguments the two texts
              // move up by one place; at is the index of the text searched.
              std::size_t first = 0;
              std::size_t at = 0;
              if (a.size() == 3) {
                  std::int32_t start = a[0].ToLong();
                  if (start < 1) {
                      Invalid();
                  }
                  first = static_cast<std::size_t>(start) - 1;
                  at = 1;
              }
              if (a[at].GetKind() == CVBValue::Null || a[at + 1].GetKind() == CVBValue::Null) {
                  return CVBValue::MakeNull();
              }
              std::string scratch;
              std::string soughtScratch;
              const std::string& text = a[at].TextOf(scratch);
              const std::string& sought = a[at + 1].TextOf(soughtScratch);
              if (first > text.size()) {
                  return CVBValue::MakeLong(0);
              }
              // The search begins at first, but the position is counted from the start of the
              // text: InStr(4, "hello", "l") looks from index 3, finds 3 and gives 4.
              std::size_t found = text.find(sought, first);
              return CVBValue::MakeLong(
                  found == std::string::npos ? 0 : static_cast<std::int32_t>(found + 1));
          }}},
        {"TRIM",
         {1, 1,
          [](const Arguments& a, const tagVBRoom& room) {
              return Trimmed(a[0], true, true, room);
          }}},
        {"LTRIM",
         {1, 1,
          [](const Arguments& a, const tagVBRoom& room) {
              return Trimmed(a[0], true, false, room);
          }}},
        {"RTRIM",
         {1, 1,
          [](const Arguments& a, const tagVBRoom& room) {
              return Trimmed(a[0], false, true, room);
          }}},
        {"REPLACE",
         {3, 3,
          [](const Arguments& a, const tagVBRoom& room) {
              if (a[0].GetKind() == CVBValue::Null) {
                  return a[0];
              }
              std::string scratch[3];
              const std::string& text = a[0].TextOf(scratch[0]);
              const std::string& sought = a[1].TextOf(scratch[1]);
              const std::string& with = a[2].TextOf(scratch[2]);
              // An empty sought would be found at the same place again and again, and the loop
              // below would not move on.
              if (sought.empty()) {
                  room.CheckText(text.size());
                  return CVBValue::MakeString(text);
              }
              std::string out;
              std::size_t from = 0;
              for (;;) {
                  std::size_t found = text.find(sought, from);
                  const std::size_t end = found == std::string::npos ? text.size() : found;
                  const std::size_t added =
                      end - from + (found == std::string::npos ? 0 : with.size());
                  // Checked before either append, so out does not grow past the room first. In
                  // Replace("a-b-c", "-", "+") the first pass adds a and +, 2 characters.
                  room.CheckText(out.size() + added);
                  out.append(text, from, end - from);
                  if (found == std::string::npos) {
                      return CVBValue::MakeString(std::move(out));
                  }
                  out += with;
                  // Goes on behind the match, so the inserted text is not searched: replacing a by
                  // aa in aa gives aaaa.
                  from = found + sought.size();
              }
          }}},
        {"CSTR",
         {1, 1,
          [](const Arguments& a, const tagVBRoom& room) {
              // There is no test for Null as in UCase, so CStr(Null) fails with Invalid use of
              // Null.
              std::string scratch;
              const std::string& text = a[0].TextOf(scratch);
              room.CheckText(text.size());
              return CVBValue::MakeString(text);
          }}},
        {"CHR",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) {
              // A Windows-1252 code, the native character set.
              const std::int32_t code = a[0].ToLong();
              if (code < 0 || code > 255) {
                  Invalid();
              }
              return CVBValue::MakeString(std::string(1, static_cast<char>(code)));
          }}},
        {"ASC",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) {
              std::string scratch;
              const std::string& text = a[0].TextOf(scratch);
              if (text.empty()) {
                  Invalid();
              }
              // Without the cast a code above 127 could come out negative; Asc(Chr(255)) must be
              // 255.
              return CVBValue::MakeLong(static_cast<unsigned char>(text[0]));
          }}},
        {"FORMATDATETIME",
         {1, 2,
          [](const Arguments& a, const tagVBRoom&) {
              return FormatDateTime(a[0], a.size() == 2 ? a[1].ToLong() : 0);
          }}},
        {"CINT",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) {
              // The result is still a Long; CInt differs from CLng only in its range, so
              // CInt(40000) overflows.
              std::int32_t value = a[0].ToLong();
              if (value < -32768 || value > 32767) {
                  throw CVBError(CVBError::Runtime, "Overflow");
              }
              return CVBValue::MakeLong(value);
          }}},
        {"CLNG",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) { return CVBValue::MakeLong(a[0].ToLong()); }}},
        {"CDBL",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) {
              return CVBValue::MakeDouble(a[0].ToDouble());
          }}},
        {"CBOOL",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) {
              return CVBValue::MakeBoolean(a[0].ToBoolean());
          }}},
        {"CDATE",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) { return CVBValue::MakeDate(a[0].ToDate()); }}},
        {"ISNULL",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) {
              return CVBValue::MakeBoolean(a[0].GetKind() == CVBValue::Null);
          }}},
        {"ISEMPTY",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) {
              return CVBValue::MakeBoolean(a[0].GetKind() == CVBValue::Empty);
          }}},
        {"ISNUMERIC",
         {1, 1,
          [](const Arguments& a, const tagVBRoom&) {
              double number = 0;
              switch (a[0].GetKind()) {
              case CVBValue::Empty:
              case CVBValue::Boolean:
              case CVBValue::Long:
              case CVBValue::Double:
                  return CVBValue::MakeBoolean(true);
              case CVBValue::String:
                  return CVBValue::MakeBoolean(CVBValue::ParseNumber(a[0].GetString(), number));
              default:
                  return CVBValue::MakeBoolean(false);
              }
          }}},
        {"NOW",
         {0, 0,
          [](const Arguments&, const tagVBRoom&) { return CVBValue::MakeDate(Today(true)); }}},
        {"DATE",
         {0, 0,
          [](const Arguments&, const tagVBRoom&) { return CVBValue::MakeDate(Today(false)); }}},
        {"YEAR", {1, 1, [](const Arguments& a, const tagVBRoom&) { return DatePart(a[0], 0); }}},
        {"MONTH", {1, 1, [](const Arguments& a, const tagVBRoom&) { return DatePart(a[0], 1); }}},
        {"DAY", {1, 1, [](const Arguments& a, const tagVBRoom&) { return DatePart(a[0], 2); }}},
        {"HOUR", {1, 1, [](const Arguments& a, const tagVBRoom&) { return DatePart(a[0], 3); }}},
        {"MINUTE", {1, 1, [](const Arguments& a, const tagVBRoom&) { return DatePart(a[0], 4); }}},
        {"SECOND", {1, 1, [](const Arguments& a, const tagVBRoom&) { return DatePart(a[0], 5); }}},
        {"UBOUND",
         {1, 2,
          [](const Arguments& a, const tagVBRoom&) {
              const CVBValue& array = ArrayOf(a[0], a);
              // The size is cast to a signed type before 1 is taken off, so an array with no
              // elements gives -1.
              return CVBValue::MakeLong(static_cast<std::int32_t>(array.GetArray().size()) - 1);
          }}},
        {"LBOUND",
         {1, 2,
          [](const Arguments& a, const tagVBRoom&) {
              // Called for its checks alone; the lower bound is 0 for every array.
              ArrayOf(a[0], a);
              return CVBValue::MakeLong(0);
          }}},
    };
    return table;
}

} // namespace

// Leaves value as it was when the name is unknown. The date numbers must match the cases in
// FormatDateTime, where vbLongDate is 1.
bool CVBFunctions::Constant(const std::string& name, CVBValue& value) {
    static const std::map<std::string, CVBValue> constants = {
        {"VBCRLF", CVBValue::MakeString("\r\n")}, {"VBNEWLINE", CVBValue::MakeString("\r\n")},
        {"VBCR", CVBValue::MakeString("\r")},     {"VBLF", CVBValue::MakeString("\n")},
        {"VBTAB", CVBValue::MakeString("\t")},    {"VBNULLSTRING", CVBValue::MakeString("")},
        {"VBGENERALDATE", CVBValue::MakeLong(0)}, {"VBLONGDATE", CVBValue::MakeLong(1)},
        {"VBSHORTDATE", CVBValue::MakeLong(2)},   {"VBLONGTIME", CVBValue::MakeLong(3)},
        {"VBSHORTTIME", CVBValue::MakeLong(4)},
    };
    const auto found = constants.find(name);
    if (found == constants.end()) {
        return false;
    }
    value = found->second;
    return true;
}

bool CVBFunctions::IsFunction(const std::string& name) {
    return Table().count(name) != 0;
}

// The name is looked up before the count is compared, so an unknown function reports a type
// mismatch whatever it is given. name is the upper-case key; display is the spelling put into the
// message.
void CVBFunctions::CheckArguments(const std::string& name, const std::string& display,
                                  std::size_t count) {
    auto found = Table().find(name);
    if (found == Table().end()) {
        throw CVBError(CVBError::Runtime, "Type mismatch: '" + display + "'");
    }
    if (count < found->second.least || count > found->second.most) {
        throw CVBError(CVBError::Runtime,
                       "Wrong number of arguments or invalid property assignment: '" + display +
                           "'");
    }
}

CVBValue CVBFunctions::Call(const std::string& name, const std::string& display,
                            const std::vector<CVBValue>& arguments, const tagVBRoom& room) {
    // Checks again even if the caller already has; this makes the find below sure to hit and the
    // body's indexing valid.
    CheckArguments(name, display, arguments.size());
    return Table().find(name)->second.body(arguments, room);
}
