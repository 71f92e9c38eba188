// Formula evaluation on the data set's current note.

#include "VzDataSet.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "VzDataSetInternals.h"
#include "VzField.h"
#include "VzForm.h"
#include "nSCRIVA.h"

using namespace vzdataset;

namespace {

constexpr const char* kErrorPrefix = "[Tessaly, RecordSet][Tessaly] ";

constexpr WORD kTextListType = 0x501;

} // namespace

int CVzDataSet::OpenCurrentVzNote(void*& note) {
    return VzCatching(m_errorMessage, 0, [&]() -> int {
        if (OpenCurrentDocument() != 1) {
            return 0;
        }
        // The row's document is open with what the fetch read: the raw note
        // copies it (in the document's own database: members and groups live
        // in the contacts database) instead of reading the file again.
        ScvNote raw = 0;
        if (ScvNoteOpenLoaded(m_currentDocument.GetBody(), &raw) != 0) {
            return 0;
        }
        note = ToPointer(raw);
        return 1;
    });
}

int CVzDataSet::CloseCurrentVzNote(void*& note) {
    if (note != nullptr) {
        ScvNoteClose(ToHandle(note));
        note = nullptr;
    }
    return 1;
}

int CVzDataSet::OpenVzNote(QzDocument document, void*& note) {
    const VzThrowModeScope throwing(1);
    try {
        if (!document.IsOpen() && document.Open(0) != 0) {
            return 0;
        }
        const QzDatabase database = document.GetParentDatabase();
        ScvNote raw = 0;
        if (ScvNoteOpenById(database.GetDatabaseHandle(1), document.GetNoteID(), kRawOpenFlags,
                            &raw) != 0) {
            return 0;
        }
        note = ToPointer(raw);
        return 1;
    } catch (QzStatusException&) {
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}

ScvStatus CVzDataSet::CompileFormula(const CString& formula, DWORD& compiled) {
    compiled = 0;
    // The compiler takes 16-bit lengths; a cut formula would select something else.
    if (formula.GetLength() > 0xFFFF) {
        return QzErrorNumber(QZ_ERR_INVALID_ARG);
    }
    WORD formulaLength = 0;
    ScvStatus compileError = 0;
    WORD line = 0;
    WORD column = 0;
    WORD offset = 0;
    WORD length = 0;
    const ScvStatus status =
        ScvFormulaCompile(nullptr, 0, formula, static_cast<WORD>(formula.GetLength()), &compiled,
                          &formulaLength, &compileError, &line, &column, &offset, &length);
    if (status != 0 && compiled != 0) {
        ScvMemFree(compiled);
        compiled = 0;
    }
    return status;
}

void CVzDataSet::ForgetFilterFormula() {
    if (m_filterCompute != 0) {
        ScvComputeStop(m_filterCompute);
        m_filterCompute = 0;
    }
    if (m_compiledFormula != 0) {
        ScvMemFree(m_compiledFormula);
        m_compiledFormula = 0;
    }
    m_compiledFormulaText = CString();
}

long CVzDataSet::EvaluateFormula(const CString& formula, int& truth) {
    truth = 0;
    m_evaluationStatusText = "";
    long result = 1;
    const VzThrowModeScope throwing(1);
    void* note = nullptr;
    try {
        if (OpenCurrentVzNote(note) != 1) {
            return 2;
        }
        // A filter is evaluated row after row: compiled and its computation
        // started once per text.
        ScvStatus status = 0;
        if (m_filterCompute == 0 || !(m_compiledFormulaText == formula)) {
            ForgetFilterFormula();
            status = CompileFormula(formula, m_compiledFormula);
            if (status == 0) {
                status = ScvComputeStart(0, ScvMemLock(m_compiledFormula), &m_filterCompute);
                ScvMemUnlock(m_compiledFormula);
            }
            if (status == 0) {
                m_compiledFormulaText = formula;
            } else {
                ForgetFilterFormula();
            }
        }
        if (status != 0) {
            SetCError(status);
            result = -1;
        }
        if (result == 1) {
            BOOL matches = 0;
            BOOL modified = 0;
            status = ScvComputeEvaluate(m_filterCompute, ToHandle(note), nullptr, nullptr, &matches,
                                        &modified);
            truth = matches != 0 ? 1 : 0;
            // An evaluation that fails counts as "does not match", as in the
            // client's own selections; the text stays for whoever asks.
            if (status != 0) {
                char text[1024];
                ScvStatusText(status, text, sizeof text);
                m_evaluationStatusText = CString(kErrorPrefix) + text;
            }
        }
        CloseCurrentVzNote(note);
    } catch (QzStatusException& e) {
        CloseCurrentVzNote(note);
        m_errorMessage = VzStatusText(e.GetStatus());
        result = 2;
    } catch (CException* e) {
        CloseCurrentVzNote(note);
        m_errorMessage = VzExceptionText(e);
        e->Delete();
        result = -1;
    }
    return result;
}

long CVzDataSet::EvaluateFormula(const CString& formula, int& length, int& /*second*/,
                                 char* fieldName) {
    CVzField* field = nullptr;
    if (m_form == nullptr || m_form->GetField(fieldName != nullptr ? fieldName : "", field) != 1 ||
        field == nullptr) {
        return -1;
    }
    void* note = nullptr;
    if (OpenCurrentVzNote(note) != 1) {
        return -1;
    }
    long result = -1;
    ScvFormulaHandle compiled = 0;
    ScvStatus status = CompileFormula(formula, compiled);
    if (status != 0) {
        CString detail;
        detail.Format("Formula %s", static_cast<const char*>(formula));
        SetCError(status, detail);
        CloseCurrentVzNote(note);
        return -1;
    }
    void* locked = ScvMemLock(compiled);
    ScvCompute compute = 0;
    status = ScvComputeStart(0, locked, &compute);
    if (status != 0) {
        SetCError(status);
    } else {
        ScvMem value = 0;
        WORD valueLength = 0;
        BOOL matches = 0;
        BOOL modified = 0;
        status =
            ScvComputeEvaluate(compute, ToHandle(note), &value, &valueLength, &matches, &modified);
        if (status == 0) {
            length = valueLength;
            const auto* bytes = static_cast<const BYTE*>(ScvMemLock(value));
            WORD type = 0;
            if (bytes != nullptr && valueLength >= 2) {
                std::memcpy(&type, bytes, sizeof type);
            }
            if (type == kTextListType && valueLength >= 4) {
                // Type, count, one 16-bit length per entry, then the texts:
                // the first text starts after all the lengths.
                WORD count = 0;
                std::memcpy(&count, bytes + 2, sizeof count);
                const DWORD textStart = 4 + 2 * static_cast<DWORD>(count);
                if (count >= 1 && valueLength >= textStart) {
                    WORD firstLength = 0;
                    std::memcpy(&firstLength, bytes + 4, sizeof firstLength);
                    if (textStart + firstLength <= valueLength) {
                        field->TextValue.SetText(std::string(
                            reinterpret_cast<const char*>(bytes + textStart), firstLength));
                    }
                }
            }
            ScvMemUnlock(value);
            ScvMemFree(value);
            ScvComputeStop(compute);
            result = 1;
        } else {
            SetCError(status);
        }
    }
    ScvMemUnlock(compiled);
    ScvMemFree(compiled);
    CloseCurrentVzNote(note);
    return result;
}

long CVzDataSet::EvaluateRuleFormula(const CString& /*formula*/, int& /*result*/) {
    return 1;
}

void CVzDataSet::SetCError(WORD status) {
    SetCError(status, nullptr);
}

void CVzDataSet::SetCError(WORD status, const char* detail) {
    char message[1025] = {};
    const WORD messageLength = ScvStatusText(status & 0x3FFF, message, sizeof message);
    char translated[1025] = {};
    const WORD translatedLength = ScvTranslate(SCV_TRANSLATE_CLIENT_TO_NATIVE, message,
                                               messageLength, translated, sizeof translated);
    std::string text(translated, translatedLength < sizeof translated ? translatedLength : 0);
    if (detail != nullptr && *detail != '\0') {
        // Joined as the place's other status messages join their detail; the
        // message, the separator and the detail together stay within 1024 bytes.
        const std::string joined = std::string(". ") + detail;
        const std::size_t room = text.size() < 1024 ? 1024 - text.size() : 0;
        text.append(joined, 0, std::min(joined.size(), room));
    }
    SetErrorMessage(CString(kErrorPrefix) + text.c_str());
}
