/*
 * Exports the place browser as plain functions. VzBrowser2 passes fixed buffer sizes to
 * VzBrowser2Sized, which wraps the C strings and calls VzBrowser, which runs the dialog through
 * RunDialog. GetVzSubRoomName uses the dialog object without giving it a window. The exported
 * functions turn exceptions into a result of 0, so none reaches the host.
 */
#include "TessalyBrowser.h"

#include "Exception.h"
#include "ModuleState.h"
#include "StringTable.h"
#include "TessalyBrowserDlg.h"
#include "TessalyBrowserWindow.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

const AfxStringEntry kStrings[] = {{1, "Imported From DLL"}};
AFX_STRING_TABLE(kStrings);

// Without a platform to show it on, Qt would end the process; a dialog that
// cannot be made is a result of 0 instead.
bool CanShowWindows() {
    // A host with only a QCoreApplication cannot show widgets, and Qt allows no second application
    // object beside it, so the answer is no.
    if (QApplication::instance() != nullptr) {
        return qobject_cast<QApplication*>(QApplication::instance()) != nullptr;
    }
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

int RunDialog(int kind, CString* server, const CString& password, CString* selectedPath,
              CString* subRoomPath, CString* relativePath) {
    // Emptied before the early returns, so a caller never reads an old path after a failure.
    if (selectedPath != nullptr) {
        *selectedPath = "";
    }
    if (!CanShowWindows()) {
        return 0;
    }
    // The host may have no application object of its own: this one lives
    // for the one dialog.
    std::unique_ptr<QApplication> application;
    // QApplication keeps references to argc and argv for as long as it lives, so they must not be
    // locals on the stack.
    static int argc = 1;
    static char name[] = "TessalyBrowser";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        application = std::make_unique<QApplication>(argc, argv);
    }
    // Declared after the application and therefore destroyed before it.
    std::unique_ptr<CTessalyBrowserDlg> dialog(new (std::nothrow) CTessalyBrowserDlg());
    if (!dialog) {
        return 0;
    }
    int result = 0;
    {
        // The inner scope ends the window before the dialog, and the dialog is detached from it
        // first so that it keeps no pointer to a destroyed view.
        CTessalyBrowserWindow window;
        dialog->SetView(&window);
        result =
            dialog->RunBrowser(kind, server, password, selectedPath, subRoomPath, relativePath);
        dialog->SetView(nullptr);
    }
    return result;
}

// Copies `text` with its NUL when it fits `size` bytes.
bool Fits(const CString& text, std::size_t size) {
    // Strictly less, to leave a byte for the NUL: 9 characters fit a buffer of 10, 10 do not.
    return static_cast<std::size_t>(text.GetLength()) < size;
}

void CopyOut(char* buffer, std::size_t size, const CString& text) {
    if (buffer != nullptr && size > 0) {
        // Text that is too long is not cut off, as a shortened path could name another place; the
        // buffer gets an empty string.
        const std::size_t length = Fits(text, size) ? text.GetLength() : 0;
        std::memcpy(buffer, text.GetString(), length);
        buffer[length] = '\0';
    }
}

int CopyResults(int result, const CString& selected, char* selectedBuffer, std::size_t selectedSize,
                const CString& subRoom, char* subRoomBuffer, std::size_t subRoomSize) {
    // With any result but 1 the caller's buffers are left untouched.
    if (result != 1) {
        return result;
    }
    // Both texts are checked before either is copied, so the caller gets both paths or, with a
    // result of 0, two empty strings.
    if (!Fits(selected, selectedSize) || !Fits(subRoom, subRoomSize) || selectedBuffer == nullptr ||
        subRoomBuffer == nullptr) {
        CopyOut(selectedBuffer, selectedSize, "");
        CopyOut(subRoomBuffer, subRoomSize, "");
        return 0;
    }
    CopyOut(selectedBuffer, selectedSize, selected);
    CopyOut(subRoomBuffer, subRoomSize, subRoom);
    return 1;
}

} // namespace

extern "C" int VzBrowser(int kind, CString* server, CString password, CString* selectedPath,
                         CString* subRoomPath, CString* relativePath) {
    try {
        return RunDialog(kind, server, password, selectedPath, subRoomPath, relativePath);
    } catch (CException* exception) {
        // These exceptions are thrown as pointers, so the handler has to release the object.
        exception->Delete();
    } catch (...) {
    }
    return 0;
}

extern "C" int GetVzSubRoomName(CString server, CString password, CString placeName,
                                CString databaseName, CString* subRoomPath, CString* relativePath,
                                int* found) {
    int result = 0;
    try {
        std::unique_ptr<CTessalyBrowserDlg> dialog(new (std::nothrow) CTessalyBrowserDlg());
        if (dialog) {
            // The server, password and relative path must be set before the search that uses them.
            dialog->SetServerName(server);
            dialog->SetPassword(password);
            dialog->SetRelativePath(relativePath != nullptr ? *relativePath : CString());
            result = dialog->FindSubRoomName(placeName, databaseName, subRoomPath, found);
            dialog->Disconnect();
            return result;
        }
    } catch (CException* exception) {
        exception->Delete();
    } catch (...) {
    }
    // Reached only when the dialog could not be made or something threw; the outputs are cleared
    // so that no half-finished result is read.
    if (subRoomPath != nullptr) {
        *subRoomPath = "";
    }
    if (found != nullptr) {
        *found = 0;
    }
    return 0;
}

int VzBrowser2Sized(int kind, const char* server, const char* password, char* selectedPath,
                    std::size_t selectedSize, char* subRoomPath, std::size_t subRoomSize,
                    const char* relativePath) {
    // Makes this module's state current until the function returns.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    try {
        // Local copies: whatever the dialog writes to the server name or relative path is dropped,
        // and only the two result paths go back.
        CString serverName(server);
        CString relative(relativePath);
        CString selected;
        CString subRoom;
        const int result =
            VzBrowser(kind, &serverName, CString(password), &selected, &subRoom, &relative);
        return CopyResults(result, selected, selectedPath, selectedSize, subRoom, subRoomPath,
                           subRoomSize);
    } catch (CException* exception) {
        exception->Delete();
    } catch (...) {
    }
    return 0;
}

int VzBrowser2(int kind, char* server, char* password, char*& selectedPath, char*& subRoomPath,
               char*& relativePath) {
    // No sizes come from the caller, so both result buffers must hold at least kVzBrowserPathMax
    // bytes. The pointers themselves are not changed, despite being passed by reference.
    return VzBrowser2Sized(kind, server, password, selectedPath, kVzBrowserPathMax, subRoomPath,
                           kVzBrowserPathMax, relativePath);
}
