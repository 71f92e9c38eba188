#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Database files as older clients left them, and files that cannot be
// written, for tests of the store's format steps. Tests that include this
// link SQLite.

// Runs `sql` on the database file at `path` (closed): "" or what failed.
inline std::string ChangeFile(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return error;
}

// Turns the file into one of the first format, which kept no item texts
// beside the notes.
inline std::string MakeFirstFormat(const std::string& path) {
    return ChangeFile(path, "DROP INDEX notes_design; DROP INDEX notes_h_type; "
                            "DROP INDEX notes_h_system_name; ALTER TABLE notes DROP COLUMN h_type; "
                            "ALTER TABLE notes DROP COLUMN h_system_name; PRAGMA user_version=1");
}

// Turns the file into one whose upgrade from the first format stopped after
// the notes up to `lastFilled`: the later ones lack their texts, and there
// are no indexes yet.
inline std::string MakeHalfUpgraded(const std::string& path, int lastFilled) {
    return ChangeFile(path, "DROP INDEX notes_design; DROP INDEX notes_h_type; "
                            "DROP INDEX notes_h_system_name; UPDATE notes SET h_type=NULL, "
                            "h_system_name=NULL WHERE note_id>" +
                                std::to_string(lastFilled) + "; PRAGMA user_version=2");
}

// Turns the file into one of the third format, whose design notes had no
// index of their own.
inline std::string MakeThirdFormat(const std::string& path) {
    return ChangeFile(path, "DROP INDEX notes_design; PRAGMA user_version=3");
}

// The file's PRAGMA user_version, -1 when it cannot be read.
inline int FormatVersionOf(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    int version = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
        version = sqlite3_column_int(query, 0);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return version;
}

// Takes the write permission from a file while it lives: the file is made
// immutable for the superuser, whom permissions do not stop, and read-only
// for anyone else. Made() is false when this system allows neither.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string path)
        : m_path(std::move(path)) {
        if (geteuid() != 0) {
            m_made = chmod(m_path.c_str(), 0444) == 0;
            return;
        }
        m_made = SetImmutable(true);
    }
    ~ReadOnlyFile() {
        if (!m_made) {
            return;
        }
        if (geteuid() != 0) {
            chmod(m_path.c_str(), 0644);
        } else {
            SetImmutable(false);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool Made() const { return m_made; }

private:
    bool SetImmutable(bool immutable) const {
        const int fd = open(m_path.c_str(), O_RDONLY);
        int flags = 0;
        bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) {
            close(fd);
        }
        return done;
    }

    std::string m_path;
    bool m_made = false;
};
