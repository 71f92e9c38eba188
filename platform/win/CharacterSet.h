#pragma once

#include "WinTypes.h"

#include <string>
#include <string_view>

// Conversion between the system's native character set, Windows-1252, and
// UTF-8, for the host's edges; done by iconv.
//
// Both return TRUE with the whole converted text in `out`. They return FALSE
// with `out` empty and GetLastError set to ERROR_NO_UNICODE_TRANSLATION when
// the input holds something the other side cannot express: one of the five
// bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D), a
// malformed or cut UTF-8 sequence, or a character outside Windows-1252.
// Nothing is replaced or dropped silently; ERROR_GEN_FAILURE when iconv has
// no converter for the pair.
BOOL ConvertCp1252ToUtf8(std::string_view in, std::string& out);
BOOL ConvertUtf8ToCp1252(std::string_view in, std::string& out);

// True for the bytes that are letters in Windows-1252: A to Z, a to z, and
// the accented and other letters above 0x7F (such as 0xC9 for E acute, 0x8C
// for the OE ligature), not the signs among them (0xD7 and 0xF7).
bool IsCp1252Letter(unsigned char byte);
