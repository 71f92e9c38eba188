/*
 * Each test passes Caught a small function that throws; Caught takes the exception by pointer,
 * reads its message into a local buffer, deletes it and returns the text, so that the tests
 * compare plain strings.
 */
#include "FileException.h"
#include "InvalidArgException.h"
#include "MemoryException.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// What a handler of the system does: catch the pointer, read the message
// into a fixed buffer, delete the exception.
CString Caught(void (*thrower)(), unsigned bufferSize = 1024) {
    char buffer[1024];
    // The filler would show up in the result if a message came without its terminator. Likewise
    // help starts at 99 to prove that the call sets it to 0.
    std::memset(buffer, '#', sizeof buffer);
    try {
        thrower();
    } catch (CException* e) {
        unsigned help = 99;
        const BOOL written = e->GetErrorMessage(buffer, bufferSize, &help);
        e->Delete();
        EXPECT_EQ(help, 0u);
        return written ? CString(buffer) : CString("(none)");
    }
    return "(not thrown)";
}

TEST(CExceptionTest, EachKindGivesItsMessage) {
    EXPECT_EQ(Caught([] { AfxThrowMemoryException(); }), "Out of memory.");
    EXPECT_EQ(Caught([] { AfxThrowInvalidArgException(); }), "Invalid argument.");
    EXPECT_EQ(Caught([] { AfxThrowFileException(CFileException::fileNotFound, 2, "a.txt"); }),
              "a.txt was not found.");
    EXPECT_EQ(Caught([] { AfxThrowFileException(CFileException::accessDenied); }),
              "Access to an unnamed file was denied.");
    EXPECT_EQ(Caught([] { throw new CException; }), "(none)");
}

// The size includes the terminator: 4 leaves room for "Out", 1 for the terminator alone. A null
// buffer or a size of 0 gives FALSE, and with size 0 nothing is written.
TEST(CExceptionTest, MessageIsCutToTheBuffer) {
    EXPECT_EQ(Caught([] { AfxThrowMemoryException(); }, 4), "Out");
    EXPECT_EQ(Caught([] { AfxThrowMemoryException(); }, 1), "");
    CMemoryException e;
    EXPECT_FALSE(e.GetErrorMessage(nullptr, 10));
    char untouched = 'x';
    EXPECT_FALSE(e.GetErrorMessage(&untouched, 0));
    EXPECT_EQ(untouched, 'x');
}

TEST(CExceptionTest, FileExceptionKeepsItsDetails) {
    const CFileException e(CFileException::diskFull, 28, "C:\\out.bin");
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.m_lOsError, 28);
    EXPECT_EQ(e.m_strFileName, "C:\\out.bin");
}

} // namespace
