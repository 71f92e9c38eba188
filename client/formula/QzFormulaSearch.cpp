#include "QzFormulaSearch.h"
#include "QzBodyDatabase.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "QzFormulaBlock.h"
#include "QzFormulaStoredNote.h"

namespace {

struct UnidKey {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    bool operator==(const UnidKey& other) const { return a == other.a && b == other.b; }
};

// The keys of a place differ mostly in a counter in their low bits, and keys
// of notes made by other processes repeat those counters with another stamp:
// every bit of both words must reach the low bits that pick a table slot, or
// two runs of keys land on the same slots.
std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

struct UnidHash {
    std::size_t operator()(const UnidKey& key) const { return Mix(key.a ^ Mix(key.b)); }
};

UnidKey KeyOf(const QzUniversalID& id) {
    const UNIVERSALNOTEID_tag& raw = id.GetUNID();
    UnidKey key;
    key.a = (static_cast<std::uint64_t>(raw.File[1]) << 32) | raw.File[0];
    key.b = (static_cast<std::uint64_t>(raw.Note[1]) << 32) | raw.Note[0];
    return key;
}

// The decisions of a search by universal id: one is kept for every note
// visited, so an open-addressing table (no allocation per note) is used.
class Decisions {
public:
    // Null when the note was not decided.
    const bool* Find(const UnidKey& key) const {
        if (m_slots.empty()) {
            return nullptr;
        }
        for (std::size_t at = Index(key);; at = (at + 1) & (m_slots.size() - 1)) {
            const Slot& slot = m_slots[at];
            if (!slot.used) {
                return nullptr;
            }
            if (slot.key == key) {
                return &slot.selected;
            }
        }
    }

    void Set(const UnidKey& key, bool selected) {
        if (2 * (m_count + 1) > m_slots.size()) {
            Grow();
        }
        for (std::size_t at = Index(key);; at = (at + 1) & (m_slots.size() - 1)) {
            Slot& slot = m_slots[at];
            if (!slot.used || slot.key == key) {
                m_count += slot.used ? 0 : 1;
                slot = {key, true, selected};
                return;
            }
        }
    }

private:
    struct Slot {
        UnidKey key;
        bool used = false;
        bool selected = false;
    };

    std::size_t Index(const UnidKey& key) const { return UnidHash()(key) & (m_slots.size() - 1); }

    void Grow() {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 1024 : 2 * old.size(), Slot());
        m_count = 0;
        for (const Slot& slot : old) {
            if (slot.used) {
                Set(slot.key, slot.selected);
            }
        }
    }

    std::vector<Slot> m_slots; // a power of two in size, at most half used
    std::size_t m_count = 0;
};

// One evaluation: true when the note is selected (run-time errors do not select).
bool Selects(QzFormulaEvaluator& evaluator, QzFormulaStoredNote& view, QzNoteData& note,
             QzFormulaContext& context, bool parentSelected) {
    view.SetNote(&note);
    context.parentSelected = parentSelected;
    return evaluator.Evaluate(view, context) == 0 && evaluator.Matches();
}

} // namespace

QzStatus QzFormulaSearch::Run(QzStore& store, std::shared_ptr<const QzFormulaProgram> program,
                              WORD classMask, const QzFormulaContext& context,
                              std::vector<DWORD>& noteIds) {
    std::vector<QzNoteData> found;
    const QzStatus status = Run(store, std::move(program), classMask, context, found);
    noteIds.clear();
    for (const QzNoteData& note : found) {
        noteIds.push_back(note.noteId);
    }
    return status;
}

QzStatus QzFormulaSearch::Run(QzStore& store, std::shared_ptr<const QzFormulaProgram> program,
                              WORD classMask, const QzFormulaContext& context,
                              std::vector<QzNoteData>& found) {
    found.clear();
    const QzStatus status =
        ForEachSelected(store, std::move(program), classMask, context,
                        [&found](QzNoteData& note) { found.push_back(note.Header()); });
    if (status != 0) {
        found.clear();
        return status;
    }
    std::sort(found.begin(), found.end(),
              [](const QzNoteData& a, const QzNoteData& b) { return a.noteId < b.noteId; });
    return 0;
}

QzStatus QzFormulaSearch::ForEachSelected(QzStore& store,
                                          std::shared_ptr<const QzFormulaProgram> program,
                                          WORD classMask, const QzFormulaContext& context,
                                          const std::function<void(QzNoteData&)>& selected) {
    if (!program) {
        return QZ_ERR_INVALID_ARG;
    }
    const bool descendants = program->UsesAllDescendants();
    // The program stays alive in the evaluator.
    const std::vector<QzItemTextChoice>& itemTexts = program->GetItemTexts();
    QzFormulaEvaluator evaluator(std::move(program));
    QzFormulaStoredNote view;
    QzFormulaContext local = context;

    // With @AllDescendants: every visited note's decision by universal id,
    // and responses that came before their parent, waiting by parent.
    Decisions decided;
    std::unordered_map<UnidKey, UnidKey, UnidHash> waitingParent;
    std::unordered_multimap<UnidKey, DWORD, UnidHash> waitingByParent;
    std::unordered_map<DWORD, UnidKey> waitingKey;
    auto keep = [&selected](QzNoteData& note) { selected(note); };

    // Only the notes the formula can select; it is still evaluated on each.
    const QzStatus status = store.ForEachCandidate(classMask, itemTexts, [&](QzNoteData& note) {
        if (!descendants) {
            if (Selects(evaluator, view, note, local, false)) {
                keep(note);
            }
            return true;
        }
        const UnidKey key = KeyOf(note.unid);
        QzUniversalID parent;
        bool parentSelected = false;
        if (QzFormulaStoredNote::GetParent(note, parent)) {
            const bool* found = decided.Find(KeyOf(parent));
            if (found == nullptr) {
                waitingByParent.emplace(KeyOf(parent), note.noteId);
                waitingKey.emplace(note.noteId, key);
                waitingParent.emplace(key, KeyOf(parent));
                return true;
            }
            parentSelected = *found;
        }
        const bool selected = Selects(evaluator, view, note, local, parentSelected);
        decided.Set(key, selected);
        if (selected) {
            keep(note);
        }
        return true;
    });
    if (status != 0) {
        return status;
    }

    if (!waitingKey.empty()) {
        // Responses whose parent came later (or never): decide them in parent
        // order from the notes already decided and from parents not visited.
        std::deque<std::pair<DWORD, bool>> ready;
        auto release = [&](const UnidKey& parentKey, bool parentSelected) {
            const auto range = waitingByParent.equal_range(parentKey);
            for (auto it = range.first; it != range.second; ++it) {
                ready.emplace_back(it->second, parentSelected);
            }
            waitingByParent.erase(parentKey);
        };
        std::vector<UnidKey> parents;
        for (const auto& entry : waitingByParent) {
            parents.push_back(entry.first);
        }
        for (const UnidKey& parentKey : parents) {
            const bool* found = decided.Find(parentKey);
            if (found != nullptr) {
                release(parentKey, *found);
            } else if (waitingParent.find(parentKey) == waitingParent.end()) {
                release(parentKey, false); // the parent is not among the notes searched
            }
        }
        for (;;) {
            while (!ready.empty()) {
                const auto [noteId, parentSelected] = ready.front();
                ready.pop_front();
                QzNoteData note;
                const QzStatus loaded = store.LoadNote(noteId, note);
                const bool selected =
                    loaded == 0 && Selects(evaluator, view, note, local, parentSelected);
                const UnidKey key = waitingKey[noteId];
                decided.Set(key, selected);
                waitingKey.erase(noteId);
                if (selected) {
                    keep(note);
                }
                release(key, selected);
            }
            if (waitingByParent.empty()) {
                break;
            }
            // What is left waits on a cycle of parents: break it.
            release(waitingByParent.begin()->first, false);
        }
    }
    return 0;
}

QzStatus QzFormulaSearch::Run(QzDatabaseBody& database, const std::string& formula, WORD classMask,
                              std::vector<QzNoteData>& found) {
    found.clear();
    if (!database.IsOpen()) {
        return QZ_ERR_DB_NOT_OPEN;
    }
    QzFormulaError error;
    auto program = QzFormulaBlock::GetProgram(formula, error);
    if (!program) {
        return error.status;
    }
    QzBodyDatabase view(database);
    QzFormulaContext context;
    context.database = &view;
    context.userName = database.GetUserName();
    return Run(*database.GetStore(), program, classMask, context, found);
}
