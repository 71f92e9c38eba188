#pragma once

#include "AfxTypes.h"
#include "ModuleState.h"
#include "Object.h"
#include "PtrArray.h"
#include "String.h"

#include <string>
#include <vector>

// The action module's logger. Every entry goes to the one process-wide sink
// as a line "<time> <INFO|ERROR> <text>"; the logger keeps the last text and
// its severity for the caller to fetch.
//
// Messages by id come from the string tables of the library that constructed
// the logger, so a library's logger speaks that library's messages. A message
// with "%s" gets the argument's text in its place; the argument is copied as
// it is and never read as a format.
//
// Passwords are replaced by "********" in every text the logger keeps or
// writes: the value wherever a text puts a password (a connection string's
// "PWD=...", "Password: ..." of a data-source definition), and the passwords
// the logger was given (ProtectValues, ProtectSecret; kept until Reset) also
// where they stand elsewhere as whole tokens, when they have at least four
// characters: a shorter one would mask letters of ordinary words.
class CVXMError : public CObject {
public:
    // Severity of an entry.
    static constexpr int kInformation = 0;
    static constexpr int kError = 1;

    AFX_MODULE_LOCAL CVXMError()
        : CVXMError(AfxGetResourceHandle()) {}
    // A logger whose messages by id come from the string tables of `module`.
    explicit CVXMError(HINSTANCE module);
    ~CVXMError() override;

    CVXMError(const CVXMError&) = delete;
    CVXMError& operator=(const CVXMError&) = delete;

    // Message `id` of the string table, its first "%s" filled with `argument`
    // (empty for null). An id the table lacks logs a text saying so.
    virtual void LogMessage(UINT id, int severity, const char* argument = nullptr);
    virtual void LogText(const char* text, int severity);
    virtual void LogText(const CString& text, int severity);
    // The last text logged since the last Reset (empty when none) and its
    // severity (-1 when none).
    virtual void GetLastText(CString& text, int& severity) const;
    // Forgets the last text and the protected values.
    virtual void Reset();

    // Remembers the current text values of the password columns among
    // `fields` (tagVXFieldInfo*): those whose name or script name holds
    // "password" in any case. No later text shows them.
    void ProtectValues(const CPtrArray& fields);
    // Remembers a password the logger's owner hands to a connection.
    void ProtectSecret(const CString& secret);

    // The process-wide sink: standard error (the default) or a file, appended
    // to. 0, or -1 with errno's text in `error` when the file cannot be
    // opened (the sink is unchanged then).
    static long SetLogFile(const char* path, CString& error);
    static void SetLogToStandardError();

    // `text` with `argument` (empty for null) in place of its first "%s";
    // every other character of both is copied as it is.
    static CString FillArgument(const char* text, const char* argument);

private:
    void Write(const CString& text, int severity);
    CString Masked(const CString& text) const;
    // Keeps `secret` once (an empty one is nothing to hide).
    void Remember(std::string secret);
    void ForgetProtected();

    HINSTANCE m_module; // where messages by id are looked up
    CString m_lastText;
    int m_lastSeverity = -1;
    std::vector<std::string> m_protected; // cleared before it is freed
};
