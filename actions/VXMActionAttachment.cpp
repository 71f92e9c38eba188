// The file-attachment action of CVXMAction.
#include "VXMAction.h"

#include "ActionMessages.h"
#include "ModuleState.h"
#include "NextElement.h"
#include "Registry.h"
#include "VXAccessDef.h"
#include "VXAttach.h"
#include "VXFieldInfo.h"
#include "VXMScript.h"
#include "VXMVariable.h"
#include "VXRecordSet.h"
#include "Valtext.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// A private copy of the file to attach: the store deletes the file it attached,
// and the action must never delete a file the system did not create. The copy
// and its directory go when the object does.
class PrivateCopy {
public:
    // Empty Path() when the copy could not be made; `error` says why.
    PrivateCopy(const CString& source, CString& error) {
        std::error_code code;
        std::string pattern = (std::filesystem::temp_directory_path(code) / "vxattachXXXXXX");
        // The error code is tested first, so mkdtemp is not tried without a temporary directory.
        // mkdtemp replaces the six X characters in `pattern` itself, which is why the path is
        // stored only afterwards.
        if (code || mkdtemp(pattern.data()) == nullptr) {
            error = "Cannot make a private directory for the attachment";
            return;
        }
        // Stored before the copy is tried, so the destructor also removes the directory when
        // copying fails.
        m_directory = pattern;
        const std::filesystem::path from(source.GetString());
        // The file keeps its own name, which cannot collide in a directory made for it alone:
        // /data/in/report.pdf becomes report.pdf inside the new directory.
        const std::filesystem::path to = m_directory / from.filename();
        if (!std::filesystem::copy_file(from, to, code) || code) {
            error.Format("Cannot copy the attachment [%s]: %s", source.GetString(),
                         code.message().c_str());
            return;
        }
        // Set last, so a non-empty Path() means that the copy is complete.
        m_path = to.string().c_str();
    }
    ~PrivateCopy() {
        if (!m_directory.empty()) {
            // This overload reports failure through the code instead of throwing a filesystem
            // error out of a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(m_directory, ignored);
        }
    }
    // Two objects with the same directory would each remove it, the first while the other still
    // needs the file.
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    const CString& Path() const { return m_path; }

private:
    std::filesystem::path m_directory;
    CString m_path;
};

// The variable's buffer length: a value of up to 1,023 bytes and its terminator.
constexpr std::int32_t kAttachValueLength = 1024;

// The directories an attachment path may lie in: the registry option
// (';'-separated) or, when none is set, the record set's attachment
// directory.
std::vector<CString> AllowedDirectories(const CVXRecordSet* recordSet) {
    std::vector<CString> directories;
    char text[4096] = "";
    DWORD size = sizeof text;
    const CString key = CString(HKEY_SERVER) + kActionOptionsKey;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, kAttachmentDirectoriesValue, RRF_RT_REG_SZ, nullptr,
                     text, &size) == ERROR_SUCCESS) {
        text[sizeof text - 1] = '\0';
        const CString list(text);
        int start = 0;
        int end = 0;
        for (; GetNextElement(list, start, end, ';') != 0; start = end + 1) {
            CString directory = list.Mid(start, end - start);
            directory.Trim();
            // A blank entry must not get in: as the first directory it would turn the relative
            // path a.txt into /a.txt in ConfinedPath.
            if (!directory.IsEmpty()) {
                directories.push_back(directory);
            }
        }
    } else if (recordSet != nullptr && !recordSet->GetAttachmentDirectory().IsEmpty()) {
        // Used only when the option cannot be read. An option that is present but names no
        // directory leaves the list empty, and ConfinedPath then refuses the path.
        directories.push_back(recordSet->GetAttachmentDirectory());
    }
    return directories;
}

CString RealPath(const CString& path) {
    char resolved[PATH_MAX];
    // realpath follows symbolic links and removes ".." parts, and it fails for a path that does
    // not exist, which gives the empty string here.
    return realpath(path, resolved) != nullptr ? CString(resolved) : CString();
}

// The resolved path of a regular file inside one of the directories; empty
// with `error` set otherwise. A relative path counts from the first
// directory.
CString ConfinedPath(const CString& path, const std::vector<CString>& directories, CString& error) {
    if (directories.empty()) {
        error = "No directory is configured for File Attachment paths";
        return CString();
    }
    const CString joined = path.Left(1) == "/" ? path : directories.front() + "/" + path;
    // Resolved before the comparison below, so a link or ".." that leads out of a directory is
    // judged by where it ends.
    CString resolved = RealPath(joined);
    struct stat status {};
    if (resolved.IsEmpty() || stat(resolved, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "The File Attachment path <" + path + "> is not a file";
        return CString();
    }
    for (const CString& directory : directories) {
        const CString root = RealPath(directory);
        // The added slash stops a mere prefix from matching: for root /data/in the first 9
        // characters of /data/inbox/x are /data/inb, not /data/in/. The root "/" needs its own
        // case, as "//" would match nothing. An unresolved directory must be skipped, because an
        // empty root would match any absolute path.
        if (!root.IsEmpty() && (root == "/" || resolved.Left(root.GetLength() + 1) == root + "/")) {
            return resolved;
        }
    }
    error = "The File Attachment path <" + path + "> lies outside the attachment directories";
    return CString();
}

} // namespace

int CVXMAction::ActionFileAttachment(CPtrArray& fields, CString nameExpression,
                                     CString pathExpression, CVXAccessDef* accessDef,
                                     CVXRecordSet* recordSet, VX_OPERATION /*operation*/) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CVXMVariable variable(fields, kAttachValueLength);
    CString values[2];
    const char* const names[2] = {"VXAttachName", "VXAttachPath"};
    const CString* const expressions[2] = {&nameExpression, &pathExpression};
    const UINT messages[2] = {IDS_SCRIPT_ATTACHMENT_NAME, IDS_SCRIPT_ATTACHMENT_PATH};
    for (int i = 0; i < 2; ++i) {
        variable.Name(names[i]);
        int result = 0;
        // Runs an assignment such as VXAttachPath = expression; the result is then read from
        // `variable`, not from `result`.
        const bool evaluated =
            Script->ExecuteScript(fields, CString(names[i]) + " = " + *expressions[i],
                                  VX_INOUT_INPUT, 0, result, ScriptType) == 0;
        if (evaluated && variable.WasCut(Script->GetLastTextLength()) != 0) {
            // A cut name or path would name another file.
            CString cut;
            cut.Format("The value of %s is longer than %d bytes", names[i],
                       static_cast<int>(kAttachValueLength - 1));
            Logger.LogText(cut, CVXMError::kError);
        } else if (!evaluated) {
            Logger.LogText(Script->GetNativeErrorText(), CVXMError::kError);
        } else {
            values[i] = variable.Value();
            // Only a complete value skips the lines below, which both kinds of failure share.
            continue;
        }
        Logger.LogMessage(messages[i], CVXMError::kError);
        Logger.LogMessage(IDS_FILE_ATTACHMENT, CVXMError::kError);
        return -1;
    }

    CString error;
    // From here on the resolved path is used, not the text the script gave, so the file copied is
    // the one that was checked.
    const CString path = ConfinedPath(values[1], AllowedDirectories(recordSet), error);
    if (path.IsEmpty()) {
        Logger.LogText(error, CVXMError::kError);
        Logger.LogMessage(IDS_FILE_ATTACHMENT, CVXMError::kError);
        return -1;
    }
    CVXRecordSet* rows = recordSet;
    bool opened = false;
    if (rows == nullptr) {
        // Without a record set from the caller, only an insert can supply one of its own.
        if (accessDef == nullptr || accessDef->GetAccessType() != VX_ACCESS_INSERT) {
            Logger.LogText("No record set to attach the file to", CVXMError::kError);
            Logger.LogMessage(IDS_FILE_ATTACHMENT, CVXMError::kError);
            return -1;
        }
        if (accessDef->OpenRecordSet(rows) != 0 || rows == nullptr) {
            Logger.LogText(accessDef->GetNativeErrorText(), CVXMError::kError);
            Logger.LogMessage(IDS_FILE_ATTACHMENT, CVXMError::kError);
            accessDef->CloseRecordSet();
            return -1;
        }
        // Remembers who opened the record set: the exits below close it only if it was opened
        // here, and the caller's stays open.
        opened = true;
        // Moves to the record that the file is to be attached to.
        rows->FetchNextRecord();
    }
    // Lives until the function returns, so the copied file is still there while AttachFile runs.
    const PrivateCopy copy(path, error);
    if (copy.Path().IsEmpty()) {
        Logger.LogText(error, CVXMError::kError);
        Logger.LogMessage(IDS_FILE_ATTACHMENT, CVXMError::kError);
        if (opened) {
            accessDef->CloseRecordSet();
        }
        return -1;
    }
    auto attachment = std::make_unique<CVXAttach>(VX_ATTACH_FILE);
    attachment->PutAttachName(values[0]);
    attachment->PutAttachPath(copy.Path());
    CObArray list;
    // The list holds a plain pointer; the unique_ptr remains the owner.
    list.Add(attachment.get());
    int answer = 0;
    // Any answer but 0 means the file is not stored.
    if (rows->AttachFile(list) != 0) {
        Logger.LogText(rows->GetNativeErrorText(), CVXMError::kError);
        Logger.LogMessage(IDS_FILE_ATTACHMENT, CVXMError::kError);
        answer = -1;
    }
    if (opened) {
        // Closed only after the error text has been read from `rows`.
        accessDef->CloseRecordSet();
    }
    // Drops the pointer without deleting the object, which the unique_ptr frees on return.
    list.RemoveAll();
    return answer;
}
