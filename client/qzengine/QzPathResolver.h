#pragma once

#include <string>
#include <vector>

#include "QzStatus.h"

// Resolves callers' database paths inside one server's data directory. Paths
// are relative, with "\" or "/" between elements, in the native character
// set (Windows-1252); names on disk are UTF-8, so each element is converted
// on the way in, and names found on disk on the way out (an entry whose name
// has no native form cannot be named and is not listed). Each element is
// matched without regard to case (the server's listing lower-cases place
// names, and the place is then opened under that name). An absolute path, a drive, "."
// or "..", or a symbolic link that leads outside the data directory is
// refused: no file outside it is ever opened or created.
class QzPathResolver {
public:
    enum Mode {
        ExistingFile,      // the file must exist
        ExistingDirectory, // the directory must exist ("" is the data directory)
        NewFile            // the parent must exist; the file may be missing
    };

    // 0 with the absolute path and the relative path in the disk's own
    // letter case with backslashes (native); QZ_ERR_INVALID_ARG for a path that would
    // leave the directory, QZ_ERR_FILE_NOT_FOUND / QZ_ERR_DIR_NOT_FOUND.
    static QzStatus Resolve(const std::string& dataDirectory, const std::string& relative,
                            Mode mode, std::string& absolute, std::string& onDisk);

    // Database files (".qdb", any case) under `directory`: with option bit 1
    // the databases, with bit 4 also those of sub-directories. Paths are
    // relative to the data directory, in the disk's letter case, with
    // backslashes, sorted. Symbolic links are not followed.
    static QzStatus List(const std::string& dataDirectory, const std::string& directory,
                         DWORD option, std::vector<std::string>& paths);
};
