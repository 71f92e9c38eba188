// The data set's attachments: listing, detaching, attaching and file versions.

#include "VzDataSet.h"

#include <algorithm>
#include <vector>

#include "TempFile.h"
#include "VXAttach.h"
#include "VzDataSetInternals.h"
#include "VzForm.h"
#include "VzStoreHelpers.h"

using namespace vzdataset;

void FormatStatusText(QzStatus status, CString& text) {
    text.Format("%s", static_cast<const char*>(VzStatusText(status)));
}

namespace {

// Reloads `page` as stored, dropping what a failed write changed in memory.
void DropChanges(QzDocument& page) {
    VzWithThrowMode(0, [&]() {
        page.Close();
        return page.Open(0);
    });
}

// Appends the file time to "h_AttachmentTimes": earlier values joined with
// ";", then "," and the new time.
void AddAttachmentTime(QzDocument& page, const QzDatetime& time) {
    CString joined;
    QzText values;
    if (page.GetItemValue("h_AttachmentTimes", &values) == 0) {
        for (DWORD i = 0; i < values.GetCount(); ++i) {
            joined += i > 0 ? ";" : "";
            joined += values.GetText(i);
        }
        if (!joined.IsEmpty()) {
            joined += ",";
        }
    }
    joined += time.GetText().c_str();
    page.CreateItem("h_AttachmentTimes", QzText(joined), 8, QZ_ITEM_OPTION_REPLACE);
}

// Attaches the file with the mode off, so that a refused file is an answer
// and not an abort; the file time goes to "h_AttachmentTimes".
QzStatus AttachOne(QzDocument& page, const CString& path, const CString& name) {
    return VzWithThrowMode(0, [&]() -> QzStatus {
        QzAttachment attachment;
        QzStatus status = page.CreateAttachment(path, name, 0, &attachment);
        if (status == 0) {
            AddAttachmentTime(page, attachment.GetFileModified());
        }
        return status;
    });
}

void MarkFailed(CVXAttach* attachment, const CString& text) {
    attachment->UploadFailed(1);
    attachment->SetErrorMessage(text);
}

// The name of a version: its name before "$<number>", else the file name of
// its path before that marker.
CString VersionName(CVXAttach* version) {
    const CString marker = "$" + version->GetVersionNumber();
    const CString name = version->GetAttachName();
    const int at = name.Find(marker);
    if (at > 0) {
        return name.Left(at);
    }
    const CString path = version->GetAttachPath();
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    CString file = path.Mid(slash + 1);
    const int cut = file.Find(marker);
    return cut >= 0 ? file.Left(cut) : file;
}

} // namespace

void CVzDataSet::GetAttachments() {
    m_attachmentList = QzAttachmentArray();
    if (!m_currentDocument.IsOpen()) {
        m_currentDocument.Open(0);
    }
    m_currentDocument.GetAttachments(&m_attachmentList);
}

int CVzDataSet::FetchAttachments() {
    m_attachmentCount = 0;
    // Reset, so that a page without the item does not report the last one's.
    m_importedOrgFileName.Empty();
    return VzCatching(m_errorMessage, 0, [&]() -> int {
        GetAttachments();
        m_attachmentCount = static_cast<int>(m_attachmentList.GetCount());
        if (ImportedPageFlag != 0 && m_vzForm != nullptr) {
            if (m_vzForm->GetDisplayName() == "Imported Page") {
                CString file;
                if (VzFirstText(m_currentDocument, "h_HTMLImportOriginalFile", file) == 1) {
                    int cut = file.ReverseFind('/');
                    if (cut < 0) {
                        cut = file.ReverseFind('\\');
                    }
                    m_importedOrgFileName = file.Mid(cut + 1);
                }
            } else if (m_attachmentCount > 0) {
                m_importedOrgFileName = m_attachmentList.Get(0).GetAttachmentName().c_str();
            }
        }
        return 1;
    });
}

int CVzDataSet::HasAttachments() {
    return m_attachmentCount != 0 ? 1 : 0;
}

int CVzDataSet::GetAttachmentName(int index, CString& name) {
    if (index < 0 || index >= m_attachmentCount) {
        return 0;
    }
    name = m_attachmentList.Get(static_cast<DWORD>(index)).GetAttachmentName().c_str();
    return 1;
}

int CVzDataSet::GetAttachmentCount() {
    return m_attachmentCount;
}

int CVzDataSet::Detach(int index, CString path) {
    if (index < 0 || index >= m_attachmentCount) {
        m_errorMessage.Format("No attachment number %d on the page", index);
        return 0;
    }
    const QzStatus status = VzWithThrowMode(
        0, [&]() { return m_attachmentList.Get(static_cast<DWORD>(index)).Detach(path); });
    if (status != 0) {
        FormatStatusText(status, m_errorMessage);
        return 0;
    }
    return 1;
}

long CVzDataSet::AttachFile(CObArray& attachments, CObArray& fields, int versions) {
    const VzThrowModeScope throwing(1);
    QzDocument page = GetCurrentDocument();
    if (page.IsEmpty()) {
        m_errorMessage = "Error creating attachments: there is no current page";
        return -1;
    }
    CString name;
    CString path;
    int failed = 0;
    std::vector<const CVXAttach*> refused; // the files the client refused
    CString refusedNames;                  // their names, joined with ", "
    CString text;
    const int stored = VzCatching(text, 0, [&]() -> int {
        if (!page.IsOpen()) {
            page.Open(0);
        }
        if (page.HasAttachments()) {
            QzAttachmentArray existing;
            page.GetAttachments(&existing);
            for (DWORD i = 0; i < existing.GetCount(); ++i) {
                page.DeleteAttachment(existing.Get(i).GetAttachmentName().c_str());
            }
        }
        for (int i = 0; i < attachments.GetSize(); ++i) {
            auto* attachment = static_cast<CVXAttach*>(attachments[i]);
            if (attachment == nullptr) {
                continue;
            }
            path = attachment->GetAttachPath();
            name = attachment->GetAttachName().IsEmpty() ? path : attachment->GetAttachName();
            const QzStatus status = AttachOne(page, path, name);
            if (status != 0) {
                CString reason;
                FormatStatusText(status, reason);
                MarkFailed(attachment, reason);
                refused.push_back(attachment);
                refusedNames += refusedNames.IsEmpty() ? name : ", " + name;
                ++failed;
            }
        }
        if (failed != 0) {
            return 0;
        }
        page.Save(0);
        return 1;
    });
    if (stored == 0) {
        // The page keeps its attachments as stored; the caller keeps its files.
        DropChanges(page);
        if (failed != 0) {
            m_errorMessage.Format("Error creating attachments: %d of %d files could not be stored",
                                  failed, static_cast<int>(attachments.GetSize()));
        } else {
            m_errorMessage.Format("Error creating attachment %s from path %s. %s",
                                  static_cast<const char*>(name), static_cast<const char*>(path),
                                  static_cast<const char*>(text));
        }
        // Nothing was stored: every file the client did not refuse itself
        // says so too, and why.
        CString why;
        if (failed != 0) {
            why.Format("Not stored: the page takes all its files or none, and %s could not be "
                       "stored",
                       static_cast<const char*>(refusedNames));
        } else {
            why = "Not stored: " + m_errorMessage;
        }
        for (int i = 0; i < attachments.GetSize(); ++i) {
            auto* attachment = static_cast<CVXAttach*>(attachments[i]);
            if (attachment != nullptr &&
                std::find(refused.begin(), refused.end(), attachment) == refused.end()) {
                MarkFailed(attachment, why);
            }
        }
        return -1;
    }
    long result = 0;
    // Each file's versions start from the page and the page type the caller
    // gave, not from where the previous file's chain ended.
    const VzPageType pageType = GetPageType();
    for (int i = 0; i < attachments.GetSize(); ++i) {
        auto* attachment = static_cast<CVXAttach*>(attachments[i]);
        if (attachment == nullptr) {
            continue;
        }
        if (versions == 1) {
            m_currentDocument = page;
            SetPageType(pageType);
            if (UploadVersions(attachment, fields) != 0) {
                result = -1;
            }
            SetPageType(pageType);
        } else {
            SetPageType(VZ_PAGE_MAIN);
        }
        DeleteFileA(attachment->GetAttachPath());
    }
    return result;
}

long CVzDataSet::UploadWikiVersions(CObArray& attachments, CObArray& fields) {
    return AttachFile(attachments, fields, 1);
}

long CVzDataSet::UploadVersions(CVXAttach* attachment, CObArray& fields) {
    const VzThrowModeScope throwing(1);
    QzDocument mainPage = GetCurrentDocument();
    QzDocument previous;
    long result = 0;
    bool anyFailed = false;
    const unsigned short count = attachment->GetVersionCount();
    for (unsigned short i = 0; i < count; ++i) {
        CVXAttach* version = attachment->GetVersion(i);
        if (version == nullptr) {
            continue;
        }
        const CString name = VersionName(version);
        CString text;
        const int stored = VzCatching(text, 0, [&]() -> int {
            if (!previous.IsEmpty()) {
                SetPageType(VZ_PAGE_REVISION);
            }
            SetFieldValueOrAdd(fields, "PageBody", "h_TextInput", version->GetComment());
            result = CreateNewVzDocument(previous, fields);
            if (result != 0 || m_currentDocument.IsEmpty()) {
                text = m_errorMessage;
                return 0;
            }
            QzDocument page = m_currentDocument;
            if (!page.IsOpen()) {
                page.Open(0);
            }
            if (page.HasAttachments()) {
                QzAttachment same;
                if (VzWithThrowMode(0, [&]() { return page.GetAttachment(name, &same); }) == 0) {
                    page.DeleteAttachment(name);
                }
            }
            const QzStatus status = AttachOne(page, version->GetAttachPath(), name);
            if (status != 0) {
                FormatStatusText(status, text);
                DropChanges(page);
                return 0;
            }
            page.Save(0);
            page.Close();
            if (version->GetDraftFlag() == 0) {
                previous = page;
            }
            return 1;
        });
        if (stored == 0) {
            anyFailed = true;
            CString reason;
            reason.Format("Error creating attachment version %s of attachment %s from path %s. %s",
                          static_cast<const char*>(version->GetVersionNumber()),
                          static_cast<const char*>(name),
                          static_cast<const char*>(version->GetAttachPath()),
                          static_cast<const char*>(text));
            MarkFailed(attachment, reason);
            m_errorMessage = reason;
            continue;
        }
        DeleteFileA(version->GetAttachPath());
    }
    if (!previous.IsEmpty()) {
        if (MakeResponse(previous, mainPage) != 0) {
            MarkFailed(attachment, m_errorMessage);
            anyFailed = true;
        }
    }
    return anyFailed ? -1 : result;
}
