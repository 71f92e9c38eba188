/*
 * Turns a caller's relative path into a real path under the data directory, and lists the database
 * files there. Resolve splits the path, matches one element after another against the disk, then
 * resolves links and compares the result with the real root. List sends its directory through
 * Resolve first and walks only what that accepts. Two forms of the path are built side by side:
 * the UTF-8 disk path for system calls and the native one shown to callers.
 */
#include "QzPathResolver.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

#include "CharacterSet.h"
#include "QzNoteData.h"

namespace {

bool RealPath(const std::string& path, std::string& real) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) {
        return false;
    }
    real = buffer;
    return true;
}

// Both paths must already be real paths, as the comparison is of text alone. The separator test
// keeps a sibling out: with the root "/srv/data", "/srv/data/a" is inside but "/srv/database" is
// not. The root "/" is its own case because it already ends in the separator.
bool Inside(const std::string& root, const std::string& path) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root == "/" || path[root.size()] == '/'));
}

bool SplitElements(const std::string& relative, std::vector<std::string>& elements) {
    if (!relative.empty() && (relative[0] == '\\' || relative[0] == '/')) {
        return false; // absolute
    }
    std::string element;
    auto flush = [&]() {
        // Empty elements are dropped, so "a\\b/" gives "a" and "b". A colon is refused anywhere in
        // an element, which covers drives such as "C:".
        if (element.empty()) {
            return true;
        }
        if (element == "." || element == ".." || element.find(':') != std::string::npos) {
            return false;
        }
        elements.push_back(element);
        element.clear();
        return true;
    };
    for (char c : relative) {
        if (c == '\\' || c == '/') {
            if (!flush()) {
                return false;
            }
        } else {
            element += c;
        }
    }
    return flush();
}

// Names on disk are UTF-8; the native name of one, false when it has none
// (not UTF-8, or a character outside Windows-1252): such an entry cannot be
// named by a caller and is not listed.
bool NativeName(const std::string& diskName, std::string& native) {
    return ConvertUtf8ToCp1252(diskName, native) == TRUE;
}

// Comparing byte by byte is enough because Windows-1252 has one byte per character; the UTF-8 disk
// names could not be compared this way.
bool SameNativeName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Cp1252ToLower(static_cast<unsigned char>(a[i])) !=
            Cp1252ToLower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The entry of `directory` for the native `name`, exactly or else without
// regard to case, as its disk name and its native name.
bool MatchEntry(const std::string& directory, const std::string& name, const std::string& utf8,
                std::string& disk, std::string& native) {
    // The exact spelling wins, and the directory is then not read at all. lstat also finds a link
    // whose target is missing, which leaves the judgement of links to Resolve.
    struct stat info {};
    if (lstat((directory + "/" + utf8).c_str(), &info) == 0) {
        disk = utf8;
        native = name;
        return true;
    }
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        return false;
    }
    std::vector<std::pair<std::string, std::string>> matches;
    while (dirent* entry = readdir(dir)) {
        std::string entryNative;
        if (NativeName(entry->d_name, entryNative) && SameNativeName(entryNative, name)) {
            matches.emplace_back(entry->d_name, entryNative);
        }
    }
    closedir(dir);
    if (matches.empty()) {
        return false;
    }
    // readdir gives no fixed order, so sorting makes the choice repeatable when names differ only
    // in case: for "a.QDB", the entry "A.qdb" is taken before "a.qdb".
    std::sort(matches.begin(), matches.end());
    disk = matches.front().first;
    native = matches.front().second;
    return true;
}

bool EndsWithQdb(const std::string& name) {
    // A name that is nothing but ".qdb" does not count as a database.
    return name.size() > 4 && QzNameEquals(name.substr(name.size() - 4), ".qdb");
}

void Walk(const std::string& absolute, const std::string& relative, bool recurse,
          std::vector<std::string>& paths) {
    DIR* dir = opendir(absolute.c_str());
    if (dir == nullptr) {
        return;
    }
    // The names are gathered and the directory closed before any recursion, so only one directory
    // is open at a time however deep the tree is.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    for (const std::string& name : names) {
        std::string native;
        if (!NativeName(name, native)) {
            continue;
        }
        std::string path = absolute + "/" + name;
        std::string shown = relative.empty() ? native : relative + "\\" + native;
        struct stat info {};
        // Skipping links keeps the walk inside the tree and stops it from going round in a loop.
        if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
            continue;
        }
        if (S_ISREG(info.st_mode) && EndsWithQdb(name)) {
            paths.push_back(shown);
        } else if (S_ISDIR(info.st_mode) && recurse) {
            Walk(path, shown, recurse, paths);
        }
    }
}

} // namespace

QzStatus QzPathResolver::Resolve(const std::string& dataDirectory, const std::string& relative,
                                 Mode mode, std::string& absolute, std::string& onDisk) {
    std::string root;
    if (!RealPath(dataDirectory, root)) {
        return QzFail(QZ_ERR_DIR_NOT_FOUND, dataDirectory);
    }
    std::vector<std::string> elements;
    if (!SplitElements(relative, elements)) {
        return QzFail(QZ_ERR_INVALID_ARG, relative);
    }
    if (elements.empty() && mode != ExistingDirectory) {
        return QzFail(QZ_ERR_INVALID_ARG, relative);
    }
    std::string current = root;
    std::string shown;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        bool last = i + 1 == elements.size();
        std::string utf8;
        if (ConvertCp1252ToUtf8(elements[i], utf8) != TRUE) {
            return QzFail(QZ_ERR_INVALID_ARG, relative); // no disk name for it
        }
        std::string found;
        std::string native;
        if (!MatchEntry(current, elements[i], utf8, found, native)) {
            // Only the last element of a new file may be missing, and it then keeps the caller's
            // spelling. For "sub\\new.qdb" without a "sub" directory the loop stops at the first
            // element with QZ_ERR_DIR_NOT_FOUND.
            if (last && mode == NewFile) {
                found = utf8;
                native = elements[i];
            } else {
                return QzFail(last && mode == ExistingFile ? QZ_ERR_FILE_NOT_FOUND
                                                           : QZ_ERR_DIR_NOT_FOUND,
                              relative);
            }
        }
        current += "/" + found;
        shown += (shown.empty() ? "" : "\\") + native;
    }
    // Whatever links the path passes through, where it lands must be inside.
    struct stat info {};
    bool exists = stat(current.c_str(), &info) == 0;
    std::string real;
    if (exists) {
        if (!RealPath(current, real) || !Inside(root, real)) {
            return QzFail(QZ_ERR_INVALID_ARG, relative);
        }
    } else {
        // A missing file has no real path, so its parent is resolved and checked instead and the
        // last name is put back on afterwards.
        struct stat link {};
        std::string parent = current.substr(0, current.rfind('/'));
        if (mode != NewFile || lstat(current.c_str(), &link) == 0 || !RealPath(parent, real) ||
            !Inside(root, real)) {
            // A dangling link is refused too: creating through it would write elsewhere.
            return QzFail(mode == NewFile ? QZ_ERR_INVALID_ARG : QZ_ERR_FILE_NOT_FOUND, relative);
        }
        real += "/" + current.substr(current.rfind('/') + 1);
    }
    if (exists) {
        bool isDirectory = S_ISDIR(info.st_mode);
        if (mode == ExistingDirectory && !isDirectory) {
            return QzFail(QZ_ERR_DIR_NOT_FOUND, relative);
        }
        // NewFile also accepts a regular file that already exists; a directory or a device of that
        // name is refused.
        if (mode != ExistingDirectory && !S_ISREG(info.st_mode)) {
            return QzFail(QZ_ERR_FILE_NOT_FOUND, relative);
        }
    }
    // The outputs are set only on success. The absolute path has its links resolved, while the
    // shown path keeps the names of the links it went through.
    absolute = real;
    onDisk = shown;
    return 0;
}

QzStatus QzPathResolver::List(const std::string& dataDirectory, const std::string& directory,
                              DWORD option, std::vector<std::string>& paths) {
    std::string absolute;
    std::string shown;
    QzStatus status = Resolve(dataDirectory, directory, ExistingDirectory, absolute, shown);
    if (status != 0) {
        return status;
    }
    std::vector<std::string> found;
    // Without bit 1 the result is an empty list and still a success, so 4 alone lists nothing and
    // 5 lists the whole tree.
    if (option & 1) {
        Walk(absolute, shown, (option & 4) != 0, found);
    }
    std::sort(found.begin(), found.end());
    paths = std::move(found);
    return 0;
}
