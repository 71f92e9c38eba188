/*
 * Builds the ordered list of note ids that a view or folder shows, and is entered through Build. A
 * folder takes its members from the store and, when it has sorted columns, loads or scans those
 * notes to order them. A view runs its selection and, when it has sorted columns, collects the
 * sort keys in the same pass. Both sorted paths fill one flat key array that runs parallel to the
 * entries, so keys must be stored at the entry's own position before the final ordering step
 * permutes the ids.
 */
#include "QzViewIndex.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "CharacterSet.h"
#include "QzFormulaSearch.h"
#include "QzFormulaStoredNote.h"

namespace {

// From this many entries on, sort keys come from one scan of the documents.
constexpr std::size_t kScanThreshold = 256;

// The first element of a column's value, as it sorts.
struct SortKey {
    // The order of these values is the sort order between types: Compare ranks differing kinds by
    // it, so ascending puts empty values first and texts last. Reordering them changes views.
    enum Kind : BYTE { Empty, Number, Time, Text };
    Kind kind = Empty;
    double number = 0;
    QzDatetime time;
    std::string text;    // case folded, accented letters with their base letter
    std::string accents; // case folded only: orders texts whose base letters tie
};

// Folds byte by byte, which suits a single-byte character set and keeps the length.
std::string Folded(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) {
        // Without the unsigned cast, letters above 0x7F would arrive as negative numbers where
        // char is signed.
        c = static_cast<char>(Cp1252ToLower(static_cast<unsigned char>(c)));
    }
    return folded;
}

// Only the first element of a list counts. An empty list gives the default Empty key.
SortKey KeyOf(const QzFormulaValue& value) {
    SortKey key;
    if (value.Count() == 0) {
        return key;
    }
    switch (value.GetType()) {
    case QzFormulaValue::Number:
        key.kind = SortKey::Number;
        key.number = value.Numbers()[0];
        break;
    case QzFormulaValue::Time:
        key.kind = SortKey::Time;
        key.time = value.Times()[0];
        break;
    case QzFormulaValue::Text:
    case QzFormulaValue::Unid:
        key.text = Cp1252SortKey(value.ElementText(0));
        key.accents = Folded(value.ElementText(0));
        // Empty text becomes Empty, so it ties with a missing value instead of sorting among the
        // texts.
        key.kind = key.text.empty() ? SortKey::Empty : SortKey::Text;
        break;
    }
    return key;
}

int Compare(const SortKey& a, const SortKey& b) {
    if (a.kind != b.kind) {
        return a.kind < b.kind ? -1 : 1;
    }
    switch (a.kind) {
    case SortKey::Empty:
        return 0;
    case SortKey::Number:
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    case SortKey::Time:
        return a.time.Compare(b.time);
    case SortKey::Text:
        // Accents decide only when the base letters tie: "ete" and "ÉTÉ" share the base "ete",
        // then 0x65 against 0xE9 puts the unaccented one first.
        if (const int base = a.text.compare(b.text); base != 0) {
            return base;
        }
        return a.accents.compare(b.accents);
    }
    return 0;
}

// The sorted columns of a design, evaluated note by note into sort keys.
class SortKeys {
public:
    // Keeps a reference to the context, which must outlive this object. A sorted column without a
    // program still takes its place in the width, with a null evaluator, so its keys stay empty.
    SortKeys(const QzViewDesign& design, const QzFormulaContext& context)
        : m_context(context) {
        for (std::size_t i = 0; i < design.GetColumns().size(); ++i) {
            const QzViewColumn& column = design.GetColumns()[i];
            if (!column.IsSorted()) {
                continue;
            }
            SortColumn sort;
            if (design.GetColumnProgram(i) != nullptr) {
                sort.evaluator = std::make_unique<QzFormulaEvaluator>(design.GetColumnProgram(i));
            }
            sort.descending = column.IsDescending();
            m_columns.push_back(std::move(sort));
        }
    }

    std::size_t Width() const { return m_columns.size(); }

    // The keys of `note` into `keys` from position `at` (Width() of them).
    void Evaluate(IQzFormulaNote& note, std::vector<SortKey>& keys, std::size_t at) {
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            QzFormulaEvaluator* evaluator = m_columns[c].evaluator.get();
            // A failed evaluation leaves the slot as it was, so callers must hand in default keys
            // for the note.
            if (evaluator != nullptr && evaluator->Evaluate(note, m_context) == 0) {
                keys[at + c] = KeyOf(evaluator->GetValue());
            }
        }
    }

    // Orders `entries` by their keys (Width() per entry, in entry order),
    // ties by ascending note id.
    void Order(std::vector<DWORD>& entries, const std::vector<SortKey>& keys) const {
        const std::size_t width = m_columns.size();
        // Sorts positions rather than ids, because the keys stay in entry order: with width 2,
        // column 1 of entry 3 is at 3 * 2 + 1 = 7.
        std::vector<std::size_t> order(entries.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            for (std::size_t c = 0; c < width; ++c) {
                int result = Compare(keys[a * width + c], keys[b * width + c]);
                if (result != 0) {
                    // Descending turns the whole column round, empty values included, which then
                    // come last.
                    return m_columns[c].descending ? result > 0 : result < 0;
                }
            }
            // Outside the descending switch, so ties ascend by id in either direction. It also
            // makes the result definite, as std::sort is not stable.
            return entries[a] < entries[b];
        });
        std::vector<DWORD> sorted(entries.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            sorted[i] = entries[order[i]];
        }
        entries = std::move(sorted);
    }

private:
    struct SortColumn {
        std::unique_ptr<QzFormulaEvaluator> evaluator;
        bool descending = false;
    };
    std::vector<SortColumn> m_columns;
    const QzFormulaContext& m_context;
};

// Evaluates the sorted columns on every entry and orders the entries.
QzStatus SortEntries(QzStore& store, const QzViewDesign& design, const QzFormulaContext& context,
                     std::vector<DWORD>& entries) {
    SortKeys sortKeys(design, context);
    const std::size_t width = sortKeys.Width();
    // Sized up front with empty keys, since the scan below meets notes in its own order and some
    // entries may never be filled.
    std::vector<SortKey> keys(entries.size() * width);
    QzFormulaStoredNote view;
    // Many entries: one sequential scan beats a look-up per entry. Notes gone
    // meanwhile keep empty keys (opening them gives 551).
    if (entries.size() >= kScanThreshold) {
        // Maps a note id back to its place in the entries; scanned documents that are not in the
        // map are passed over.
        std::unordered_map<DWORD, std::size_t> positions;
        positions.reserve(entries.size());
        for (std::size_t e = 0; e < entries.size(); ++e) {
            positions.emplace(entries[e], e);
        }
        const QzStatus status = store.ForEachNote(QZ_NOTE_CLASS_DOCUMENT, [&](QzNoteData& note) {
            auto found = positions.find(note.noteId);
            if (found != positions.end()) {
                view.SetNote(&note);
                sortKeys.Evaluate(view, keys, found->second * width);
            }
            return true;
        });
        if (status != 0) {
            return status;
        }
    } else {
        QzNoteData note;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const QzStatus status = store.LoadNote(entries[e], note);
            if (status == QZ_ERR_CANNOT_OPEN || status == QZ_ERR_NOTE_NOT_FOUND) {
                continue;
            }
            if (status != 0) {
                return status;
            }
            view.SetNote(&note);
            sortKeys.Evaluate(view, keys, e * width);
        }
    }
    sortKeys.Order(entries, keys);
    return 0;
}

// A view's selection and its sort keys in one pass over the documents, each
// evaluated where it lies in the store: no document is unpacked.
QzStatus SelectAndSort(QzStore& store, const QzViewDesign& design, const QzFormulaContext& context,
                       std::vector<DWORD>& entries) {
    SortKeys sortKeys(design, context);
    const std::size_t width = sortKeys.Width();
    std::vector<SortKey> keys;
    QzFormulaSearch::Cursor cursor(design.GetSelection(), QZ_NOTE_CLASS_DOCUMENT, context);
    const QzStatus status = cursor.ForEachSelected(store, [&](DWORD noteId, IQzFormulaNote& note) {
        entries.push_back(noteId);
        // The number of hits is unknown beforehand, so each adds one row of empty keys: with width
        // 2, the third hit grows the array to 6 and fills from 4.
        keys.resize(entries.size() * width);
        sortKeys.Evaluate(note, keys, (entries.size() - 1) * width);
    });
    if (status == 0) {
        sortKeys.Order(entries, keys);
    }
    return status;
}

} // namespace

// A view without a selection yields status 0 and no entries.
QzStatus QzViewIndex::Build(QzStore& store, const QzViewDesign& design,
                            const QzFormulaContext& context, std::vector<DWORD>& entries) {
    entries.clear();
    QzStatus status = 0;
    if (design.IsFolder()) {
        status = store.GetFolderMembers(design.GetNoteID(), entries);
    } else if (design.GetSelection() != nullptr && design.HasSortedColumns()) {
        status = SelectAndSort(store, design, context, entries);
    } else if (design.GetSelection() != nullptr) {
        status = QzFormulaSearch::Run(store, design.GetSelection(), QZ_NOTE_CLASS_DOCUMENT, context,
                                      entries);
    }
    // Views were ordered while being selected. A folder of one entry needs no order, which spares
    // loading its note.
    if (status == 0 && design.IsFolder() && design.HasSortedColumns() && entries.size() > 1) {
        status = SortEntries(store, design, context, entries);
    }
    if (status != 0) {
        // A pass that fails midway may have added ids already, so callers never get a partial
        // index.
        entries.clear();
    }
    return status;
}
