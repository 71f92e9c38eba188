#include "VXMError.h"

#include "CharacterSet.h"

#include "StringTable.h"
#include "VXFieldInfo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr const char kMask[] = "********";
// A password shorter than this is masked where a text puts it, never as a
// token of free text.
constexpr std::size_t kLeastTokenLength = 4;

// The sink: a descriptor shared by every logger of the process.
struct Sink {
    std::mutex lock;
    int fd = STDERR_FILENO;
    bool owned = false; // true when fd is a file opened by SetLogFile
};

Sink& TheSink() {
    // Created on first use, so a logger can write even during the static initialization of another
    // source file.
    static Sink sink;
    return sink;
}

// Points the sink at `fd`, closing a file it had opened.
void ReplaceSink(int fd, bool owned) {
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.lock);
    // Closing under the lock keeps a Write in another thread from losing its descriptor halfway
    // through a line. Standard error is never marked as owned, so it stays open.
    if (sink.owned) {
        close(sink.fd);
    }
    sink.fd = fd;
    sink.owned = owned;
}

bool IsPasswordName(const CString& name) {
    CString lower = name;
    lower.MakeLower();
    return lower.Find("password") >= 0;
}

bool IsWordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) != 0 || byte == '_' || byte >= 0x80;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// True when the word `key` names a password: "PWD", or any word holding
// "password" ("Password", "h_Password", "SMTP_PASSWORD").
bool IsPasswordKey(const std::string& key) {
    std::string lower = key;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower == "pwd" || lower.find("password") != std::string::npos;
}

// The end of a value that starts at `at`: a known password that stands
// there whole, else the run up to a separator of connection strings and
// definitions (or the closing quote or brace).
std::size_t ValueEnd(const std::string& line, std::size_t at, char close,
                     const std::vector<std::string>& known) {
    std::size_t longest = at;
    for (const std::string& secret : known) {
        const std::size_t end = at + secret.size();
        if (end > longest && line.compare(at, secret.size(), secret) == 0 &&
            (end == line.size() || (close != '\0' ? line[end] == close : !IsWordByte(line[end])))) {
            longest = end;
        }
    }
    if (longest > at) {
        return longest;
    }
    std::size_t end = at;
    while (end < line.size() &&
           (close != '\0' ? line[end] != close
                          : line[end] != ';' && line[end] != ',' && !IsBlank(line[end]))) {
        ++end;
    }
    return end;
}

// Masks the value of every "key=value" or "key: value" whose key names a
// password; the value may be quoted or in braces.
void MaskPlaces(std::string& line, const std::vector<std::string>& known) {
    std::size_t at = 0;
    while (at < line.size()) {
        if (!IsWordByte(line[at]) || (at > 0 && IsWordByte(line[at - 1]))) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && IsWordByte(line[end])) {
            ++end;
        }
        const std::string key = line.substr(at, end - at);
        at = end;
        if (!IsPasswordKey(key)) {
            continue;
        }
        std::size_t value = end;
        if (value < line.size() && (line[value] == '"' || line[value] == '\'')) {
            ++value; // the closing quote of a quoted key
        }
        while (value < line.size() && IsBlank(line[value])) {
            ++value;
        }
        if (value >= line.size() || (line[value] != '=' && line[value] != ':')) {
            continue;
        }
        ++value;
        while (value < line.size() && IsBlank(line[value])) {
            ++value;
        }
        char close = '\0';
        if (value < line.size() &&
            (line[value] == '"' || line[value] == '\'' || line[value] == '{')) {
            close = line[value] == '{' ? '}' : line[value];
            ++value;
        }
        const std::size_t valueEnd = ValueEnd(line, value, close, known);
        if (valueEnd > value) {
            line.replace(value, valueEnd - value, kMask);
            at = value + std::strlen(kMask);
        }
    }
}

// Masks `secret` where it stands as a whole token: no letter, digit or
// underscore right before or after it.
void MaskTokens(std::string& line, const std::string& secret) {
    std::size_t at = line.find(secret);
    while (at != std::string::npos) {
        const std::size_t end = at + secret.size();
        const bool whole = (at == 0 || !IsWordByte(line[at - 1])) &&
                           (end == line.size() || !IsWordByte(line[end]));
        if (whole) {
            line.replace(at, secret.size(), kMask);
            at = line.find(secret, at + std::strlen(kMask));
        } else {
            at = line.find(secret, at + 1);
        }
    }
}

// The text value of a character descriptor, empty for any other.
std::string TextValue(const tagVXFieldInfo& info) {
    constexpr short kCharType = 1;
    if (info.m_cType != kCharType || info.m_data == nullptr || info.m_bufferLength <= 0) {
        return {};
    }
    const char* data = static_cast<const char*>(info.m_data);
    // The search stops at the buffer length, so a value without a NUL is not read past its end.
    std::size_t length = strnlen(data, static_cast<std::size_t>(info.m_bufferLength));
    if (info.m_lengthOrIndicator != nullptr) {
        const std::int32_t indicator = *info.m_lengthOrIndicator;
        if (indicator < 0 && indicator != -3) {
            return {}; // NULL or unknown length: nothing to hide
        }
        // An indicator of 4 cuts a 10-byte text to 4 bytes; one larger than the text found changes
        // nothing.
        if (indicator >= 0 && static_cast<std::size_t>(indicator) < length) {
            length = static_cast<std::size_t>(indicator);
        }
    }
    return std::string(data, length);
}

// One line per entry: control characters of the text are escaped so that a
// text (a script's error, a record value) cannot start lines of its own.
// The text is native and the log UTF-8, as everything the system writes
// out; the bytes Windows-1252 leaves undefined are escaped as controls.
std::string Line(const CString& text, int severity) {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = stamp;
    line += severity == CVXMError::kInformation ? " INFO " : " ERROR ";
    for (const char* p = text.GetString(); *p != '\0'; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (ch == '\n') {
            line += "\\n";
        } else if (ch == '\r') {
            line += "\\r";
        } else if ((ch < 0x20 && ch != '\t') ||
                   (ch >= 0x80 && Cp1252ToUnicode(ch) >= 0x80 && Cp1252ToUnicode(ch) < 0xA0)) {
            static const char kHex[] = "0123456789abcdef";
            line += "\\x";
            line += kHex[ch >> 4];
            line += kHex[ch & 15];
        } else if (ch >= 0x80) {
            line += Cp1252ToUtf8Whole(std::string(1, static_cast<char>(ch)));
        } else {
            line += static_cast<char>(ch);
        }
    }
    line += '\n';
    return line;
}

} // namespace

CVXMError::CVXMError(HINSTANCE module)
    : m_module(module) {}

CVXMError::~CVXMError() {
    ForgetProtected();
}

void CVXMError::LogMessage(UINT id, int severity, const char* argument) {
    CString text;
    if (!AfxLoadString(m_module, id, text)) {
        // The argument is dropped on this path; only the id is reported.
        text.Format("Message %u is not in the message table", id);
        Write(text, severity);
        return;
    }
    Write(FillArgument(text, argument), severity);
}

void CVXMError::LogText(const char* text, int severity) {
    Write(CString(text), severity);
}

void CVXMError::LogText(const CString& text, int severity) {
    Write(text, severity);
}

void CVXMError::GetLastText(CString& text, int& severity) const {
    text = m_lastText;
    severity = m_lastSeverity;
}

void CVXMError::Reset() {
    m_lastText.Empty();
    m_lastSeverity = -1;
    ForgetProtected();
}

void CVXMError::ProtectValues(const CPtrArray& fields) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        const auto* info = static_cast<const tagVXFieldInfo*>(fields[i]);
        if (info == nullptr ||
            !(IsPasswordName(info->m_name) || IsPasswordName(info->m_scriptName))) {
            continue;
        }
        Remember(TextValue(*info));
    }
}

void CVXMError::ProtectSecret(const CString& secret) {
    Remember(std::string(secret.GetString(), static_cast<std::size_t>(secret.GetLength())));
}

long CVXMError::SetLogFile(const char* path, CString& error) {
    if (path == nullptr || *path == '\0') {
        error = "No log file named";
        return -1;
    }
    // O_APPEND puts each write at the file's current end, even when another process appends too.
    // O_CLOEXEC keeps the descriptor out of programs started by exec, and mode 0600 gives a newly
    // created file to its owner only.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error.Format("Cannot open the log file: %s", std::strerror(errno));
        return -1;
    }
    ReplaceSink(fd, true);
    return 0;
}

void CVXMError::SetLogToStandardError() {
    ReplaceSink(STDERR_FILENO, false);
}

CString CVXMError::FillArgument(const char* text, const char* argument) {
    CString result(text);
    const int at = result.Find("%s");
    if (at < 0) {
        return result;
    }
    // Skips the two characters of the placeholder. Only the first is filled: "Open %s: %s" with
    // "a" becomes "Open a: %s".
    return result.Left(at) + CString(argument) + result.Mid(at + 2);
}

void CVXMError::Write(const CString& text, int severity) {
    // Masking comes before storing, so GetLastText and the sink get the same masked text.
    m_lastText = Masked(text);
    m_lastSeverity = severity;
    const std::string line = Line(m_lastText, severity);
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.lock);
    std::size_t done = 0;
    while (done < line.size()) {
        // A write may take only part of the line, so the loop resumes at `done`. The lock is held
        // throughout, which keeps lines of other threads from landing in between.
        const ssize_t n = write(sink.fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // a sink that takes nothing more loses the line, not the run
        }
        done += static_cast<std::size_t>(n);
    }
}

CString CVXMError::Masked(const CString& text) const {
    std::string line(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    MaskPlaces(line, m_protected);
    for (const std::string& secret : m_protected) {
        if (secret.size() >= kLeastTokenLength) {
            MaskTokens(line, secret);
        }
    }
    CString result(line.c_str());
    explicit_bzero(line.data(), line.size());
    return result;
}

void CVXMError::Remember(std::string secret) {
    if (!secret.empty() &&
        std::find(m_protected.begin(), m_protected.end(), secret) == m_protected.end()) {
        m_protected.push_back(std::move(secret));
        return;
    }
    explicit_bzero(secret.data(), secret.size());
}

void CVXMError::ForgetProtected() {
    for (std::string& value : m_protected) {
        // A plain memset just before the memory is released could be optimized away;
        // explicit_bzero is not.
        explicit_bzero(value.data(), value.size());
    }
    m_protected.clear();
}
