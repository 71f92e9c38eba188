/*
 * Exercises shared-memory sections through their handles, their views and the system objects
 * behind their names, across threads and forked processes. The usual path is to make a section
 * with Create or CreateWithView, compare what several views show, and finish with Release, after
 * which ObjectExists tells whether the name is gone. The last error belongs to the latest call, so
 * it has to be read before another call of the layer can replace it.
 */
#include "FileMapping.h"

#include "Thread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kSectionSize = 1048576;

// Names of their own per process and test, so parallel runs never meet.
std::string UniqueName(const std::string& base) {
    static int counter = 0;
    return base + "#" + std::to_string(getpid()) + "#" + std::to_string(++counter);
}

// Also returns a handle when the section is already open elsewhere. Only the last error,
// ERROR_SUCCESS or ERROR_ALREADY_EXISTS, tells the two outcomes apart, so callers read it next.
HANDLE Create(const std::string& name, DWORD protect = PAGE_READWRITE) {
    return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protect, 0, kSectionSize,
                              name.c_str());
}

char* View(HANDLE mapping, DWORD access = FILE_MAP_ALL_ACCESS) {
    return static_cast<char*>(MapViewOfFile(mapping, access, 0, 0, kSectionSize));
}

// Makes the section `name` with one view of it; the last error is the one the make left.
::testing::AssertionResult CreateWithView(const std::string& name, HANDLE& handle, char*& view,
                                          DWORD& lastError) {
    handle = Create(name);
    // Read before View runs, because mapping may set the last error again and hide whether the
    // section was new.
    lastError = GetLastError();
    if (handle == nullptr) {
        return ::testing::AssertionFailure() << "no section, error " << lastError;
    }
    view = View(handle);
    if (view == nullptr) {
        return ::testing::AssertionFailure() << "no view, error " << GetLastError();
    }
    return ::testing::AssertionSuccess();
}

// Unmaps the views before closing the handles. Either list may be empty, which lets a test drop
// only one kind of reference. EXPECT is used so that one failure does not stop the remaining
// releases.
void Release(std::initializer_list<const void*> views, std::initializer_list<HANDLE> handles) {
    for (const void* view : views) {
        EXPECT_EQ(UnmapViewOfFile(view), TRUE);
    }
    for (HANDLE handle : handles) {
        EXPECT_EQ(CloseHandle(handle), TRUE);
    }
}

bool ObjectExists(const std::string& name) {
    // Opens without O_CREAT, so asking about an object cannot create it. The descriptor is closed
    // again at once, and any failure to open counts as absence.
    int descriptor = shm_open(SharedMemoryObjectName(name.c_str()).c_str(), O_RDONLY, 0);
    if (descriptor < 0) {
        return false;
    }
    close(descriptor);
    return true;
}

TEST(FileMappingTest, SecondHandleOfTheNameSharesTheSection) {
    std::string name = UniqueName("Body");
    HANDLE first = Create(name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = Create(name);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(first, second);

    // Two views of one handle and one view of the other handle must all show the same memory. The
    // two from the first handle must still have different addresses.
    char* firstView = View(first);
    char* secondView = View(first);
    char* otherView = View(second);
    ASSERT_NE(firstView, nullptr);
    ASSERT_NE(secondView, nullptr);
    ASSERT_NE(otherView, nullptr);
    EXPECT_NE(firstView, secondView);
    std::strcpy(firstView, "written once");
    // Writing the last byte as well shows that the views share the full length, not just the first
    // page.
    firstView[kSectionSize - 1] = 'Z';
    EXPECT_STREQ(secondView, "written once");
    EXPECT_STREQ(otherView, "written once");
    EXPECT_EQ(otherView[kSectionSize - 1], 'Z');

    Release({firstView, secondView, otherView}, {first, second});
}

TEST(FileMappingTest, SectionLivesWhileAHandleOrViewIsOpen) {
    std::string name = UniqueName("Lifetime");
    HANDLE first = nullptr;
    char* view = nullptr;
    DWORD made = 0;
    ASSERT_TRUE(CreateWithView(name, first, view, made));
    std::strcpy(view, "kept");
    EXPECT_EQ(CloseHandle(first), TRUE);
    EXPECT_STREQ(view, "kept") << "a view outlives its handle";

    HANDLE again = nullptr;
    char* againView = nullptr;
    // The first handle is closed by now, so the older view alone must have kept the section and
    // its text.
    ASSERT_TRUE(CreateWithView(name, again, againView, made));
    EXPECT_EQ(made, ERROR_ALREADY_EXISTS) << "the open view keeps the section";
    EXPECT_STREQ(againView, "kept");
    // With both views gone, the second handle is the only reference left, and it must be enough to
    // keep the object.
    Release({againView, view}, {});
    EXPECT_TRUE(ObjectExists(name));
    Release({}, {again});
    EXPECT_FALSE(ObjectExists(name)) << "the last close removes the object";

    HANDLE fresh = nullptr;
    char* freshView = nullptr;
    // The name is reused after its object was removed, so this must count as a new section and
    // show none of the old text.
    ASSERT_TRUE(CreateWithView(name, fresh, freshView, made));
    EXPECT_EQ(made, ERROR_SUCCESS);
    EXPECT_EQ(freshView[0], '\0') << "a new section starts zeroed";
    Release({freshView}, {fresh});
}

TEST(FileMappingTest, OpenFindsOnlyAnOpenSection) {
    std::string name = UniqueName("Open");
    // Opening must fail for a name nobody has created; unlike Create, it does not make the
    // section.
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    HANDLE made = nullptr;
    char* view = nullptr;
    DWORD error = 0;
    ASSERT_TRUE(CreateWithView(name, made, view, error));
    std::strcpy(view, "shared");
    // The section itself is writable, but this handle asks only for reading, so the limit checked
    // next comes from the handle.
    HANDLE opened = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(MapViewOfFile(opened, FILE_MAP_WRITE, 0, 0, 0), nullptr) << "opened for reading only";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    const char* readView = View(opened, FILE_MAP_READ);
    ASSERT_NE(readView, nullptr);
    EXPECT_STREQ(readView, "shared");
    Release({readView, view}, {opened, made});
}

TEST(FileMappingTest, AnotherProcessSharesTheSectionAndItsEndRemovesNothing) {
    std::string name = UniqueName("Process");
    HANDLE mine = nullptr;
    char* view = nullptr;
    DWORD made = 0;
    ASSERT_TRUE(CreateWithView(name, mine, view, made));

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code, since a gtest failure recorded in its copy of
    // memory would not reach the parent. _exit also skips the exit handlers and stream flushing
    // inherited from the parent.
    if (child == 0) {
        HANDLE theirs = Create(name);
        bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        char* theirView = theirs != nullptr ? View(theirs) : nullptr;
        if (theirView != nullptr) {
            std::strcpy(theirView, "from the child");
            UnmapViewOfFile(theirView);
        }
        // The child closes its own handle before it ends, and the parent then checks that this did
        // not remove the object the parent still uses.
        bool closed = theirs != nullptr && CloseHandle(theirs) == TRUE;
        _exit(existed && theirView != nullptr && closed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_STREQ(view, "from the child");
    EXPECT_TRUE(ObjectExists(name)) << "this process still holds it";
    Release({view}, {mine});
    EXPECT_FALSE(ObjectExists(name));
}

TEST(FileMappingTest, SectionOfADeadProcessCountsAsGone) {
    std::string name = UniqueName("Dead");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE theirs = Create(name);
        char* theirView = theirs != nullptr ? View(theirs) : nullptr;
        if (theirView != nullptr) {
            std::strcpy(theirView, "stale");
        }
        _exit(theirView != nullptr ? 0 : 1); // dies without closing
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Nobody closed the section, so its object is still there under the name when the parent makes
    // its own.
    EXPECT_TRUE(ObjectExists(name));

    HANDLE mine = nullptr;
    char* view = nullptr;
    DWORD made = 0;
    ASSERT_TRUE(CreateWithView(name, mine, view, made));
    // Finding the leftover object must not be reported as ERROR_ALREADY_EXISTS, because no live
    // process holds it.
    EXPECT_EQ(made, ERROR_SUCCESS);
    EXPECT_EQ(view[0], '\0') << "the dead process's bytes are gone";
    Release({view}, {mine});
    EXPECT_FALSE(ObjectExists(name));
}

TEST(FileMappingTest, HostileNamesStayInsideTheNamespace) {
    // Each object name must start with the effective user id, so different users get different
    // names for the same section.
    const std::string prefix = "/tvx-" + std::to_string(geteuid()) + "-";
    const std::vector<std::string> names = {
        "../../etc/passwd",
        "a/b",
        "a_b",
        "/",
        "\\\\Global\\Section",
        std::string(5000, 'n'),
        "name with blanks",
        "caf\xC3\xA9",
        "..",
    };
    std::vector<std::string> objects;
    for (const std::string& name : names) {
        std::string object = SharedMemoryObjectName(name.c_str());
        EXPECT_EQ(object.rfind(prefix, 0), 0u) << name;
        // The search starts at index 1 because the slash at index 0 belongs to the object name; a
        // further one would act as a path separator.
        EXPECT_EQ(object.find('/', 1), std::string::npos) << name;
        // The name of 5000 characters shows that long names have to be shortened.
        EXPECT_LE(object.size(), 100u) << name;
        // Comparing with every earlier result proves that cleaning or shortening does not make two
        // of these names collide.
        for (const std::string& earlier : objects) {
            EXPECT_NE(object, earlier) << name;
        }
        objects.push_back(object);
    }

    // "a/b" and "a_b" look alike once cleaned, but are two sections.
    std::string slash = UniqueName("a/b");
    std::string underscore = UniqueName("a_b");
    HANDLE first = nullptr;
    HANDLE second = nullptr;
    char* firstView = nullptr;
    char* secondView = nullptr;
    DWORD made = 0;
    ASSERT_TRUE(CreateWithView(slash, first, firstView, made));
    ASSERT_TRUE(CreateWithView(underscore, second, secondView, made));
    EXPECT_EQ(made, ERROR_SUCCESS);
    std::strcpy(firstView, "slash");
    // The text written to the first section must not show up here, which proves the two are
    // separate memory.
    EXPECT_EQ(secondView[0], '\0');
    Release({firstView, secondView}, {first, second});
}

TEST(FileMappingTest, ObjectPlantedUnderOurNameIsRefused) {
    std::string name = UniqueName("Planted");
    std::string object = SharedMemoryObjectName(name.c_str());
    // O_EXCL makes the call fail if the object already exists, so the test knows that it planted
    // this one itself.
    int planted = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(planted, 0);
    // Set separately because the umask may remove bits from the mode given to shm_open.
    ASSERT_EQ(fchmod(planted, 0666), 0); // as another user would leave it for us
    // Zeroed because the open-file-description lock command below requires l_pid to be 0.
    struct flock held {};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET;
    held.l_len = 2;
    // This kind of lock belongs to the open file description, not the process, so it conflicts
    // even with locks taken through another descriptor in this same process. An ordinary process
    // lock would not.
    ASSERT_EQ(fcntl(planted, F_OFD_SETLK, &held), 0); // and keep locked, to make us wait
    // The call must come back with a refusal although the lock is never released meanwhile.
    EXPECT_EQ(Create(name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    close(planted);
    shm_unlink(object.c_str());
}

TEST(FileMappingTest, BadCallsAreRefused) {
    std::string name = UniqueName("Bad");
    // The address of a local variable serves as a handle and a view that the layer never gave out.
    int unrelated = 0;
    EXPECT_EQ(
        CreateFileMappingA(&unrelated, nullptr, PAGE_READWRITE, 0, kSectionSize, name.c_str()),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Both halves of the size are zero, and an empty section is refused.
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, name.c_str()),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, 0x40, 0, kSectionSize, name.c_str()),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    HANDLE readOnly = Create(name, PAGE_READONLY);
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(View(readOnly, FILE_MAP_WRITE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A view has to start at a multiple of the mapping granularity, which 100 is not.
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_READ, 0, 100, 0), nullptr) << "unaligned offset";
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_READ, 0, 0, kSectionSize + 1), nullptr)
        << "beyond the end";
    // An offset equal to the size leaves no bytes to map.
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_READ, 0, kSectionSize, 0), nullptr)
        << "offset at the end";
    // The offset is 1048576 - 4096 = 1044480, and length 0 asks for everything from there on, so
    // tail[4095] is the last byte of the section.
    const char* tail =
        static_cast<const char*>(MapViewOfFile(readOnly, FILE_MAP_READ, 0, kSectionSize - 4096, 0));
    ASSERT_NE(tail, nullptr) << "the last page, by offset";
    EXPECT_EQ(tail[4095], '\0');
    EXPECT_EQ(UnmapViewOfFile(tail), TRUE);
    // The same address was valid a moment ago; once unmapped it must be refused like an unknown
    // one.
    EXPECT_EQ(UnmapViewOfFile(tail), FALSE);
    EXPECT_EQ(UnmapViewOfFile(&unrelated), FALSE);
    EXPECT_EQ(CloseHandle(readOnly), TRUE);
    EXPECT_EQ(CloseHandle(readOnly), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A closed handle must be refused for mapping too, not only for a second close.
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Opens and closes racing with each other: while one handle is held every
// other open must find the same section; once all are closed none is left.
TEST(FileMappingTest, RacingOpensAndClosesAgree) {
    std::string name = UniqueName("Race");
    // The anchored round keeps one handle and view open throughout. The other round lets the
    // section vanish and reappear while the threads run.
    for (bool anchored : {true, false}) {
        HANDLE anchor = nullptr;
        char* anchorView = nullptr;
        DWORD made = 0;
        if (anchored) {
            ASSERT_TRUE(CreateWithView(name, anchor, anchorView, made));
            std::strcpy(anchorView, "anchor");
        }
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        threads.reserve(8);
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                // Eight threads with 40 rounds each give 320 opens and closes per pass, all on one
                // name.
                for (int i = 0; i < 40; ++i) {
                    HANDLE handle = Create(name);
                    // The last error is kept per thread, so the other threads cannot disturb this
                    // value, but View could.
                    DWORD error = GetLastError();
                    char* view = handle != nullptr ? View(handle) : nullptr;
                    // Without an anchor, either a new or an existing section is right, so only the
                    // view counts. With one, the section must already exist and show the anchor's
                    // text.
                    bool good =
                        view != nullptr && (!anchored || (error == ERROR_ALREADY_EXISTS &&
                                                          std::strcmp(view, "anchor") == 0));
                    if (!good || (view != nullptr && UnmapViewOfFile(view) != TRUE) ||
                        (handle != nullptr && CloseHandle(handle) != TRUE)) {
                        // Workers only count failures; the main thread checks the total after
                        // joining them.
                        ++failures;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(failures.load(), 0) << (anchored ? "with" : "without") << " a held handle";
        if (anchored) {
            Release({anchorView}, {anchor});
        }
        // Every reference is released by now, so an object still present would mean that racing
        // closes had lost track of the last one.
        EXPECT_FALSE(ObjectExists(name));
    }
}

// An empty name and a null name both mean an unnamed section. Two of these must not find each
// other as two handles of one name would.
TEST(FileMappingTest, UnnamedSectionsAreEachTheirOwn) {
    HANDLE first = Create("");
    HANDLE second =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSectionSize, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    char* firstView = View(first);
    char* secondView = View(second);
    ASSERT_NE(firstView, nullptr);
    ASSERT_NE(secondView, nullptr);
    firstView[0] = 'x';
    EXPECT_EQ(secondView[0], '\0');
    Release({firstView, secondView}, {first, second});
}

} // namespace
