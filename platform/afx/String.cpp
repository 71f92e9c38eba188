/*
 * Implements a byte string on top of one std::string, m_data, which carries all state between
 * calls. Null text arguments are treated as empty text or as no match, and positions and counts
 * are clamped or rejected before they reach std::string, whose own functions would throw or be
 * undefined there. Extraction builds new strings, mostly through Mid, while editing methods change
 * m_data in place and several return *this so that calls can be chained. GetBuffer and
 * ReleaseBuffer form a pair: between the two calls the reported length may include padding.
 */
#include "String.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "CharacterSet.h"

namespace {

bool IsWhiteSpace(char ch) {
    // The range covers bytes 9 to 13. The test ignores the locale, and byte 0xA0 (no-break space)
    // does not count as white space, whether char is signed or not.
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// std::string and strcmp have undefined behaviour on a null pointer, so text arguments pass
// through here first.
const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// Clamps a position into 0..length.
std::size_t ClampPosition(int position, std::size_t length) {
    // Negative values must be caught before the cast, which would turn -1 into a huge unsigned
    // number and so clamp it to the length instead of 0.
    if (position <= 0) {
        return 0;
    }
    return std::min(static_cast<std::size_t>(position), length);
}

// Case maps of all 256 bytes, made once: a case change costs a look-up a
// byte, which matters on whole page bodies.
using CaseMap = std::array<char, 256>;

CaseMap MakeCaseMap(unsigned char (*map)(unsigned char)) {
    CaseMap table{};
    for (std::size_t ch = 0; ch < table.size(); ++ch) {
        table[ch] = static_cast<char>(map(static_cast<unsigned char>(ch)));
    }
    return table;
}

void MapCase(std::string& text, const CaseMap& table) {
    for (char& ch : text) {
        // Without the cast, a byte such as 0xE9 would be negative where char is signed and would
        // index outside the table.
        ch = table[static_cast<unsigned char>(ch)];
    }
}

} // namespace

CString::CString(const char* text)
    : m_data(OrEmpty(text)) {}

// Copies exactly `length` bytes, embedded NULs included, so the text need not be terminated.
CString::CString(const char* text, int length) {
    if (text != nullptr && length > 0) {
        m_data.assign(text, static_cast<std::size_t>(length));
    }
}

CString::CString(char ch, int repeat) {
    if (repeat > 0) {
        m_data.assign(static_cast<std::size_t>(repeat), ch);
    }
}

CString& CString::operator=(const char* text) {
    m_data = OrEmpty(text);
    return *this;
}

CString& CString::operator=(char ch) {
    m_data.assign(1, ch);
    return *this;
}

char CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) {
        return '\0';
    }
    return m_data[static_cast<std::size_t>(index)];
}

void CString::SetAt(int index, char ch) {
    if (index >= 0 && index < GetLength()) {
        m_data[static_cast<std::size_t>(index)] = ch;
    }
}

CString& CString::operator+=(const CString& text) {
    m_data += text.m_data;
    return *this;
}

CString& CString::operator+=(const char* text) {
    m_data += OrEmpty(text);
    return *this;
}

CString& CString::operator+=(char ch) {
    m_data += ch;
    return *this;
}

// strcmp stops at the first NUL, so bytes after an embedded NUL do not count here, whereas
// operator== between two CStrings compares the full contents.
int CString::Compare(const char* text) const {
    return Sign(std::strcmp(m_data.c_str(), OrEmpty(text)));
}

int CString::CompareNoCase(const char* text) const {
    const auto* a = reinterpret_cast<const unsigned char*>(m_data.c_str());
    const auto* b = reinterpret_cast<const unsigned char*>(OrEmpty(text));
    for (;; ++a, ++b) {
        const unsigned char la = Cp1252ToLower(*a);
        const unsigned char lb = Cp1252ToLower(*b);
        // Equal bytes end the loop only at the common terminator. "ab" against "ABC" differs at
        // the third byte, 0 against 'c', and gives -1.
        if (la != lb || la == '\0') {
            return Sign(static_cast<int>(la) - static_cast<int>(lb));
        }
    }
}

int CString::Find(char ch, int start) const {
    if (start < 0 || start >= GetLength()) {
        return -1;
    }
    const std::size_t at = m_data.find(ch, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub, int start) const {
    // Unlike the search for a single byte, `start` may equal the length: an empty `sub` is then
    // found at the end, so Find("", 5) on "hello" returns 5.
    if (sub == nullptr || start < 0 || start > GetLength()) {
        return -1;
    }
    const std::size_t at = m_data.find(sub, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    const std::size_t at = m_data.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* charSet) const {
    if (charSet == nullptr || *charSet == '\0') {
        return -1;
    }
    const std::size_t at = m_data.find_first_of(charSet);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    const std::size_t from = ClampPosition(first, m_data.size());
    // The count is limited to what remains after `from`: Mid(3, 10) on "hello" takes 2 bytes,
    // "lo". A negative `first` becomes 0 without shortening the count, so Mid(-2, 3) gives "hel".
    const std::size_t take = ClampPosition(count, m_data.size() - from);
    CString result;
    result.m_data = m_data.substr(from, take);
    return result;
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    const std::size_t take = ClampPosition(count, m_data.size());
    CString result;
    result.m_data = m_data.substr(m_data.size() - take);
    return result;
}

CString CString::SpanIncluding(const char* charSet) const {
    return Span(charSet, true);
}

CString CString::SpanExcluding(const char* charSet) const {
    return Span(charSet, false);
}

CString CString::Span(const char* charSet, bool including) const {
    const char* set = OrEmpty(charSet);
    // No end found means that the whole string qualifies. With an empty set, SpanIncluding
    // therefore yields nothing and SpanExcluding yields everything.
    const std::size_t end = including ? m_data.find_first_not_of(set) : m_data.find_first_of(set);
    return Left(end == std::string::npos ? GetLength() : static_cast<int>(end));
}

CString& CString::MakeUpper() {
    // Built on the first call and then shared by all strings; initialisation of a function-local
    // static is thread-safe.
    static const CaseMap upper = MakeCaseMap(Cp1252ToUpper);
    MapCase(m_data, upper);
    return *this;
}

CString& CString::MakeLower() {
    static const CaseMap lower = MakeCaseMap(Cp1252ToLower);
    MapCase(m_data, lower);
    return *this;
}

CString& CString::TrimLeft() {
    const auto first = std::find_if_not(m_data.begin(), m_data.end(), IsWhiteSpace);
    m_data.erase(m_data.begin(), first);
    return *this;
}

CString& CString::TrimLeft(char target) {
    // If every byte matches, the search returns npos, and erase(0, npos) empties the string.
    m_data.erase(0, m_data.find_first_not_of(target));
    return *this;
}

CString& CString::TrimLeft(const char* targets) {
    m_data.erase(0, m_data.find_first_not_of(OrEmpty(targets)));
    return *this;
}

CString& CString::TrimRight() {
    const auto last = std::find_if_not(m_data.rbegin(), m_data.rend(), IsWhiteSpace);
    // base() points just past the last byte kept: for "ab  " that is index 2. If all is white
    // space it equals begin(), and everything goes.
    m_data.erase(last.base(), m_data.end());
    return *this;
}

CString& CString::TrimRight(char target) {
    const std::size_t last = m_data.find_last_not_of(target);
    m_data.erase(last == std::string::npos ? 0 : last + 1);
    return *this;
}

CString& CString::TrimRight(const char* targets) {
    const std::size_t last = m_data.find_last_not_of(OrEmpty(targets));
    m_data.erase(last == std::string::npos ? 0 : last + 1);
    return *this;
}

CString& CString::Trim() {
    return TrimRight().TrimLeft();
}

CString& CString::Trim(char target) {
    return TrimRight(target).TrimLeft(target);
}

CString& CString::Trim(const char* targets) {
    return TrimRight(targets).TrimLeft(targets);
}

int CString::Replace(char oldChar, char newChar) {
    int count = 0;
    for (char& ch : m_data) {
        if (ch == oldChar) {
            ch = newChar;
            ++count;
        }
    }
    return count;
}

// Scans left to right without overlap and never rescans inserted text, so replacing "a" with "aa"
// terminates. Replacing "aa" with "b" in "aaa" matches at 0, continues at 2 and gives "ba" with a
// count of 1. m_data stays untouched until the swap, so both arguments may point into this string.
int CString::Replace(const char* oldText, const char* newText) {
    const std::size_t oldLength = std::strlen(OrEmpty(oldText));
    if (oldLength == 0) {
        return 0;
    }
    const char* replacement = OrEmpty(newText);
    std::string result;
    int count = 0;
    std::size_t from = 0;
    for (std::size_t at = m_data.find(oldText); at != std::string::npos;
         at = m_data.find(oldText, from)) {
        result.append(m_data, from, at - from);
        result += replacement;
        from = at + oldLength;
        ++count;
    }
    if (count > 0) {
        result.append(m_data, from, std::string::npos);
        m_data.swap(result);
    }
    return count;
}

int CString::Remove(char ch) {
    const auto kept = std::remove(m_data.begin(), m_data.end(), ch);
    // Counted before the erase, which invalidates `kept`.
    const int count = static_cast<int>(m_data.end() - kept);
    m_data.erase(kept, m_data.end());
    return count;
}

int CString::Insert(int index, char ch) {
    m_data.insert(ClampPosition(index, m_data.size()), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* text) {
    m_data.insert(ClampPosition(index, m_data.size()), OrEmpty(text));
    return GetLength();
}

// A negative index becomes 0 but the count stays: Delete(-1, 2) removes the first two bytes.
int CString::Delete(int index, int count) {
    const std::size_t from = ClampPosition(index, m_data.size());
    m_data.erase(from, ClampPosition(count, m_data.size() - from));
    return GetLength();
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
    if (format == nullptr) {
        m_data.clear();
        return;
    }
    va_list measure;
    // vsnprintf uses up the va_list it is given, so the measuring pass works on a copy and leaves
    // `args` for the real one.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        m_data.clear();
        return;
    }
    // Formatted into a new buffer: an argument may point into this string.
    std::string result(static_cast<std::size_t>(length), '\0');
    // The measured length excludes the terminator, hence the + 1; the final NUL lands on the one
    // std::string already keeps behind its data.
    std::vsnprintf(result.data(), result.size() + 1, format, args);
    m_data.swap(result);
}

// Growing pads with NULs that count towards GetLength() until ReleaseBuffer: GetBuffer(10) on
// "abc" makes the length 10, and after "hello" is written, ReleaseBuffer() cuts it to 5. The
// existing text is kept, and a smaller `minLength` never shortens it.
char* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) {
        m_data.resize(static_cast<std::size_t>(minLength), '\0');
    }
    return m_data.data();
}

void CString::ReleaseBuffer(int newLength) {
    std::size_t length =
        newLength < 0 ? std::strlen(m_data.c_str()) : ClampPosition(newLength, m_data.size());
    m_data.resize(length);
}

CString operator+(const CString& a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, const char* b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const char* a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, char b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(char a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}
