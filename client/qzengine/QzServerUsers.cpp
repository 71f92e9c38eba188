/*
 * Turns the user sections of a data directory's settings file into a list of users, writes such a
 * list back, and checks a login name and password against it. Write refuses values that would not
 * come back unchanged through QzSettingsFile, and Read refuses a user section that is not
 * complete. SignIn touches no file: it works on the list it is given, so a caller runs Read first.
 */
#include "QzServerUsers.h"

#include <cstdio>
#include <set>
#include <sys/stat.h>

#include "QzNames.h"
#include "QzNoteData.h"
#include "QzPasswordHash.h"
#include "QzSettingsFile.h"

namespace {

constexpr char kSection[] = "user ";

// A value the file holds as given: not empty, on one line, no blanks at
// either end.
bool Writable(const std::string& value) {
    return !value.empty() && value.find_first_of("\r\n") == std::string::npos &&
           QzSettingsFile::Trim(value) == value;
}

} // namespace

QzStatus QzServerUsers::Read(const std::string& directory, std::vector<QzServerUser>& users) {
    users.clear();
    const std::string path = directory + "/" + kFileName;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return 0;
    }
    std::vector<QzSettingsFile::Line> lines;
    if (!S_ISREG(info.st_mode) || QzSettingsFile::Read(path, lines) != 0) {
        return QzFail(QZ_ERR_SERVER_SETTINGS, path);
    }
    // Gathered aside: a malformed line further down leaves the caller with the empty list, not
    // with the users read up to there.
    std::vector<QzServerUser> read;
    for (const QzSettingsFile::Line& line : lines) {
        if (line.key.empty()) {
            if (line.section.compare(0, sizeof kSection - 1, kSection) != 0) {
                return QzFail(QZ_ERR_SERVER_SETTINGS, path);
            }
            read.push_back(
                {QzSettingsFile::Trim(line.section.substr(sizeof kSection - 1)), "", {}});
        } else if (QzNameEquals(line.key, "password") && read.back().passwordHash.empty()) {
            // A second password line finds the hash already set and falls through to the error
            // branch. read.back() is there because QzSettingsFile::Read refuses a key before the
            // first section.
            read.back().passwordHash = line.value;
        } else if (QzNameEquals(line.key, "group") && !line.value.empty()) {
            read.back().groups.push_back(line.value);
        } else {
            return QzFail(QZ_ERR_SERVER_SETTINGS, path);
        }
    }
    // A section without a password line, or with an empty one, shows up here, since the loop above
    // looks at one line at a time.
    for (const QzServerUser& user : read) {
        if (user.name.empty() || user.passwordHash.empty()) {
            return QzFail(QZ_ERR_SERVER_SETTINGS, path);
        }
    }
    users = std::move(read);
    return 0;
}

QzStatus QzServerUsers::Write(const std::string& directory,
                              const std::vector<QzServerUser>& users) {
    // Two names count as one when their abbreviated forms give the same key, so two spellings of
    // one full name are refused as a duplicate.
    std::set<std::string> names;
    for (const QzServerUser& user : users) {
        if (!Writable(user.name) || !Writable(user.passwordHash) ||
            !names.insert(QzNameKey(QzNames::Abbreviate(user.name))).second) {
            return QZ_ERR_INVALID_ARG;
        }
        for (const std::string& group : user.groups) {
            if (!Writable(group)) {
                return QZ_ERR_INVALID_ARG;
            }
        }
    }
    std::string text = "; The users of this server, with the salted hashes of their passwords.\n";
    for (const QzServerUser& user : users) {
        text += "[" + std::string(kSection) + user.name + "]\npassword=" + user.passwordHash + "\n";
        for (const std::string& group : user.groups) {
            text += "group=" + group + "\n";
        }
    }
    // Written beside the file and renamed over it: never half a file.
    const std::string path = directory + "/" + kFileName;
    const std::string partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        return QzFail(QZ_ERR_FILE_IO, partial);
    }
    // The mode is set before the text is written, so no hash is in the file while it still has its
    // default mode.
    const bool written = chmod(partial.c_str(), 0600) == 0 &&
                         std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return QzFail(QZ_ERR_FILE_IO, path);
    }
    return 0;
}

QzStatus QzServerUsers::SignIn(const std::vector<QzServerUser>& users, const std::string& login,
                               const char* password, QzIdentity& identity) {
    const QzServerUser* found = nullptr;
    for (const QzServerUser& user : users) {
        if (QzNames::Same(user.name, login)) {
            found = &user;
            break;
        }
    }
    if (found == nullptr && login.find('/') == std::string::npos) {
        int matches = 0;
        for (const QzServerUser& user : users) {
            // No break here, because the matches have to be counted: a common name shared by two
            // users gives 2 and is refused, while either full name still signs in above.
            if (QzNameEquals(QzNames::CommonName(user.name), QzNames::Abbreviate(login))) {
                found = &user;
                ++matches;
            }
        }
        if (matches > 1) {
            found = nullptr; // a common name of two users names neither
        }
    }
    if (found == nullptr) {
        // The same work as for a known user, so that time does not tell
        // whether the name exists.
        if (!users.empty()) {
            QzPasswordHash::Verify(users.front().passwordHash, password);
        }
        return QZ_ERR_SIGN_IN;
    }
    if (!QzPasswordHash::Verify(found->passwordHash, password)) {
        return QZ_ERR_SIGN_IN;
    }
    // The identity carries the stored spelling of the name, not the one typed in. A refused login
    // leaves `identity` as it was.
    identity.userName = found->name;
    identity.checked = true;
    identity.groups = found->groups;
    return 0;
}
