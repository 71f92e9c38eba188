#pragma once

// Registry key paths (under HKEY_LOCAL_MACHINE) and value names of the
// server's options. Callers join a path and a key name directly, without a
// separator: HKEY_SERVER ends in a backslash.
inline constexpr char HKEY_SERVER[] = "SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\";
inline constexpr char VANTRY_OPTIONS[] = "VantryOptions";
inline constexpr char HKEY_ZEL_OPTIONS[] = "ZelOptions";
inline constexpr char HKEY_SMTPINFO[] =
    "SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\SMTPInfo";
inline constexpr char SCRIVAFIELDLENGTH[] = "ScrivaFieldLength";
inline constexpr char WRITEATTACHMENTFILENAME_FLAG[] = "WriteAttachmentFileName";
inline constexpr char VANTRY_ADJUSTTZ[] = "AdjustTZ";
