#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class RtfTokenType {
    GroupStart,    // {
    GroupEnd,      // }
    ControlWord,   // \word or \wordN: `word`, `hasParameter`, `parameter`
    ControlSymbol, // \ and one non-letter: `symbol` (a line end after \ reads as '\n')
    HexByte,       // \'hh: `byte`
    Text,          // a run of plain bytes without line ends: `text`
    Binary,        // the N bytes after \binN: `text`
};

struct RtfToken {
    RtfTokenType type = RtfTokenType::Text;
    std::string_view word;
    bool hasParameter = false;
    int32_t parameter = 0;
    char symbol = 0;
    unsigned char byte = 0;
    std::string_view text;
};

// Splits RTF text into tokens; it knows the syntax only, not what words mean.
// Bounds: a control word has at most 32 letters and a parameter at most 10
// digits within 32 bits; \' needs two hex digits and \binN its N bytes. Input
// that breaks one of them stops the tokenizer with an error text.
//
// Ownership: the tokenizer borrows the input, which must outlive it and the
// tokens' views into it.
class CRtfTokenizer {
public:
    explicit CRtfTokenizer(std::string_view input);

    // true with `token` set; false at the end of the input or on an error
    // (HasError() tells which, GetErrorText() says why).
    bool Next(RtfToken& token);
    bool HasError() const { return !m_errorText.empty(); }
    const std::string& GetErrorText() const { return m_errorText; }
    size_t GetPosition() const { return m_pos; }

private:
    bool ReadControl(RtfToken& token);
    bool Fail(const char* text);

    std::string_view m_input;
    size_t m_pos = 0;
    std::string m_errorText;
};
