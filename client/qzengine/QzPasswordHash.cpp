/*
 * Makes and checks password hash texts through libsodium, initialising the library before either.
 * The cost is read from the environment at each Make, while Verify takes it from the hash text
 * itself.
 */
#include "QzPasswordHash.h"

#include <cstdlib>
#include <cstring>
#include <sodium.h>

namespace {

bool Ready() {
    return sodium_init() >= 0; // 1 when already done, safe from any thread
}

} // namespace

QzStatus QzPasswordHash::Make(const char* password, std::string& hash) {
    const char* cost = std::getenv(kCostVariable);
    unsigned long long opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    std::size_t memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (cost != nullptr && *cost != '\0' && std::strcmp(cost, "interactive") != 0) {
        if (std::strcmp(cost, "minimum") != 0) {
            return QZ_ERR_INVALID_ARG;
        }
        opsLimit = crypto_pwhash_OPSLIMIT_MIN;
        memLimit = crypto_pwhash_MEMLIMIT_MIN;
    }
    if (password == nullptr || !Ready()) {
        return password == nullptr ? QZ_ERR_INVALID_ARG : QZ_ERR_NO_MEMORY;
    }
    char text[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(text, password, std::strlen(password), opsLimit, memLimit) != 0) {
        return QZ_ERR_NO_MEMORY;
    }
    hash = text;
    return 0;
}

bool QzPasswordHash::Verify(const std::string& hash, const char* password) {
    if (password == nullptr || hash.size() >= crypto_pwhash_STRBYTES || !Ready()) {
        return false;
    }
    // The library expects a terminated string; the size test above leaves at least one zero after
    // the copied hash.
    char text[crypto_pwhash_STRBYTES] = {};
    std::memcpy(text, hash.data(), hash.size());
    return crypto_pwhash_str_verify(text, password, std::strlen(password)) == 0;
}

void QzPasswordHash::Wipe(std::string& text) {
    if (!text.empty()) {
        // An ordinary memset just before the clear could be optimised away as a dead store;
        // sodium_memzero is made not to be.
        sodium_memzero(text.data(), text.size());
    }
    text.clear();
}
