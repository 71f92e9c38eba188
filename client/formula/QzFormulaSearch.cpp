#include "QzFormulaSearch.h"
#include "QzBodyDatabase.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "QzFormulaBlock.h"
#include "QzFormulaRowNote.h"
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

// Packs the four 32-bit words into two halves: File[0] = 2 and File[1] = 1 give a =
// 0x0000000100000002. The cast must precede the shift, as a 32-bit value cannot be shifted by 32.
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
        // Probes slot by slot, wrapping from the last to the first. The loop ends because at least
        // half the slots are unused, and an unused slot proves absence because entries are never
        // removed. The pointer returned holds only until the next Set, which may move the slots.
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
        // Keeps the table at most half full, counting the entry about to be added: 1024 slots take
        // 512 entries, and the next Set doubles them. An empty table grows here too, before Index
        // needs a size.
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

    // The mask replaces a modulo and works only while the size is a power of two.
    std::size_t Index(const UnidKey& key) const { return UnidHash()(key) & (m_slots.size() - 1); }

    void Grow() {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 1024 : 2 * old.size(), Slot());
        // Set counts the entries again as it reinserts them. They need new places because the mask
        // has changed, and the doubled table has room, so Set does not call Grow again.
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
    // After a failure found is empty, so the caller gets no ids either.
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
    // Drops the notes collected before the failure, so that no partial result is returned.
    if (status != 0) {
        found.clear();
        return status;
    }
    // Parked responses are delivered after the pass, possibly behind notes with higher ids, so the
    // order has to be restored.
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
    // Must precede the use of GetStore, whose result is dereferenced below.
    if (!database.IsOpen()) {
        return QZ_ERR_DB_NOT_OPEN;
    }
    QzFormulaError error;
    auto program = QzFormulaBlock::GetProgram(formula, error);
    if (!program) {
        return error.status;
    }
    // The context keeps a pointer to this object, so it has to live until Run returns.
    QzBodyDatabase view(database);
    QzFormulaContext context;
    context.database = &view;
    context.userName = database.GetUserName();
    return Run(*database.GetStore(), program, classMask, context, found);
}

struct QzFormulaSearch::Cursor::State {
    State(std::shared_ptr<const QzFormulaProgram> searched, WORD classes,
          const QzFormulaContext& given)
        : program(std::move(searched))
        , evaluator(program)
        , classMask(classes)
        , context(given) {}

    // One evaluation: true when the note is selected (run-time errors do not select).
    bool Selects(IQzFormulaNote& note, bool parentSelected) {
        context.parentSelected = parentSelected;
        return evaluator.Evaluate(note, context) == 0 && evaluator.Matches();
    }

    // The decision on a row the scan met; `status` tells of a store failure.
    bool Decide(QzStore& store, const QzNoteRow& row, QzStatus& status);
    // The decision on the parent `parent` of a note being decided, its own
    // ancestors first.
    bool ParentSelected(QzStore& store, QzUniversalID parent, QzStatus& status);
    // The note of `unid` when it is among the notes searched (live, readable,
    // of the classes searched, stored when the search started): `found`.
    QzStatus LoadSearched(QzStore& store, const QzUniversalID& unid, QzNoteData& note, bool& found);

    std::shared_ptr<const QzFormulaProgram> program;
    QzFormulaEvaluator evaluator;
    WORD classMask;
    QzFormulaContext context;
    QzFormulaRowNote rowView;
    QzFormulaStoredNote noteView;
    bool started = false;
    bool atEnd = false;
    DWORD after = 0; // the last note id scanned
    DWORD last = 0;  // the last note id searched
    // With @AllDescendants: the notes that have responses, and the decisions
    // on those decided so far.
    std::unordered_set<UnidKey, UnidHash> parents;
    Decisions decided;
    std::vector<QzNoteData> ancestors; // of the parent being decided
};

bool QzFormulaSearch::Cursor::State::Decide(QzStore& store, const QzNoteRow& row,
                                            QzStatus& status) {
    rowView.SetRow(&row);
    if (!program->UsesAllDescendants()) {
        return Selects(rowView, false);
    }
    const UnidKey key = KeyOf(row.unid);
    if (const bool* known = decided.Find(key)) {
        return *known; // decided as the parent of a response met before it
    }
    bool parentSelected = false;
    QzUniversalID parent;
    if (QzFormulaRowNote::GetParent(row, parent)) {
        parentSelected = ParentSelected(store, parent, status);
        if (status != 0) {
            return false;
        }
        if (const bool* known = decided.Find(key)) {
            return *known; // on a cycle of parents through this note
        }
        rowView.SetRow(&row);
    }
    const bool selected = Selects(rowView, parentSelected);
    if (parents.count(key) != 0) {
        decided.Set(key, selected);
    }
    return selected;
}

QzStatus QzFormulaSearch::Cursor::State::LoadSearched(QzStore& store, const QzUniversalID& unid,
                                                      QzNoteData& note, bool& found) {
    found = false;
    DWORD noteId = 0;
    bool deleted = false;
    QzStatus status = store.FindNote(unid, noteId, deleted);
    if (status != 0 || noteId == 0 || deleted || noteId > last) {
        return status;
    }
    status = store.LoadNote(noteId, note);
    if (status == QZ_ERR_CANNOT_OPEN || status == QZ_ERR_NOTE_NOT_FOUND) {
        return 0; // deleted meanwhile, or not for this user
    }
    found = status == 0 && (note.noteClass & classMask) != 0;
    return status;
}

bool QzFormulaSearch::Cursor::State::ParentSelected(QzStore& store, QzUniversalID parent,
                                                    QzStatus& status) {
    ancestors.clear();
    bool selected = false;
    for (;;) {
        const UnidKey key = KeyOf(parent);
        if (const bool* known = decided.Find(key)) {
            selected = *known;
            break;
        }
        if (std::any_of(ancestors.begin(), ancestors.end(),
                        [&key](const QzNoteData& note) { return KeyOf(note.unid) == key; })) {
            break; // a cycle
        }
        QzNoteData note;
        bool found = false;
        status = LoadSearched(store, parent, note, found);
        if (status != 0 || !found) {
            break;
        }
        ancestors.push_back(std::move(note));
        if (!QzFormulaStoredNote::GetParent(ancestors.back(), parent)) {
            break;
        }
    }
    if (status != 0) {
        return false;
    }
    // The oldest ancestor first: each decision carries down to the next.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        noteView.SetNote(&*it);
        selected = Selects(noteView, selected);
        decided.Set(KeyOf(it->unid), selected);
    }
    ancestors.clear();
    return selected;
}

QzFormulaSearch::Cursor::Cursor(std::shared_ptr<const QzFormulaProgram> program, WORD classMask,
                                const QzFormulaContext& context)
    : m_state(std::make_unique<State>(std::move(program), classMask, context)) {}

QzFormulaSearch::Cursor::~Cursor() = default;

QzStatus QzFormulaSearch::Cursor::Start(QzStore& store) {
    State& state = *m_state;
    if (!state.program) {
        state.atEnd = true;
        return QZ_ERR_INVALID_ARG;
    }
    state.started = true;
    state.after = 0;
    state.atEnd = false;
    QzStatus status = store.GetLastNoteId(state.last);
    std::vector<QzUniversalID> parents;
    if (status == 0 && state.program->UsesAllDescendants()) {
        status = store.GetParents(parents);
    }
    for (const QzUniversalID& parent : parents) {
        state.parents.insert(KeyOf(parent));
    }
    state.atEnd = status != 0;
    return status;
}

QzStatus QzFormulaSearch::Cursor::Scan(
    QzStore& store, const std::function<bool(const QzNoteRow&, IQzFormulaNote&)>& selected) {
    State& state = *m_state;
    if (!state.started) {
        const QzStatus status = Start(store);
        if (status != 0) {
            return status;
        }
    }
    if (state.atEnd) {
        return 0;
    }
    QzStatus failed = 0;
    bool stopped = false;
    QzStatus status = store.ScanNotes(state.classMask, state.program->GetItemTexts(), state.after,
                                      state.last, [&](const QzNoteRow& row) {
                                          state.after = row.noteId;
                                          if (!state.Decide(store, row, failed)) {
                                              return failed == 0;
                                          }
                                          stopped = !selected(row, state.rowView);
                                          return !stopped;
                                      });
    if (status == 0) {
        status = failed;
    }
    state.atEnd = status != 0 || !stopped;
    return status;
}

QzStatus QzFormulaSearch::Cursor::Read(QzStore& store, std::vector<QzNoteData>& batch,
                                       std::size_t& read) {
    read = 0;
    if (batch.empty()) {
        return QZ_ERR_INVALID_ARG;
    }
    return Scan(store, [&](const QzNoteRow& row, IQzFormulaNote&) {
        row.Unpack(batch[read++], true);
        return read < batch.size();
    });
}

QzStatus QzFormulaSearch::Cursor::Count(QzStore& store, std::size_t& count) {
    count = 0;
    return Scan(store, [&count](const QzNoteRow&, IQzFormulaNote&) { return ++count, true; });
}

QzStatus QzFormulaSearch::Cursor::ForEachSelected(
    QzStore& store, const std::function<void(DWORD noteId, IQzFormulaNote& note)>& selected) {
    return Scan(store, [&selected](const QzNoteRow& row, IQzFormulaNote& note) {
        selected(row.noteId, note);
        return true;
    });
}

void QzFormulaSearch::Cursor::Resume(DWORD after) {
    State& state = *m_state;
    if (state.started && after < state.after) {
        state.after = after;
        state.atEnd = false;
    }
}

bool QzFormulaSearch::Cursor::AtEnd() const {
    return m_state->atEnd;
}
