#pragma once

#include <string>

#include "QzStatus.h"

// Salted password hashes of a server's users: Argon2id through libsodium's
// crypto_pwhash_str, whose text carries its salt and its cost, so a hash
// verifies whatever cost it was made with.
//
// New hashes take the cost the setting QZ_PASSWORD_COST names: "interactive"
// (the library's interactive limits; the default when the variable is unset)
// or "minimum" (its minimum limits: for test suites that build many users,
// never for a real server). Passwords are only read, never kept.
class QzPasswordHash {
public:
    static constexpr const char* kCostVariable = "QZ_PASSWORD_COST";

    // 0 with `hash` set; QZ_ERR_INVALID_ARG for a cost setting of another
    // name, QZ_ERR_NO_MEMORY when the library cannot take the memory the
    // cost asks for.
    static QzStatus Make(const char* password, std::string& hash);
    // True when `password` is the one `hash` was made from.
    static bool Verify(const std::string& hash, const char* password);
    // Overwrites the text's bytes before it is emptied, so that a password
    // held in it leaves nothing behind in memory.
    static void Wipe(std::string& text);
};
