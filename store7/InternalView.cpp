#include "InternalView.h"

#include <algorithm>
#include <string>

#include "ITessaly.h"
#include "IVzFolder.h"
#include "QzItemCodec.h"
#include "StoreClient.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "nSCRIVA.h"

namespace {

constexpr const char* kUnableToCreate = "Unable to create internal view.";
constexpr int kMaxTitleBytes = 1023;
// The compiled selection, column formulas merged in, is one formula block of
// at most 65,535 bytes; its text is held whole up to that size.
constexpr int kMaxFormulaBytes = 65535;
constexpr const char* kFormulaTooLong =
    " The selection formula with its columns is longer than the formula limit of 65535 bytes.";
constexpr int kMaxColumnBytes = 255;
constexpr int kMaxViewNumber = 99;

// Stores the low 16 bits of `value`, low byte first whatever the machine's own byte order: 0x4356
// becomes 0x56, 0x43. Higher bits are dropped without notice, and `out` must already hold at + 2
// bytes, since indexing does not grow it.
void PutWord(std::string& out, std::size_t at, unsigned value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The low word goes first, so 0x0A000001 lands as the bytes 01 00 00 0A. Four bytes from `at` on
// must exist.
void PutLong(std::string& out, std::size_t at, unsigned long value) {
    PutWord(out, at, static_cast<unsigned>(value & 0xFFFF));
    PutWord(out, at + 2, static_cast<unsigned>((value >> 16) & 0xFFFF));
}

// The formula a pseudo-column sorts by; other names stay as they are.
CString ColumnFormula(const CString& name) {
    static const struct {
        const char* name;
        const char* formula;
    } kReplacements[] = {
        {"Computed_Key", "@GetField(\"Computed_Key\")+@Text(@DocumentUniqueID)"},
        {"UNID", "@Text(@DocumentUniqueID)"},
        {"$Modified", "@Modified"},
        {"$CREATION_DATE", "@Created"},
        {"$ZQ_DBTitle", "@DBTitle"},
        {"$ZQ_DBFileName", "@Subset((@Explode((@Subset(@DbName;-1));\"\\\\\"));-1)"},
    };
    // Case is ignored, so "unid" matches too. None of the formulas equals a name in the table, so
    // a column rewritten by an earlier call comes back unchanged when the same array is used
    // again.
    for (const auto& replacement : kReplacements) {
        if (name.CompareNoCase(replacement.name) == 0) {
            return replacement.formula;
        }
    }
    return name;
}

// Native text into the client's character set, the buffer sized to the text;
// false when it is longer than `maxBytes` (a cut text would make another view
// than the one asked for) or than the client's 16-bit lengths hold.
bool ToClient(const CString& text, int maxBytes, std::string& out) {
    // The buffer is one byte longer than the text and its size must fit a WORD as well: 65535
    // bytes of text would need 65536, which the cast turns into 0. The longest text accepted is
    // therefore 65534 bytes, even where `maxBytes` is 65535.
    if (text.GetLength() > maxBytes || text.GetLength() >= 0xFFFF) {
        return false;
    }
    std::string buffer(static_cast<std::size_t>(text.GetLength()) + 1, '\0');
    const WORD written = ScvTranslate(SCV_TRANSLATE_NATIVE_TO_CLIENT, text.GetString(),
                                      static_cast<WORD>(text.GetLength()), buffer.data(),
                                      static_cast<WORD>(buffer.size()));
    out.assign(buffer.data(), written);
    return true;
}

// Memory handles and the note of one view write, released on every path.
struct ViewWork {
    ScvNote note = 0;
    ScvFormulaHandle selection = 0;
    ScvFormulaHandle column = 0;
    // A zero handle means that nothing is held. WriteView sets `column` back to zero after freeing
    // it in its loop; without that the block would be freed a second time here.
    ~ViewWork() {
        if (column != 0) {
            ScvMemFree(column);
        }
        if (selection != 0) {
            ScvMemFree(selection);
        }
        if (note != 0) {
            ScvNoteClose(note);
        }
    }
};

} // namespace

CInternalView::CInternalView(ITessaly& place)
    : m_place(place) {}

long CInternalView::CreateViewOnTable(CString& formDisplayName, CString& formInternalName,
                                      CString& folderName, IVzFolder* folder, CObArray& columns,
                                      CString& viewName) {
    const CString folderId = folder != nullptr ? folder->FolderUNID : CString();
    DWORD db = 0;
    const int found =
        folderName == "TessalyACL" ? m_place.GetContactDBHandle(db) : m_place.GetDBHandle(db);
    if (found == 0 || db == 0) {
        return -1;
    }
    CString selection = BuildSelection(formDisplayName, formInternalName, folderName, folderId);
    if (folderName != "TessalyACL" && folderId != "Index" && folderId != "Room Index") {
        // A folder's pages come with their threads, so that its response
        // tables can be read sorted; the fetch picks the kind.
        selection += " | @AllDescendants";
    }
    return WriteView(db, "$VX" + folderName + "_" + formDisplayName, selection, columns, viewName);
}

CString CInternalView::BuildSelection(const CString& formDisplayName,
                                      const CString& formInternalName, const CString& folderName,
                                      const CString& folderId) {
    const CString kAnd = " & ";
    const CString mainPages = "| @AllDescendants" + kAnd + "h_Type = \"0\"";
    const CString inFolder = kAnd + "h_FolderUNID = " + VzFormulaString(folderId);
    const CString ofForm = kAnd + "h_Form = " + VzFormulaString(formInternalName);
    const bool indexFolder = folderId == "Index" || folderId == "Room Index";
    // An ordinary form "Memo" in folder "AB" gives: SELECT Form ="h_PageUI" & h_Form = "Memo"|
    // @AllDescendants & h_Type = "0" & h_FolderUNID = "AB". The blanks come from the pieces
    // themselves, so a new piece must bring its own.
    CString text = "SELECT Form =\"h_PageUI\"";
    // The order of the tests matters: "All" is settled before the folder name is looked at, so it
    // gets the page conditions in "TessalyACL" too. With "All" only the id "Index" drops the
    // folder condition; for a named form "Room Index" drops it as well. In "TessalyACL" a form
    // other than "All", "Members" and "Groups" keeps the bare SELECT.
    if (formDisplayName == "All" && folderId != "Index") {
        text += mainPages + inFolder;
    } else if (formDisplayName == "All") {
        text += mainPages;
    } else if (folderName != "TessalyACL" && !indexFolder) {
        text += ofForm + mainPages + inFolder;
    } else if (folderName != "TessalyACL") {
        text += ofForm + mainPages;
    } else if (formDisplayName == "Members") {
        text += kAnd + "h_Type = \"h_Member\"";
    } else if (formDisplayName == "Groups") {
        text += kAnd + "h_Type = \"h_Group\"";
    }
    return text;
}

long CInternalView::WriteView(DWORD db, const CString& baseName, const CString& selection,
                              CObArray& columns, CString& viewName) {
    // Declared before the first client call, so that the early returns below need no clean-up of
    // their own.
    ViewWork work;
    ScvStatus status = ScvNoteCreate(db, &work.note);
    if (status != 0) {
        SetCError(status, kUnableToCreate);
        return -1;
    }
    // The look-up of existing names below passes the same 8, so both must change together.
    const WORD viewClass = 8;
    status = ScvNoteSetInfo(work.note, SCV_NOTE_CLASS, &viewClass);
    if (status != 0) {
        SetCError(status, kUnableToCreate);
        return -1;
    }

    // The first free number wins; a namesake is replaced. Any other answer of
    // the look-up moves on to the next number.
    bool named = false;
    for (int n = 1; n <= kMaxViewNumber && !named; ++n) {
        viewName.Format("(%s%d)", baseName.GetString(), n);
        ScvNoteId existing = 0;
        status = ScvFindDesignNote(db, viewName, 8, &existing);
        if (status == SCV_ERR_NO_DESIGN_NOTE) {
            status = 0;
            named = true;
        } else if (status == 0) {
            status = ScvNoteDelete(db, existing, 0);
            if (status != 0) {
                SetCError(status, kUnableToCreate);
                return -1;
            }
            named = true;
        }
    }
    // Reached when none of the 99 look-ups settled a name; `status` still holds the answer to the
    // last one, and that is what gets reported.
    if (!named) {
        SetCError(status, kUnableToCreate);
        return -1;
    }

    std::string title;
    if (!ToClient(viewName, kMaxTitleBytes, title)) {
        m_place.SetErrorMessage(CString("[Tessaly, Database][Tessaly] ") + kUnableToCreate +
                                " The view name is too long.");
        return -1;
    }
    // The item name's length is passed by hand here and in the appends below (6, 8, 11 and 10), so
    // renaming an item means counting again.
    status = ScvItemAppend(work.note, SCV_ITEM_SUMMARY, "$TITLE", 6, QZ_TYPE_TEXT, title.data(),
                           static_cast<DWORD>(title.size()));
    if (status != 0) {
        SetCError(status, kUnableToCreate);
        return -1;
    }

    std::string selectionText;
    if (!ToClient(selection, kMaxFormulaBytes, selectionText)) {
        m_place.SetErrorMessage(CString("[Tessaly, Database][Tessaly] ") + kUnableToCreate +
                                kFormulaTooLong);
        return -1;
    }
    WORD formulaLength = 0;
    ScvStatus compileError = 0;
    WORD line = 0;
    WORD column = 0;
    WORD offset = 0;
    WORD length = 0;
    // The selection is compiled without a name, unlike the columns further down. Its length fits
    // the WORD because ToClient has already refused longer texts.
    status = ScvFormulaCompile(nullptr, 0, selectionText.data(),
                               static_cast<WORD>(selectionText.size()), &work.selection,
                               &formulaLength, &compileError, &line, &column, &offset, &length);
    if (status != 0) {
        // A selection that compiles but does not fit one block has no error position.
        SetCError(status, compileError == 0 ? CString(kUnableToCreate) + kFormulaTooLong
                                            : CString(kUnableToCreate));
        return -1;
    }

    const int count = columns.GetSize();
    // Four buffers grow side by side, one step per column: `records` by 32 bytes, `variable` by
    // the texts and compiled formula, `descriptors` by 7 bytes, `names` by the text. They stay
    // apart until the loop ends because the fixed-size entries of all columns precede the variable
    // bytes in both items.
    std::string records;
    std::string variable;
    std::string descriptors;
    std::string names;
    for (int i = 0; i < count; ++i) {
        auto* field = dynamic_cast<CVXField*>(columns.GetAt(i));
        // The cast gives null for an empty slot as well as for an object that is not a CVXField.
        if (field == nullptr) {
            m_place.SetErrorMessage(CString("[Tessaly, Database][Tessaly] ") + kUnableToCreate +
                                    " A sort column is missing.");
            return -1;
        }
        tagVXFieldInfo info = field->GetFieldInfo();
        const CString replaced = ColumnFormula(info.m_name);
        if (replaced != info.m_name) {
            info.m_name = replaced;
            field->SetFieldInfo(info);
        }
        std::string text;
        if (!ToClient(info.m_name, kMaxColumnBytes, text)) {
            m_place.SetErrorMessage(CString("[Tessaly, Database][Tessaly] ") + kUnableToCreate +
                                    " A column text is longer than 255 bytes.");
            return -1;
        }
        WORD columnLength = 0;
        // The same text serves as the column's name and as its formula, which is why it is passed
        // twice.
        status = ScvFormulaCompile(text.data(), static_cast<WORD>(text.size()), text.data(),
                                   static_cast<WORD>(text.size()), &work.column, &columnLength,
                                   &compileError, &line, &column, &offset, &length);
        if (status != 0) {
            CString detail;
            // The message shows the text from its beginning to the end of the reported token:
            // offset 4 and length 3 print the first 7 bytes. The minimum keeps the cut within the
            // text.
            const std::size_t cut = std::min<std::size_t>(text.size(), offset + length);
            detail.Format("%sError in formula line <%d>; col <%d>; len <%d>, token <%s>",
                          kUnableToCreate, line, column, length, text.substr(0, cut).c_str());
            SetCError(status, detail);
            return -1;
        }
        // Both calls change the selection's block: the name goes in first, then the compiled
        // column is merged. `formulaLength` from the first compilation no longer describes the
        // block after this.
        status =
            ScvFormulaAddColumnName(work.selection, text.data(), static_cast<WORD>(text.size()));
        if (status == 0) {
            status = ScvFormulaMerge(work.column, work.selection);
            // The merge refuses only a block that grows past the limit.
            if (status == QzErrorNumber(QZ_ERR_INVALID_ARG)) {
                SetCError(status, CString(kUnableToCreate) + kFormulaTooLong);
                return -1;
            }
        }
        if (status != 0) {
            SetCError(status, kUnableToCreate);
            return -1;
        }

        const bool ascending = info.m_sortOrder == 1;
        const bool descending = info.m_sortOrder == 2;
        // The words at 4, 6 and 8 give the lengths of the column's three pieces in `variable`, in
        // the order they are appended below: text, text again, compiled formula. Bytes not set
        // here stay zero.
        std::string record(32, '\0');
        PutWord(record, 0, 0x4356);
        PutWord(record, 2, ascending ? 1 : (descending ? 5 : 0));
        PutWord(record, 4, static_cast<unsigned>(text.size()));
        PutWord(record, 6, static_cast<unsigned>(text.size()));
        PutWord(record, 8, columnLength);
        PutWord(record, 12, 20);
        PutLong(record, 14, 0x0A000001);
        // Native type 1 puts its decimal digits into byte 20. Type 2 puts a code into byte 27: 1
        // for m_sqlType 10, 2 for 11, otherwise 0. Other native types keep 0x500 and leave both
        // bytes zero.
        unsigned dataType = 0x500;
        if (info.m_nativeDataType == 1) {
            dataType = 0x300;
            record[20] = static_cast<char>(info.m_decimalDigits & 0xFF);
        } else if (info.m_nativeDataType == 2) {
            dataType = 0x400;
            record[27] =
                static_cast<char>(info.m_sqlType == 10 ? 1 : (info.m_sqlType == 11 ? 2 : 0));
        }
        PutWord(record, 28, dataType);
        PutWord(record, 30, 0x2000);
        records += record;

        const void* compiled = ScvMemLock(work.column);
        if (compiled == nullptr) {
            SetCError(SCV_ERR_INVALID_HANDLE, kUnableToCreate);
            return -1;
        }
        // The compiled bytes are copied while the block is locked, because it is freed right after
        // and the handle is reused for the next column.
        variable += text + text + std::string(static_cast<const char*>(compiled), columnLength);
        ScvMemUnlock(work.column);
        ScvMemFree(work.column);
        work.column = 0;

        std::string descriptor(7, '\0');
        descriptor[0] = ascending ? 0 : 1;
        descriptor[1] = 0x66;
        // The offset is taken before this column's text joins `names`. Columns "Subject" and
        // "Size" get offsets 0 and 7 with lengths 7 and 4.
        PutWord(descriptor, 3, static_cast<unsigned>(names.size()));
        PutWord(descriptor, 5, static_cast<unsigned>(text.size()));
        descriptors += descriptor;
        names += text;
    }

    WORD selectionSize = 0;
    // The size is asked for only now, after the last merge, so that the item holds the column
    // formulas too.
    status = ScvFormulaSize(work.selection, &selectionSize);
    if (status == 0) {
        const void* bytes = ScvMemLock(work.selection);
        status = bytes == nullptr ? SCV_ERR_INVALID_HANDLE
                                  : ScvItemAppend(work.note, SCV_ITEM_SUMMARY, "$Formula", 8,
                                                  QZ_TYPE_FORMULA, bytes, selectionSize);
        ScvMemUnlock(work.selection);
    }
    if (status != 0) {
        SetCError(status, kUnableToCreate);
        return -1;
    }

    // The item is a 10-byte head with the column count at 2, the records, the variable bytes and a
    // 38-byte trailer that starts with its own length. Two columns take 10 + 64 + 38 bytes besides
    // their variable part.
    std::string format(10, '\0');
    format[0] = 1;
    PutWord(format, 2, static_cast<unsigned>(count));
    PutWord(format, 6, 10);
    std::string trailer(38, '\0');
    PutWord(trailer, 0, 38);
    PutWord(trailer, 2, 1);
    PutLong(trailer, 6, 0x0A000101);
    PutLong(trailer, 10, 0x0A000001);
    PutLong(trailer, 14, 0x0A000001);
    format += records + variable + trailer;
    status = ScvItemAppend(work.note, SCV_ITEM_SUMMARY, "$ViewFormat", 11, QZ_TYPE_VIEW_FORMAT,
                           format.data(), static_cast<DWORD>(format.size()));
    if (status != 0) {
        SetCError(status, kUnableToCreate);
        return -1;
    }

    std::string collation(6, '\0');
    // The first word is the length of the whole item, head included: for "Subject" and "Size" it
    // is 6 + 14 + 11 = 31. The descriptors count their offsets from the start of `names`, so
    // nothing may come between the two.
    PutWord(collation, 0, static_cast<unsigned>(6 + descriptors.size() + names.size()));
    PutWord(collation, 2, static_cast<unsigned>(count));
    collation[5] = 0x44;
    collation += descriptors + names;
    status = ScvItemAppend(work.note, SCV_ITEM_SUMMARY, "$Collation", 10, QZ_TYPE_COLLATION,
                           collation.data(), static_cast<DWORD>(collation.size()));
    if (status == 0) {
        // The update waits for the last append; if that failed, it is skipped and the append's
        // status is reported.
        status = ScvNoteUpdate(work.note, 0);
    }
    if (status != 0) {
        SetCError(status, kUnableToCreate);
        return -1;
    }
    return 0;
}

void CInternalView::SetCError(WORD status, const CString& detail) {
    char clientText[1024] = {};
    // The two high bits are cut off before the text is looked up, so 0x4123 and 0x0123 read the
    // same. The text arrives in the client's character set and must be translated before it joins
    // the native `detail`.
    const WORD length =
        ScvStatusText(static_cast<ScvStatus>(status & 0x3FFF), clientText, sizeof(clientText));
    char nativeText[1024] = {};
    ScvTranslate(SCV_TRANSLATE_CLIENT_TO_NATIVE, clientText, length, nativeText,
                 sizeof(nativeText));
    CString text = CString("[Tessaly, Database][Tessaly] ") + nativeText;
    if (!detail.IsEmpty()) {
        text += ". " + detail;
    }
    m_place.SetErrorMessage(text);
}
