/*
 * Implements Windows file mapping calls for sections in memory, with POSIX shared memory objects
 * for named sections and memfd for unnamed ones. A Section owns the descriptor, and handles and
 * mapped views share it, so it closes when the last of them is gone. Creating or opening a named
 * section and closing it take a guard lock on the object, which orders these steps across
 * processes. Under that lock a second, shared lock shows whether anyone still holds the section,
 * and the last holder removes the name.
 */
#include "FileMapping.h"

#include "HandleTable.h"
#include "Thread.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Limits the readable part of an object name; the hash of the full name keeps longer names apart.
constexpr std::size_t kNameCharacters = 40;

// Lock bytes on the object: byte 0 guards the open and close steps, byte 1 is
// read-locked by every holder. Open-file-description locks belong to one
// descriptor and go away with it, also when a process dies.
constexpr off_t kGuardByte = 0;
constexpr off_t kHolderByte = 1;

// Returns false with errno set. With `wait` the call blocks until the byte is free, otherwise a
// conflict fails at once.
bool Lock(int descriptor, short type, off_t byte, bool wait) {
    // The braces also zero l_pid, which the open-file-description commands require.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    int result = 0;
    // A signal can interrupt the waiting form, which is no failure, so the call is repeated.
    do {
        result = fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Whether a descriptor other than `descriptor` holds the object.
bool OthersHold(int descriptor) {
    struct flock probe {};
    // Asks whether a write lock could be placed, since a read lock of any other holder would block
    // it. Locks of this descriptor don't conflict with the question, but a second open within the
    // same process has its own locks and does count.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kHolderByte;
    probe.l_len = 1;
    if (fcntl(descriptor, F_OFD_GETLK, &probe) != 0) {
        return true; // when unsure, never remove or clear a section
    }
    return probe.l_type != F_UNLCK;
}

// One open of a section by this process; closed when its handle and all its
// views are gone.
struct Section {
    std::string objectName; // empty for a section without a name
    int descriptor = -1;
    std::size_t size = 0;
    // Limits the views that may be mapped. The descriptor itself is open for writing in either
    // case.
    bool writable = false;

    Section() = default;
    // A copy would close the same descriptor twice and drop the locks while the other copy still
    // relies on them.
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    ~Section() {
        if (descriptor < 0) {
            return;
        }
        // If the guard can't be taken, the name is left in place, because removing it could pull
        // the object from under a process that is just opening it.
        if (!objectName.empty() && Lock(descriptor, F_WRLCK, kGuardByte, true)) {
            Lock(descriptor, F_UNLCK, kHolderByte, false);
            // Both checks run under the guard. An opener waiting for it gets in when the
            // descriptor closes, finds the link count at 0 and starts again with a fresh object.
            if (!OthersHold(descriptor) && StillNamed()) {
                shm_unlink(objectName.c_str());
            }
        }
        close(descriptor); // drops this descriptor's locks
    }

    // Whether the name still leads to this object, so that an object made
    // anew under the name after an outside removal is left alone.
    bool StillNamed() const {
        int other = shm_open(objectName.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (other < 0) {
            return false;
        }
        struct stat mine {};
        struct stat theirs {};
        // Device and inode together identify an object, while the name alone may by now lead to a
        // newer one.
        bool same = fstat(descriptor, &mine) == 0 && fstat(other, &theirs) == 0 &&
                    mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
        close(other);
        return same;
    }
};

struct MappingHandle {
    std::shared_ptr<Section> section;
};

// The entry keeps the section open for as long as the view is mapped, even after its handle is
// closed. The length is stored because munmap needs it and UnmapViewOfFile gets just the address.
struct View {
    std::shared_ptr<Section> section;
    std::size_t length = 0;
};

HandleTable<MappingHandle>& Handles() {
    // Built on first use, so a call made during static initialization elsewhere still finds a
    // ready table.
    static HandleTable<MappingHandle> handles;
    return handles;
}

// Guards every access to Views().
std::mutex& ViewsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<const void*, View>& Views() {
    static std::map<const void*, View> views; // by base address; keeps their sections
    return views;
}

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// The last error is set once the handle is stored, so nothing done on the way can overwrite it. It
// is a parameter because a valid handle may still have to report ERROR_ALREADY_EXISTS.
HANDLE AddHandle(std::shared_ptr<Section> section, DWORD lastError) {
    auto handle = std::make_shared<MappingHandle>();
    handle->section = std::move(section);
    HANDLE result = Handles().Add(std::move(handle));
    SetLastError(lastError);
    return result;
}

HANDLE CreateUnnamed(std::size_t size, bool writable) {
    auto section = std::make_shared<Section>();
    // The object has no name that others could open, so it needs no locks, and the empty
    // objectName makes the destructor just close it.
    section->descriptor = memfd_create("tvx-section", MFD_CLOEXEC);
    if (section->descriptor < 0) {
        return Fail(ErrorFromErrno(errno));
    }
    if (ftruncate(section->descriptor, static_cast<off_t>(size)) != 0) {
        // The section already owns the descriptor and closes it on return, after errno has been
        // translated.
        return Fail(ErrorFromErrno(errno));
    }
    section->size = size;
    section->writable = writable;
    return AddHandle(std::move(section), ERROR_SUCCESS);
}

// Opens the object of `name`, making it with `size` bytes when `create` and
// no one holds it. `existed` tells whether another holder had it open.
DWORD OpenNamed(const char* name, bool create, std::size_t size, bool writable,
                std::shared_ptr<Section>& opened, bool& existed) {
    std::string objectName = SharedMemoryObjectName(name);
    // A few rounds: an object removed between our open and our lock is left
    // for a fresh one.
    for (int round = 0; round < 16; ++round) {
        // Opened for reading and writing even for a read-only section, since a write lock on the
        // guard byte and ftruncate both need a writable descriptor.
        int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
        int descriptor = shm_open(objectName.c_str(), flags, S_IRUSR | S_IWUSR);
        if (descriptor < 0) {
            return ErrorFromErrno(errno);
        }
        // The argument is evaluated before the body runs, so errno is translated before close can
        // change it.
        auto closeWith = [descriptor](DWORD error) {
            close(descriptor);
            return error;
        };
        // Ownership first, before any lock: an object someone else put under
        // our name is never used, nor waited for.
        struct stat info {};
        if (fstat(descriptor, &info) != 0) {
            return closeWith(ErrorFromErrno(errno));
        }
        // Objects made here get mode 0600. A different owner, or any permission bit for group or
        // others, means that the object was not made by this code for this user.
        if (info.st_uid != geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            return closeWith(ERROR_ACCESS_DENIED);
        }
        // The second fstat is needed because size and link count may have changed while waiting
        // for the guard.
        if (!Lock(descriptor, F_WRLCK, kGuardByte, true) || fstat(descriptor, &info) != 0) {
            return closeWith(ErrorFromErrno(errno));
        }
        // The last holder removed the name between the open and the lock. This object can no
        // longer be reached by name, so a process opening the section later would get a different
        // one.
        if (info.st_nlink == 0) {
            close(descriptor);
            continue;
        }
        // Stays true for the rest of the round, because new holders have to pass the guard first.
        existed = OthersHold(descriptor);
        if (!existed) {
            if (!create) {
                // Left behind by a process that died.
                shm_unlink(objectName.c_str());
                return closeWith(ERROR_FILE_NOT_FOUND);
            }
            // Cutting to zero first discards what a dead process left, and growing again then
            // gives zeroed bytes. A single call with the old size would keep the old contents.
            if (ftruncate(descriptor, 0) != 0 ||
                ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
                // Saved first, since shm_unlink may change errno.
                DWORD error = ErrorFromErrno(errno);
                shm_unlink(objectName.c_str());
                return closeWith(error);
            }
            info.st_size = static_cast<off_t>(size);
        }
        auto section = std::make_shared<Section>();
        section->objectName = objectName;
        section->descriptor = descriptor;
        // For an existing section this is its real size, not the requested one: asking for 8192
        // bytes of a section made with 4096 gives 4096. The `section` object owns the descriptor
        // from here on, so later exits must not close it themselves.
        section->size = static_cast<std::size_t>(info.st_size);
        section->writable = writable;
        // Taken while the guard is still held, so no closing process can see the object without a
        // holder and remove its name.
        if (!Lock(descriptor, F_RDLCK, kHolderByte, false)) {
            DWORD error = ErrorFromErrno(errno);
            section->objectName.clear(); // not a holder: leave the object alone
            return error;
        }
        // The descriptor stays open, so the guard must be released explicitly or every other
        // opener would wait for this section to close.
        Lock(descriptor, F_UNLCK, kGuardByte, false);
        opened = std::move(section);
        return ERROR_SUCCESS;
    }
    // Reached when the object was removed under us in all sixteen rounds.
    return ERROR_GEN_FAILURE;
}

std::uint64_t HashName(const char* name) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char* c = name; *c != '\0'; ++c) {
        // The cast keeps bytes above 127 from being sign-extended, which would flip the upper
        // bits. Every process must get the same hash for a name, or they would open different
        // objects.
        hash ^= static_cast<unsigned char>(*c);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES /*attributes*/, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name) {
    // Only sections backed by memory are supported, which callers ask for with
    // INVALID_HANDLE_VALUE.
    if (file != INVALID_HANDLE_VALUE) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (protect != PAGE_READWRITE && protect != PAGE_READONLY) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::uint64_t size = (std::uint64_t{maximumSizeHigh} << 32) | maximumSizeLow;
    // A size above INT64_MAX would turn negative as an off_t. The two halves are joined first, so
    // high 1 and low 0 mean 4294967296 bytes.
    if (size == 0 || size > static_cast<std::uint64_t>(INT64_MAX)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    bool writable = protect == PAGE_READWRITE;
    if (name == nullptr || *name == '\0') {
        return CreateUnnamed(static_cast<std::size_t>(size), writable);
    }
    std::shared_ptr<Section> section;
    bool existed = false;
    DWORD error = OpenNamed(name, true, static_cast<std::size_t>(size), writable, section, existed);
    if (error != ERROR_SUCCESS) {
        return Fail(error);
    }
    // An existing section is a success with a valid handle; the caller learns from the last error
    // that the contents and the size are not new.
    return AddHandle(std::move(section), existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
}

HANDLE OpenFileMappingA(DWORD desiredAccess, BOOL /*inheritHandle*/, LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::shared_ptr<Section> section;
    bool existed = false;
    // Without FILE_MAP_WRITE here, later requests for a writable view on this handle are refused.
    bool writable = (desiredAccess & FILE_MAP_WRITE) != 0;
    DWORD error = OpenNamed(name, false, 0, writable, section, existed);
    if (error != ERROR_SUCCESS) {
        return Fail(error);
    }
    return AddHandle(std::move(section), ERROR_SUCCESS);
}

void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                    SIZE_T bytes) {
    // The local shared_ptr keeps the section alive through the call, even if another thread closes
    // the handle meanwhile.
    std::shared_ptr<MappingHandle> handle = Handles().Find(mapping);
    if (!handle) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    const std::shared_ptr<Section>& section = handle->section;
    std::uint64_t offset = (std::uint64_t{fileOffsetHigh} << 32) | fileOffsetLow;
    auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // mmap accepts offsets at page boundaries. An offset equal to the size is refused as well,
    // since nothing would be left to map.
    if (offset % page != 0 || offset >= section->size) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Zero bytes means up to the end: offset 4096 in a section of 10000 gives 5904.
    std::size_t length = bytes == 0 ? section->size - static_cast<std::size_t>(offset) : bytes;
    bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
    // Compared by subtraction, because offset plus length could overflow. The check above ensures
    // that offset is below the size.
    if (length > section->size - offset || (write && !section->writable)) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    int protection = write ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = mmap(nullptr, length, protection, MAP_SHARED, section->descriptor,
                      static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        return Fail(ErrorFromErrno(errno));
    }
    std::lock_guard<std::mutex> lock(ViewsMutex());
    Views()[view] = View{section, length};
    SetLastError(ERROR_SUCCESS);
    return view;
}

BOOL UnmapViewOfFile(const void* view) {
    // Declared outside the block so that it outlives the lock. Closing a section can wait for
    // another process, which must not hold up other threads' views.
    View released;
    {
        std::lock_guard<std::mutex> lock(ViewsMutex());
        // Looks for the exact address that MapViewOfFile returned; a pointer into the middle of a
        // view is not found.
        auto found = Views().find(view);
        if (found == Views().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        released = std::move(found->second);
        // The entry goes before the mapping does. Once munmap frees the address, another thread's
        // mmap may get it and store its own entry under the same key.
        Views().erase(found);
    }
    munmap(const_cast<void*>(view), released.length);
    SetLastError(ERROR_SUCCESS);
    return TRUE; // `released` may close the section, outside the lock
}

BOOL CloseHandle(HANDLE object) {
    // Drops the handle's share of the section. Mapped views keep theirs, so they remain usable
    // until they are unmapped.
    if (!Handles().Remove(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Builds the object name from the user id, up to 40 readable characters and a hash of the full
// name. For user 1000, "My Map" gives "/tvx-1000-My_Map-" and 16 hex digits. "My_Map" has the same
// readable part but another hash, so the two normally stay apart.
std::string SharedMemoryObjectName(const char* name) {
    const char* text = name != nullptr ? name : "";
    std::string object = "/tvx-" + std::to_string(geteuid()) + "-";
    for (std::size_t i = 0; i < kNameCharacters && text[i] != '\0'; ++i) {
        char c = text[i];
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.';
        // A slash is among the replaced characters, since an object name may hold one only at its
        // start.
        object += plain ? c : '_';
    }
    // Needs 18 bytes: the dash, 16 digits and the terminating NUL.
    char hash[24];
    std::snprintf(hash, sizeof hash, "-%016llx", static_cast<unsigned long long>(HashName(text)));
    return object + hash;
}
