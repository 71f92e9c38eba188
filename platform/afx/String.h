#pragma once

#include "AfxTypes.h"
#include "ModuleState.h"
#include "StringTable.h"

#include <cstdarg>
#include <string>

// A byte string in the native character set (Windows-1252), copied by value.
//
// Positions given to Find, Mid, Left, Right, Insert, Delete, GetAt and SetAt
// are clamped as the class library does: they never throw and never reach
// outside the text. Case mapping (MakeUpper, MakeLower, CompareNoCase) covers
// ASCII and the letters of Windows-1252.
class CString {
public:
    CString() = default;
    CString(const char* text);             // null is the empty string
    CString(const char* text, int length); // `length` bytes of `text`, which must exist
    CString(char ch, int repeat = 1);
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text);
    CString& operator=(char ch);

    int GetLength() const { return static_cast<int>(m_data.size()); }
    bool IsEmpty() const { return m_data.empty(); }
    void Empty() { m_data.clear(); }

    // The byte at `index`, or '\0' when the index is outside the text.
    char GetAt(int index) const;
    char operator[](int index) const { return GetAt(index); }
    // Ignored when the index is outside the text.
    void SetAt(int index, char ch);

    operator const char*() const { return m_data.c_str(); }
    const char* GetString() const { return m_data.c_str(); }

    CString& operator+=(const CString& text);
    CString& operator+=(const char* text);
    CString& operator+=(char ch);

    // <0, 0 or >0 as bytes compare (unsigned).
    int Compare(const char* text) const;
    // As Compare, after mapping both sides to lower case.
    int CompareNoCase(const char* text) const;

    // Index of the first match at or after `start`, -1 when there is none or
    // `start` lies outside the text.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* charSet) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    // The leading run of bytes that are (SpanIncluding) or are not
    // (SpanExcluding) in `charSet`.
    CString SpanIncluding(const char* charSet) const;
    CString SpanExcluding(const char* charSet) const;

    CString& MakeUpper();
    CString& MakeLower();

    // White space is ' ', '\t', '\n', '\v', '\f' and '\r'.
    CString& TrimLeft();
    CString& TrimLeft(char target);
    CString& TrimLeft(const char* targets);
    CString& TrimRight();
    CString& TrimRight(char target);
    CString& TrimRight(const char* targets);
    CString& Trim();
    CString& Trim(char target);
    CString& Trim(const char* targets);

    // Each returns how many replacements or removals it made; an empty `oldText`
    // replaces nothing.
    int Replace(char oldChar, char newChar);
    int Replace(const char* oldText, const char* newText);
    int Remove(char ch);

    // Each returns the new length. Insert clamps `index` into 0..length;
    // Delete removes at most the bytes that exist from `index` on.
    int Insert(int index, char ch);
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // A writable buffer of at least `minLength` bytes plus a terminating NUL.
    // ReleaseBuffer ends the text at `newLength`, or at the first NUL when it
    // is -1; the buffer is invalid afterwards.
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

    // Loads string `id` from the calling library's current resource module
    // (see AfxGetResourceHandle). FALSE, with the text emptied, when that
    // module has no such string.
    AFX_MODULE_LOCAL BOOL LoadString(UINT id) {
        return AfxLoadString(AfxGetResourceHandle(), id, *this);
    }

    friend bool operator==(const CString& a, const CString& b) { return a.m_data == b.m_data; }
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
    friend bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
    friend bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
    friend bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
    friend bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
    friend bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
    friend bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
    friend bool operator<=(const CString& a, const char* b) { return a.Compare(b) <= 0; }
    friend bool operator<=(const char* a, const CString& b) { return b.Compare(a) >= 0; }
    friend bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
    friend bool operator>=(const CString& a, const char* b) { return a.Compare(b) >= 0; }
    friend bool operator>=(const char* a, const CString& b) { return b.Compare(a) <= 0; }

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);
    friend CString operator+(const CString& a, char b);
    friend CString operator+(char a, const CString& b);

private:
    CString Span(const char* charSet, bool including) const;

    std::string m_data;
};
