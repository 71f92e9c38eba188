/*
 * Runs short RTF strings through the tokenizer and compares the tokens in a compact text form. The
 * Tokens helper pulls tokens until Next returns false, which happens at the end of the input and
 * also on an error, so the tests read the error text to tell the two apart.
 */
#include "RtfTokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Renders the tokens compactly: { } \word(N) \sym 'hh "text" bin[n].
std::string Tokens(const std::string& rtf, std::string* error = nullptr) {
    // `rtf` outlives the tokenizer here, so tokens may refer to its characters while they are
    // rendered.
    CRtfTokenizer tokenizer(rtf);
    RtfToken token;
    std::string out;
    while (tokenizer.Next(token)) {
        switch (token.type) {
        case RtfTokenType::GroupStart:
            out += "{ ";
            break;
        case RtfTokenType::GroupEnd:
            out += "} ";
            break;
        case RtfTokenType::ControlWord:
            out += "\\" + std::string(token.word);
            // Keeps a missing parameter apart from a zero one: \b prints as "\b" and \b0 as
            // "\b(0)".
            if (token.hasParameter) {
                out += "(" + std::to_string(token.parameter) + ")";
            }
            out += " ";
            break;
        case RtfTokenType::ControlSymbol:
            out += token.symbol == '\n' ? std::string("\\LF ")
                                        : "\\" + std::string(1, token.symbol) + " ";
            break;
        case RtfTokenType::HexByte:
            out += "'" + std::to_string(token.byte) + " ";
            break;
        case RtfTokenType::Text:
            out += "\"" + std::string(token.text) + "\" ";
            break;
        case RtfTokenType::Binary:
            // Just the length is shown, since binary data may hold braces or unprintable bytes.
            out += "bin[" + std::to_string(token.text.size()) + "] ";
            break;
        }
    }
    if (error) {
        *error = tokenizer.GetErrorText();
    }
    return out;
}

TEST(RtfTokenizer, SplitsTheSyntax) {
    struct Case {
        const char* rtf;
        const char* tokens;
    };
    const Case cases[] = {
        {"{\\rtf1 ab}", "{ \\rtf(1) \"ab\" } "},
        {"\\b0  x", "\\b(0) \" x\" "},
        {"\\li-720\\fi-x", "\\li(-720) \\fi \"-x\" "},
        {"a\r\nb\nc", "\"a\" \"b\" \"c\" "},
        {"\\par\r\nnext", "\\par \"next\" "},
        {"\\'e9\\'FFz", "'233 '255 \"z\" "},
        {"\\*\\~\\{\\}\\\\", "\\* \\~ \\{ \\} \\\\ "},
        {"line\\\nnext", "\"line\" \\LF \"next\" "},
        {"\\bin3 {}\\x", "bin[3] \"x\" "},
        {"\\bin0 a", "\\bin(0) \"a\" "},
        {"\\u-3913?", "\\u(-3913) \"?\" "},
        {"\\fs2147483647 \\fs-2147483648", "\\fs(2147483647) \\fs(-2147483648) "},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Tokens(c.rtf, &error), c.tokens) << c.rtf;
        EXPECT_EQ(error, "") << c.rtf;
    }
}

TEST(RtfTokenizer, StopsOnBrokenSyntax) {
    // Some inputs lie just past a limit: 2147483648 is one above the 32-bit maximum, the long
    // control word has 33 letters, and \bin5 has three bytes left to read.
    const char* const cases[] = {"ok \\'",
                                 "ok \\'a",
                                 "ok \\'g0 x",
                                 "ok \\",
                                 "\\fs12345678901 x",
                                 "\\fs2147483648 x",
                                 "\\abcdefghijklmnopqrstuvwxyzabcdefg x",
                                 "\\bin5 abc"};
    for (const char* rtf : cases) {
        std::string error;
        // The tokens are ignored, because valid ones in front of the broken part may already have
        // been returned.
        Tokens(rtf, &error);
        EXPECT_NE(error, "") << rtf;
    }
}

} // namespace
