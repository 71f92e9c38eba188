#pragma once

#include "Object.h"
#include "String.h"
#include "VXTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

// One attachment file exchanged with a data source: its name in the record,
// the local file that holds it, and for wiki-style attachments the list of its
// earlier versions (each itself a CVXAttach whose name carries "$" and the
// version number).
//
// Ownership: an attachment owns its versions. Attachments handed out in a
// CObArray (detached files, script results) belong to the array's owner.
class CVXAttach : public CObject {
public:
    explicit CVXAttach(VXAttachType type = VX_ATTACH_FILE);
    ~CVXAttach() override;

    CVXAttach(const CVXAttach&) = delete;
    CVXAttach& operator=(const CVXAttach&) = delete;

    VXAttachType GetAttachType() const { return m_type; }

    void PutAttachName(const CString& name) { m_name = name; }
    CString GetAttachName() const { return m_name; }
    void PutAttachPath(const CString& path) { m_path = path; }
    CString GetAttachPath() const { return m_path; }
    void SetFileSize(std::uint64_t size) { m_fileSize = size; }
    std::uint64_t GetFileSize() const { return m_fileSize; }

    // 1 when the file stands for content the data source keeps elsewhere.
    void SetVirtualFlag(int flag) { m_virtual = flag; }
    int GetVirtualFlag() const { return m_virtual; }

    // 1 when the versions carry content of their own (GetVersionContent).
    void SetContentFlag(int flag) { m_contentFlag = flag; }
    int GetContentFlag() const { return m_contentFlag; }

    // Marks the attachment as not stored; the writer adds why.
    void UploadFailed(int flag) { m_uploadFailed = flag; }
    int HasUploadFailed() const { return m_uploadFailed; }
    void SetErrorMessage(const CString& text) { m_errorMessage = text; }
    CString GetErrorMessage() const { return m_errorMessage; }

    // Versions, oldest first. AddVersion takes the object; GetVersion answers
    // null for an index outside the list.
    unsigned short GetVersionCount() const;
    CVXAttach* GetVersion(unsigned short index) const;
    void AddVersion(CVXAttach* version);

    // Members of a version.
    void SetVersionNumber(const CString& number) { m_versionNumber = number; }
    CString GetVersionNumber() const { return m_versionNumber; }
    void SetComment(const CString& comment) { m_comment = comment; }
    CString GetComment() const { return m_comment; }
    void SetDraftFlag(int flag) { m_draft = flag; }
    int GetDraftFlag() const { return m_draft; }
    void SetAuthor(const CString& author) { m_author = author; }
    CString GetAuthor() const { return m_author; }
    void SetCheckInTime(const CString& time) { m_checkInTime = time; }
    CString GetCheckInTime() const { return m_checkInTime; }
    void SetVersionContent(const CString& content) { m_versionContent = content; }
    CString GetVersionContent() const { return m_versionContent; }

private:
    VXAttachType m_type;
    CString m_name;
    CString m_path;
    std::uint64_t m_fileSize = 0;
    int m_virtual = 0;
    int m_contentFlag = 0;
    int m_uploadFailed = 0;
    CString m_errorMessage;
    std::vector<std::unique_ptr<CVXAttach>> m_versions; // owns its versions
    CString m_versionNumber;
    CString m_comment;
    int m_draft = 0;
    CString m_author;
    CString m_checkInTime;
    CString m_versionContent;
};

// Size in bytes of the file at `path`; 0 when there is no such file (or it is
// not a regular file).
std::uint64_t GetFileSize(const char* path);
