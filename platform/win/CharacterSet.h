#pragma once

#include "WinTypes.h"

#include <string>
#include <string_view>

// The system's native character set, Windows-1252: conversion to and from
// UTF-8 for the edges, and the letters' case and sort rules.
//
// Both conversions return TRUE with the whole converted text in `out`. They
// return FALSE with `out` empty and GetLastError set to
// ERROR_NO_UNICODE_TRANSLATION when the input holds something the other side
// cannot express: one of the five bytes Windows-1252 leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D), a malformed or cut UTF-8 sequence, or a character
// outside Windows-1252. Nothing is replaced or dropped silently.
BOOL ConvertCp1252ToUtf8(std::string_view in, std::string& out);
BOOL ConvertUtf8ToCp1252(std::string_view in, std::string& out);

// Every byte in UTF-8, the five undefined bytes as the C1 controls of the
// same number: for texts that must go out whole (mail, scripts), never fails.
std::string Cp1252ToUtf8Whole(std::string_view in);

// For HTML: like ConvertUtf8ToCp1252, but a character outside Windows-1252
// becomes a numeric character reference ("&#945;") instead of a refusal.
// Malformed UTF-8 is still refused.
BOOL ConvertUtf8ToCp1252Html(std::string_view in, std::string& out);

// Decodes the UTF-8 character at `at` and moves past it. False for malformed
// UTF-8 (a cut sequence, an overlong form, a surrogate, beyond U+10FFFF, a
// stray byte); `at` then moves past the bytes of the broken sequence, at
// least one. `at` must lie inside `in`.
bool DecodeUtf8Character(std::string_view in, std::size_t& at, char32_t& character);

// True for the names of charsets whose bytes are native text as they stand:
// Windows-1252 itself, and ISO-8859-1 and US-ASCII, which browsers read as
// it (any letter case).
bool IsNativeCharsetName(std::string_view name);

// The Windows-1252 byte of a Unicode character; FALSE when it has none (the
// C1 controls U+0081, U+008D, U+008F, U+0090 and U+009D give the undefined
// bytes of the same number, as Cp1252ToUtf8Whole makes them).
BOOL UnicodeToCp1252(char32_t character, unsigned char& byte);
// The Unicode character of a Windows-1252 byte (an undefined byte maps to
// the C1 control of the same number, as the conversions refuse it).
char32_t Cp1252ToUnicode(unsigned char byte);

// Case mapping over every letter of Windows-1252. Sharp s and micro sign
// have no upper-case form in it and stay as they are.
unsigned char Cp1252ToUpper(unsigned char ch);
unsigned char Cp1252ToLower(unsigned char ch);

// The case-blind sort key of a native text: case folded and each accented
// letter sorted with its base letter ("Ärger" beside "arger", "Æ" as "ae"),
// so that comparing keys bytewise gives the order people expect. Texts whose
// keys are equal still differ in accents or case; callers break such ties.
std::string Cp1252SortKey(std::string_view text);

// True for the bytes that are letters in Windows-1252: A to Z, a to z, and
// the accented and other letters above 0x7F (such as 0xC9 for E acute, 0x8C
// for the OE ligature), not the signs among them (0xD7 and 0xF7).
bool IsCp1252Letter(unsigned char byte);
