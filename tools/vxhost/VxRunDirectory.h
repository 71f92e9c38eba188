#pragma once

#include <string>

// The run's own temporary directory, "vxhost-<pid>-XXXXXX" (mode 0700) in
// the temporary directory (TMPDIR when its path is ASCII, else /tmp, as for
// the driver's temporary files): every temporary file of the run
// (attachment copies, rich-text pieces, the driver's and the place's work
// files) goes there, because the run points TMPDIR at it. The directory is locked while
// the run lives and removed when it ends. A run killed before that leaves it
// behind; the next run of the same user removes such directories once
// their lock is free and their process is gone.
//
// One per process; the object must outlive everything that makes
// temporary files.
class CVxRunDirectory {
public:
    CVxRunDirectory() = default;
    ~CVxRunDirectory();
    CVxRunDirectory(const CVxRunDirectory&) = delete;
    CVxRunDirectory& operator=(const CVxRunDirectory&) = delete;

    // Removes the stale directories of earlier runs, makes this run's and
    // points TMPDIR at it: 0, or 1 with the message set.
    int Make();
    const std::string& GetPath() const { return m_path; }
    std::string GetErrorMessage() const { return m_errorMessage; }

private:
    std::string m_path;
    int m_lock = -1; // the directory itself, open and locked while the run lives
    std::string m_errorMessage;
};
