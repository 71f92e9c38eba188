/*
 * Turns a cause number and a file name into a readable message and throws the exception that
 * carries them. CauseText picks a sentence with a %s in it, GetErrorMessage puts the file name
 * there, and the base class's CopyMessage cuts the result to the caller's buffer.
 */
#include "FileException.h"

namespace {

const char* CauseText(int cause) {
    switch (cause) {
    case CFileException::none:
        return "No error occurred with %s.";
    case CFileException::fileNotFound:
        return "%s was not found.";
    case CFileException::badPath:
        return "%s contains an invalid path.";
    case CFileException::tooManyOpenFiles:
        return "%s could not be opened because there are too many open files.";
    case CFileException::accessDenied:
        return "Access to %s was denied.";
    case CFileException::invalidFile:
        return "An invalid file handle was associated with %s.";
    case CFileException::removeCurrentDir:
        return "%s could not be removed because it is the current directory.";
    case CFileException::directoryFull:
        return "%s could not be created because the directory is full.";
    case CFileException::badSeek:
        return "Seek failed on %s.";
    case CFileException::hardIO:
        return "A hardware I/O error was reported while accessing %s.";
    case CFileException::sharingViolation:
        return "A sharing violation occurred while accessing %s.";
    case CFileException::lockViolation:
        return "A locking violation occurred while accessing %s.";
    case CFileException::diskFull:
        return "Disk full while accessing %s.";
    case CFileException::endOfFile:
        return "An attempt was made to access %s past its end.";
    // Takes genericException as well as any number outside the enum, so the caller never gets a
    // null text.
    default:
        return "An unknown error occurred while accessing %s.";
    }
}

} // namespace

CFileException::CFileException(int cause, LONG osError, const char* fileName)
    : m_cause(cause)
    , m_lOsError(osError)
    , m_strFileName(fileName) {}

BOOL CFileException::GetErrorMessage(char* error, unsigned maxError, unsigned* helpContext) {
    CString message(CauseText(m_cause));
    // For diskFull and "a.txt" this gives "Disk full while accessing a.txt."; without a name it
    // reads "Disk full while accessing an unnamed file."
    message.Replace("%s", m_strFileName.IsEmpty() ? "an unnamed file" : m_strFileName.GetString());
    return CopyMessage(message, error, maxError, helpContext);
}

void AfxThrowFileException(int cause, LONG osError, const char* fileName) {
    // Made with new because the handler that catches the pointer ends with Delete().
    throw new CFileException(cause, osError, fileName);
}
