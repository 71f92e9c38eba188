// The data set's page writes: insert, update, delete, responses and keys.

#include "VzDataSet.h"

#include "VzDataSetInternals.h"
#include "VzFolder.h"
#include "VzForm.h"
#include "nSCRIVA.h"

using namespace vzdataset;

long CVzDataSet::Insert(CObArray& fields, QzDocument& parent) {
    return InsertPage(fields, parent, GetPageType());
}

long CVzDataSet::Insert(CObArray& fields, CString& parentKey) {
    QzDocument parent;
    if (!parentKey.IsEmpty() && FindParent(parentKey, parent) != 1) {
        parent = QzDocument();
    }
    VzPageType pageType = GetPageType();
    if (pageType == VZ_PAGE_UNSET &&
        (DocumentKind == 4 || DocumentKind == 8 || DocumentKind == 12)) {
        pageType = VZ_PAGE_RESPONSE;
    }
    return InsertPage(fields, parent, pageType);
}

long CVzDataSet::InsertPage(CObArray& fields, QzDocument& parent, VzPageType pageType) {
    const VzThrowModeScope keep; // the form's writers leave the mode on
    if (m_vzForm == nullptr || m_vzFolder == nullptr) {
        m_errorMessage = "Error inserting document, the data set has no form or folder";
        return -1;
    }
    QzDocument document;
    if (StartPageInsert(parent, pageType, document) == 0) {
        return -1;
    }
    CString folderUnid = m_vzFolder->FolderUNID;
    CString folderName = m_vzFolder->GetDisplayName();
    if (m_vzForm->Insert(folderUnid, folderName, fields, document, parent, pageType) != 0) {
        m_errorMessage = m_vzForm->GetErrorMessage();
        return -1;
    }
    VzWithThrowMode(0, [&]() {
        if (m_currentDocument.IsOpen()) {
            m_currentDocument.Close();
        }
        return 0;
    });
    m_currentDocument = document;
    return 0;
}

int CVzDataSet::StartPageInsert(const QzDocument& parent, VzPageType pageType,
                                QzDocument& document) {
    if ((pageType == VZ_PAGE_RESPONSE || pageType == VZ_PAGE_REVISION) && parent.IsEmpty()) {
        m_errorMessage = "Error inserting document, Parent document not found";
        return 0;
    }
    CString text;
    if (CreatePageDocument(document, text) == 0) {
        m_errorMessage = "Error inserting document, " + text;
        return 0;
    }
    return 1;
}

int CVzDataSet::CreatePageDocument(QzDocument& document, CString& text) {
    if (!m_placeDatabase.IsOpen()) {
        text = "the place database is not open";
        return 0;
    }
    return VzStatusStep(text, [&]() -> QzStatus {
        const QzStatus status = m_placeDatabase.CreateDocument(&document);
        return status != 0 ? status : document.SetForm("h_PageUI");
    });
}

int CVzDataSet::OpenForWrite() {
    if (m_vzForm == nullptr || m_vzFolder == nullptr) {
        m_errorMessage = "The data set has no form or folder";
        return 0;
    }
    if (m_currentDocument.IsEmpty()) {
        m_errorMessage = "There is no current page to write";
        return 0;
    }
    CString text;
    const int opened = VzCatching(text, 0, [&]() -> int {
        return VzWithThrowMode(0, [&]() -> int {
            QzStatus status = m_currentDocument.IsOpen() ? 0 : m_currentDocument.Open(0);
            if (status == 0) {
                status = m_currentDocument.SetForm("h_PageUI");
            }
            if (status != 0) {
                text = VzStatusText(status);
                return 0;
            }
            return 1;
        });
    });
    if (opened == 0) {
        m_errorMessage = "The current page cannot be opened: " + text;
    }
    return opened;
}

long CVzDataSet::Update(CObArray& fields) {
    const VzThrowModeScope keep; // the form's writers leave the mode on
    if (OpenForWrite() == 0) {
        return -1;
    }
    CString folderUnid = m_vzFolder->FolderUNID;
    CString folderName = m_vzFolder->GetDisplayName();
    if (m_vzForm->Update(folderUnid, folderName, fields, m_currentDocument, DocumentKind) != 0) {
        m_errorMessage = m_vzForm->GetErrorMessage();
        return -1;
    }
    return 0;
}

long CVzDataSet::UpdateRTF(CVzField* field, CString& html) {
    const VzThrowModeScope keep; // the form's writers leave the mode on
    if (OpenForWrite() == 0) {
        return -1;
    }
    CString folderUnid = m_vzFolder->FolderUNID;
    CString folderName = m_vzFolder->GetDisplayName();
    if (m_vzForm->UpdateRTF(folderUnid, folderName, field, html, m_currentDocument) != 0) {
        m_errorMessage = m_vzForm->GetErrorMessage();
        return -1;
    }
    return 0;
}

long CVzDataSet::GetTSFieldValues(CObArray& fields) {
    const VzThrowModeScope keep; // the form's writers leave the mode on
    if (m_currentDocument.IsEmpty()) {
        return 0;
    }
    if (OpenForWrite() == 0) {
        return -1;
    }
    CString folderUnid = m_vzFolder->FolderUNID;
    if (m_vzForm->GetTSFieldValues(folderUnid, fields, m_currentDocument) != 0) {
        m_errorMessage = m_vzForm->GetErrorMessage();
        return -1;
    }
    return 0;
}

int CVzDataSet::Delete() {
    return 1;
}

long CVzDataSet::DeleteCurrentDoc() {
    if (m_vzForm == nullptr) {
        m_errorMessage = "The data set has no form";
        return -1;
    }
    if (m_vzForm->IsReadOnlyForm() == 1) {
        m_errorMessage.Format("delete on form [%s] is not supported",
                              static_cast<const char*>(m_vzForm->GetDisplayName()));
        return -1;
    }
    if (m_currentDocument.IsEmpty()) {
        m_errorMessage = "There is no current page to delete";
        return -1;
    }
    CString text;
    const int result = VzCatching(text, -1, [&]() -> int {
        return VzWithThrowMode(0, [&]() -> int {
            QzDocumentArray responses;
            QzStatus status = m_currentDocument.IsOpen() ? 0 : m_currentDocument.Open(0);
            if (status == 0) {
                status = m_currentDocument.GetAllResponses(&responses);
                m_currentDocument.Close();
            }
            if (status != 0) {
                // Deleting the page alone would orphan its responses.
                text = "The responses of the page cannot be read, nothing was deleted: " +
                       VzStatusText(status);
                return -1;
            }
            // Parents come before their children in the list: delete from the
            // end, so that a failure never leaves a response without parent.
            for (DWORD i = responses.GetCount(); i > 0; --i) {
                QzDocument response = responses.Get(i - 1);
                if ((status = m_placeDatabase.DeleteDocument(response)) != 0) {
                    text = "A response of the page cannot be deleted: " + VzStatusText(status);
                    return -1;
                }
            }
            if ((status = m_placeDatabase.DeleteDocument(m_currentDocument)) != 0) {
                text = VzStatusText(status);
                return -1;
            }
            return 0;
        });
    });
    if (result != 0) {
        m_errorMessage = text;
    }
    return result;
}

long CVzDataSet::MakeResponse(QzDocument& parent, QzDocument& page) {
    CString text;
    const long result = VzWithThrowMode(1, [&]() -> long {
        const int made = VzCatching(text, -1, [&]() -> int {
            if (!page.IsOpen()) {
                page.Open(0);
            }
            page.MakeResponse(parent);
            QzUniversalID parentId;
            parent.GetUniversalID(&parentId);
            const DWORD flags = 8;
            page.CreateItem("h_PageType",
                            QzText(m_pageType == VZ_PAGE_REVISION ? "h_Revision" : "h_Response"),
                            flags, QZ_ITEM_OPTION_REPLACE);
            page.CreateItem("h_SetParentUnid", QzText(parentId.GetText().c_str()), flags,
                            QZ_ITEM_OPTION_REPLACE);
            page.CreateItem("h_FolderUNID", QzText(""), flags, QZ_ITEM_OPTION_REPLACE);
            page.Save(0);
            return 0;
        });
        return made;
    });
    if (result != 0) {
        m_errorMessage = text;
    }
    return result;
}

int CVzDataSet::FindParent(CString& key, QzDocument& parent) {
    const VzThrowModeScope throwing(1);
    CString text;
    const int found = VzCatching(text, 0, [&]() -> int {
        const CString literal = VzFormulaString(key);
        const char* const subjects[] = {"Computed_Key", "@Text(@DocumentUniqueID)"};
        for (const char* subject : subjects) {
            QzSearchOptions options;
            options.SetNoteType(1);
            QzDocumentArray hits;
            const CString formula = CString("(") + subject + "=" + literal + ")";
            m_placeDatabase.Search(QzFormula(formula), options, &hits);
            if (hits.GetCount() > 0) {
                parent = hits.Get(0);
                return 1;
            }
        }
        return 0;
    });
    if (!text.IsEmpty()) {
        m_errorMessage = text;
    }
    return found;
}

long CVzDataSet::CreateNewVzDocument(QzDocument parent, CObArray& fields) {
    if (m_vzForm == nullptr || m_vzForm->IsReadOnlyForm() == 1) {
        m_errorMessage.Format(
            "Insert into form [%s] is not supported",
            m_vzForm != nullptr ? static_cast<const char*>(m_vzForm->GetDisplayName()) : "");
        return -1;
    }
    try {
        return Insert(fields, parent);
    } catch (QzStatusException&) {
    } catch (CException* e) {
        e->Delete();
    }
    m_errorMessage = "Error creating revision document";
    return -1;
}

int CVzDataSet::CreateComputedKey(QzDatetime& modified) {
    char key[34];
    QzUniversalID id;
    CString text;
    const int result = VzCatching(text, 0, [&]() -> int {
        return VzWithThrowMode(0, [&]() -> int {
            QzStatus status = m_currentDocument.GetUniversalID(&id);
            if (status != 0) {
                text = VzStatusText(status);
                return 0;
            }
            ConvertUNIDToText(&id.GetUNID(), key, sizeof key);
            const QzDatabase database = m_currentDocument.GetParentDatabase();
            ScvNote raw = 0;
            WORD code = ScvNoteOpenById(database.GetDatabaseHandle(1),
                                        m_currentDocument.GetNoteID(), kRawOpenFlags, &raw);
            if (code == 0) {
                // One key item, however often the key is made.
                code = ScvItemSetText(raw, "Computed_Key", key, 32);
                if (code == 0) {
                    code = ScvNoteUpdate(raw, SCV_UPDATE_FORCE);
                }
                QzTimeDate stamp;
                if (code == 0 && ScvNoteGetInfo(raw, SCV_NOTE_MODIFIED, &stamp) == 0) {
                    modified = QzDatetime(stamp);
                }
                ScvNoteClose(raw);
            }
            if (code != 0) {
                text = VzStatusText(code);
                return 0;
            }
            // The page handle reloads what was stored, so that its next save
            // keeps the key.
            if (m_currentDocument.IsOpen()) {
                m_currentDocument.Close();
                m_currentDocument.Open(0);
                m_rowReader.FindItems(m_currentDocument); // of the row being read, if any
            }
            return 1;
        });
    });
    if (result == 0) {
        m_errorMessage = text;
    }
    return result;
}

void CVzDataSet::ConvertUNIDToText(const UNIVERSALNOTEID_tag* id, char* buffer, DWORD length) {
    if (buffer == nullptr || length == 0) {
        return;
    }
    if (id == nullptr) {
        buffer[0] = '\0';
        return;
    }
    std::snprintf(buffer, length, "%08X%08X%08X%08X", static_cast<unsigned>(id->File[1]),
                  static_cast<unsigned>(id->File[0]), static_cast<unsigned>(id->Note[1]),
                  static_cast<unsigned>(id->Note[0]));
}
