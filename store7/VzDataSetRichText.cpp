// The data set's rich-text read: a page's body exported into a work file.

#include "VzDataSet.h"

#include "RichTextReader.h"
#include "VzDataSetInternals.h"
#include "VzField.h"
#include "VzForm.h"
#include "nSCRIVA.h"

using namespace vzdataset;

namespace {

constexpr WORD kMaxRichTextNameLength = 1024;

} // namespace

WORD CVzDataSet::GetRTF(void* note, char* itemName, WORD nameLength, void* file, int& failed,
                        WORD mode, int& isHtml) {
    failed = 0;
    isHtml = 0;
    if (itemName == nullptr || nameLength >= kMaxRichTextNameLength) {
        SetErrorMessage("The rich-text item name is missing or longer than 1023 bytes");
        failed = 1;
        return 0;
    }
    const CString name(itemName, nameLength);
    const DWORD raw = ToHandle(note);
    const VzThrowModeScope statuses(0); // the readers look at statuses
    try {
        int ok = 0;
        if (ScvItemFind(raw, name, nameLength, nullptr, nullptr, nullptr, nullptr) == 0) {
            CRichTextReader reader(static_cast<std::FILE*>(file));
            ok = 1;
            const bool html = mode == 0 || mode == 1 || mode == 3;
            if (html || mode == 2) {
                ok = html ? reader.GetMIMEHTML(raw, name, nameLength) : 0;
                isHtml = ok != 0 ? 1 : 0;
                // A part that could not be decoded is lost; no other kind of
                // text may stand in for it as if it had been exported.
                if (ok == 0 && reader.HasDecodingFailed() == 0) {
                    ok = reader.GetMIMEPlainText(raw, name, nameLength);
                }
                if (ok == 0 && reader.HasDecodingFailed() == 0) {
                    QzStatus status = 0;
                    ok = reader.GetPlainText(m_currentDocument, name, status);
                    if (status != 0) {
                        SetCError(static_cast<WORD>(QzErrorNumber(status)));
                    }
                }
            }
            if (ok == 0 && !reader.GetErrorMessage().IsEmpty()) {
                SetErrorMessage(reader.GetErrorMessage());
            }
        } else if (m_staticRTFDepth == 0) {
            ok = GetStaticFieldRTF(name, file, mode, isHtml);
        }
        if (ok == 0) {
            failed = 1;
        }
    } catch (QzStatusException& e) {
        m_errorMessage = VzStatusText(e.GetStatus());
        failed = 1;
    } catch (CException* e) {
        m_errorMessage = VzExceptionText(e);
        e->Delete();
        failed = 1;
    }
    return 0;
}

int CVzDataSet::GetStaticFieldRTF(const CString& itemName, void* file, WORD mode, int& isHtml) {
    CVzField* field = nullptr;
    if (m_vzForm == nullptr || m_vzForm->GetFieldByInternalName(itemName, field) != 1 ||
        field == nullptr || field->GetFieldKind() != VZ_FIELD_STATIC) {
        return 0;
    }
    CString formula;
    formula.Format("h_Type=\"h_Field\" & h_ContainerUNID = \"%s\" & h_SystemName = \"%s\"",
                   static_cast<const char*>(FormulaText(m_vzForm->GetInternalName())),
                   static_cast<const char*>(FormulaText(itemName)));
    QzDocumentArray found;
    if (Query(formula, found) < 1) {
        return 0;
    }
    QzDocument definition = found.Get(0);
    if (definition.Open(0) != 0) {
        return 0;
    }
    // The definition document is current only while its body is exported;
    // the page comes back also when the export throws.
    struct Restore {
        CVzDataSet& dataSet;
        QzDocument previous;
        QzDocument& definition;
        ~Restore() {
            dataSet.m_currentDocument = previous;
            dataSet.m_staticRTFDepth = 0;
            try {
                if (definition.IsOpen()) {
                    definition.Close();
                }
            } catch (QzStatusException&) {
                // Closing drops nothing that was written.
            }
        }
    } restore{*this, m_currentDocument, definition};
    m_currentDocument = definition;
    m_staticRTFDepth = 1;

    int ok = 0;
    void* raw = nullptr;
    if (OpenCurrentVzNote(raw) == 1) {
        char pageBody[] = "PageBody";
        int nestedFailed = 1;
        GetRTF(raw, pageBody, 8, file, nestedFailed, mode, isHtml);
        ok = nestedFailed == 0 ? 1 : 0;
        CloseCurrentVzNote(raw);
    }
    return ok;
}
