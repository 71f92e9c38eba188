#include "CachedPlace.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "BenchRun.h"
#include "PairedTimes.h"
#include "QzItemCodec.h"
#include "QzNoteComposer.h"
#include "QzPlaceBuilder.h"
#include "QzPlaceSchema.h"
#include "QzPlainText.h"
#include "QzStandinAdmin.h"
#include "QzStore.h"
#include "TypedPlace.h"

namespace fs = std::filesystem;

namespace {

// Raised whenever the pages this file writes change, so that older cached
// places are built again.
constexpr int kShapeVersion = 1;
// Pages the builder writes itself; the copies are checked against them.
constexpr std::size_t kSeedPages = 8;
// The built page the copies are made from (page 0 has no date).
constexpr std::size_t kTemplatePage = 1;
constexpr std::size_t kBatch = 10000;
constexpr const char* kHtmlHeader = "MIME-Version: 1.0\r\nContent-Transfer-Encoding: binary\r\n"
                                    "Content-Type: text/html; charset=ISO-8859-1\r\n\r\n";

std::string CacheRoot() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/tvx-bench";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        BenchDie("neither XDG_CACHE_HOME nor HOME names a directory for the place cache");
    }
    return std::string(home) + "/.cache/tvx-bench";
}

QzTimeDate AddMinutes(QzTimeDate value, long minutes) {
    const std::int64_t total = static_cast<std::int64_t>(value.Day) * kHundredthsPerDay +
                               value.Hundredths + static_cast<std::int64_t>(minutes) * 6000;
    value.Day = static_cast<std::int32_t>(total / kHundredthsPerDay);
    value.Hundredths = static_cast<std::int32_t>(total % kHundredthsPerDay);
    return value;
}

// FNV-1a over everything the seed place stores: a builder that writes other
// pages, or a store with another layout, gives another fingerprint.
class Fingerprint {
public:
    void Add(const void* data, std::size_t length) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < length; ++i) {
            m_hash = (m_hash ^ bytes[i]) * 1099511628211ull;
        }
        const unsigned char end = 0xFF; // separates values
        m_hash = (m_hash ^ end) * 1099511628211ull;
    }
    void Add(const std::string& text) { Add(text.data(), text.size()); }

    // Every column of every row of `sql`.
    void AddRows(sqlite3* db, const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            BenchDie(std::string("the seed place does not read: ") + sqlite3_errmsg(db));
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const void* data = sqlite3_column_blob(statement, i);
                Add(data, data != nullptr
                              ? static_cast<std::size_t>(sqlite3_column_bytes(statement, i))
                              : 0);
            }
        }
        sqlite3_finalize(statement);
    }

    std::string Text() const {
        char text[17] = {};
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(m_hash));
        return text;
    }

private:
    std::uint64_t m_hash = 1469598103934665603ull;
};

std::string FingerprintOf(const std::string& file, std::size_t pages, KeyRuns runs) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        BenchDie("the seed place " + file + " does not open");
    }
    Fingerprint print;
    print.Add(std::to_string(kShapeVersion) + "/" + std::to_string(pages) + "/" +
              std::to_string(static_cast<int>(runs)));
    print.AddRows(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
    print.AddRows(db, "PRAGMA user_version");
    print.AddRows(db, "SELECT key, value FROM db_info ORDER BY key");
    print.AddRows(db, "SELECT * FROM notes ORDER BY note_id");
    print.AddRows(db, "SELECT * FROM folder_members ORDER BY folder_id, seq");
    sqlite3_close(db);
    return print.Text();
}

// Sets the value of each item of `values` on `note` where the note has it,
// keeping the item's place among the others.
void ReplaceValues(QzNoteData& note, const QzNoteData& values) {
    for (const QzNoteItem& value : values.items) {
        const int at = note.FindItem(value.name);
        if (at < 0) {
            BenchDie("the built page has no item " + value.name);
        }
        note.items[static_cast<std::size_t>(at)] = value;
    }
}

// Makes the pages after the builder's own: copies of one built page with
// the values, key and times the builder would have given them.
class PageCopier {
public:
    PageCopier(const QzNoteData& templatePage, std::size_t pages, KeyRuns runs)
        : m_template(templatePage)
        , m_pages(pages)
        , m_runs(runs)
        , m_firstCounter(templatePage.unid.GetUNID().Note[0] - kTemplatePage)
        , m_stamp(templatePage.unid.GetUNID().Note[1]) {}

    QzNoteData Page(std::size_t index) const {
        QzNoteData note = m_template;
        note.noteId = 0;
        UNIVERSALNOTEID_tag id = m_template.unid.GetUNID();
        id.Note[0] = KeyCounter(m_runs, index, m_pages, m_firstCounter);
        id.Note[1] = InLaterRun(m_runs, index, m_pages) ? kLaterRunStamp : m_stamp;
        note.unid = QzUniversalID(id);
        note.created =
            AddMinutes(m_template.created, static_cast<long>(index) - long{kTemplatePage});
        note.modified = note.created;

        const TypedPageValues values = TypedPage(index, m_pages);
        QzNoteData composed;
        QzNoteComposer composer(composed);
        composer.SetText("h_Name", values.title);
        composer.SetNumber("c_Amount", std::strtod(values.amount.c_str(), nullptr));
        QzTimeDate when;
        if (!values.when.empty() && QzPlaceSchema::ParseTime(values.when, when)) {
            composer.SetTime("c_When", when);
        }
        composer.SetText("c_Owner", values.owner);
        composer.SetText("c_Notes", values.notes);
        composer.SetText("Computed_Key", note.unid.GetText());
        composer.SetTime("h_LastTimePutAway", note.modified);
        composer.SetTime("h_ModifiedDate", note.modified);
        composer.SetRaw("PageBody", QZ_TYPE_MIME_PART,
                        QzPlainText::MakeMimePart(kHtmlHeader, values.body), 3);
        if (composer.GetStatus() != 0) {
            BenchDie("page " + std::to_string(index) + " cannot be composed");
        }
        ReplaceValues(note, composed);
        if (values.when.empty()) {
            note.RemoveItems("c_When");
        }
        return note;
    }

private:
    const QzNoteData& m_template;
    std::size_t m_pages;
    KeyRuns m_runs;
    DWORD m_firstCounter;
    DWORD m_stamp;
};

// "" when the two notes are the same, else what differs.
std::string Difference(const QzNoteData& copy, const QzNoteData& built) {
    if (copy.unid != built.unid) {
        return "the key " + copy.unid.GetText() + " instead of " + built.unid.GetText();
    }
    if (!(copy.created == built.created) || !(copy.modified == built.modified) ||
        copy.author != built.author || copy.noteClass != built.noteClass) {
        return "the header";
    }
    if (copy.items.size() != built.items.size()) {
        return std::to_string(copy.items.size()) + " items instead of " +
               std::to_string(built.items.size());
    }
    for (std::size_t i = 0; i < copy.items.size(); ++i) {
        const QzNoteItem& a = copy.items[i];
        const QzNoteItem& b = built.items[i];
        if (a.name != b.name || a.type != b.type || a.flags != b.flags || a.value != b.value) {
            return "item " + std::to_string(i) + " (" + b.name + ")";
        }
    }
    return "";
}

// Writes pages kSeedPages.. of the place after the builder's; the copies of
// the builder's own pages must equal them.
void AppendPages(const QzPlaceBuilder& builder, const std::string& file, std::size_t pages,
                 KeyRuns runs) {
    std::unique_ptr<QzStore> store;
    if (QzStore::Open(file, store) != 0) {
        BenchDie("the seed place " + file + " does not open");
    }
    std::vector<QzNoteData> built(kSeedPages);
    for (std::size_t k = 0; k < kSeedPages; ++k) {
        const unsigned id = builder.GetPageNoteId("main.qdb", "p" + std::to_string(k));
        if (id == 0 || store->LoadNote(id, built[k]) != 0) {
            BenchDie("the built page p" + std::to_string(k) + " does not load");
        }
    }
    const PageCopier copier(built[kTemplatePage], pages, runs);
    for (std::size_t k = 0; k < kSeedPages; ++k) {
        const std::string difference = Difference(copier.Page(k), built[k]);
        if (!difference.empty()) {
            BenchDie("a copied page differs from the builder's page p" + std::to_string(k) +
                     " in " + difference);
        }
    }
    std::vector<QzNoteData> batch;
    batch.reserve(kBatch);
    for (std::size_t i = kSeedPages; i < pages; ++i) {
        batch.push_back(copier.Page(i));
        if (batch.size() == kBatch || i + 1 == pages) {
            if (store->SaveNotes(batch) != 0) {
                BenchDie("pages cannot be written to " + file);
            }
            batch.clear();
        }
        if ((i + 1) % 100000 == 0) {
            std::fprintf(stderr, "  %zu pages written\n", i + 1);
        }
    }
}

// True when `name` is "<prefix>.building-<pid>" of a process that has ended.
bool IsAbandonedBuild(const std::string& name, const std::string& prefix) {
    const std::string start = prefix + ".building-";
    if (name.rfind(start, 0) != 0) {
        return false;
    }
    const long pid = std::strtol(name.c_str() + start.size(), nullptr, 10);
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes older builds of `name` (other fingerprints) and abandoned ones.
void RemoveStale(const std::string& root, const std::string& name, const std::string& keep) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const std::string found = entry.path().filename().string();
        const bool older =
            found.rfind(name + "-", 0) == 0 && found != keep && found.size() == name.size() + 17;
        if (older || IsAbandonedBuild(found, name)) {
            fs::remove_all(entry.path(), error);
        }
    }
}

} // namespace

TypedPageValues TypedPage(std::size_t index, std::size_t pages) {
    TypedPageValues values;
    // Titles out of creation order, so that the sorted select sorts.
    values.title = "Page " + std::to_string((index * 7919) % pages);
    values.amount = std::to_string(index % 1000) + ".5";
    if (index % kNoDateEvery != 0) {
        values.when = "2008-03-" + std::to_string(10 + index % 18) + " 10:15:00";
    }
    values.owner = "CN=User " + std::to_string(index % 20) + "/O=Bench";
    values.notes = "Notes of page " + std::to_string(index) + " for the bench";
    values.body = "<p>Minutes of meeting " + std::to_string(index) +
                  ": the <b>survey</b> of the east quay goes on, the crane is booked for week " +
                  std::to_string(index % 52 + 1) +
                  ".</p>\n<p>Next steps are in the <a href=\"plan\">plan</a>.</p>";
    return values;
}

const CachedPlace& CachedPlace::Get(std::size_t pages, KeyRuns runs) {
    return OncePerRun<CachedPlace>(std::make_pair(pages, runs), pages, runs);
}

CachedPlace::CachedPlace(std::size_t pages, KeyRuns runs)
    : m_pages(pages)
    , m_runs(runs)
    , m_name("typed" + std::to_string(pages) + (runs == KeyRuns::Two ? "-tworuns" : "")) {
    if (pages < kSeedPages) {
        BenchDie("a cached place needs at least " + std::to_string(kSeedPages) + " pages");
    }
    m_server = "bench-" + m_name;
    const std::string root = CacheRoot();
    std::error_code error;
    fs::create_directories(root, error);
    const std::string building = root + "/" + m_name + ".building-" + std::to_string(getpid());
    fs::remove_all(building, error);

    // The builder's part is built on every run: its fingerprint tells whether
    // the cached place still holds what the builder writes.
    const auto start = std::chrono::steady_clock::now();
    QzPlaceBuilder builder;
    QzPlaceDescription description = DescribeTypedPlace(
        kSeedPages, "Bench place", [pages](std::size_t i, QzPageDescription& page) {
            const TypedPageValues values = TypedPage(i, pages);
            page.title = values.title;
            page.fields = {{"Amount", values.amount}};
            if (!values.when.empty()) {
                page.fields.emplace_back("When", values.when);
            }
            page.fields.emplace_back("Owner", values.owner);
            page.fields.emplace_back("Notes", values.notes);
            page.bodyKind = QzBodyKind::Html;
            page.body = values.body;
        });
    description.name = m_name;
    if (builder.SetUpServer(m_server, building, "BENCH", 80) != 0 ||
        builder.Build(m_server, description) != 0) {
        BenchDie(builder.GetErrorMessage());
    }
    m_formSystemName = builder.GetFormSystemName("main.qdb", "Typed");
    const std::string inside = "/tessaly/" + m_name + "/main.qdb";
    const std::string finished = m_name + "-" + FingerprintOf(building + inside, pages, runs);
    m_dataDirectory = root + "/" + finished;
    if (!fs::exists(m_dataDirectory + "/complete")) {
        std::fprintf(stderr, "bench cache: building %s (%zu pages, %s) in %s, once\n",
                     m_name.c_str(), pages, KeyRunsName(runs), root.c_str());
        AppendPages(builder, building + inside, pages, runs);
        std::FILE* marker = std::fopen((building + "/complete").c_str(), "w");
        if (marker == nullptr) {
            BenchDie("no marker in " + building);
        }
        std::fclose(marker);
        RemoveStale(root, m_name, finished);
        fs::rename(building, m_dataDirectory, error);
        std::fprintf(stderr, "bench cache: %s built in %.1f s\n", m_name.c_str(),
                     SecondsSince(start));
    }
    // Built by another run (or by another process meanwhile): this one's goes.
    fs::remove_all(building, error);
    if (!fs::exists(m_dataDirectory + "/complete")) {
        BenchDie("the cached place " + m_dataDirectory + " is incomplete");
    }
    if (QzStandinAdmin::RegisterServer(m_server.c_str(), m_dataDirectory.c_str(), "BENCH") != 0) {
        BenchDie("the server " + m_server + " cannot be registered");
    }
    m_file = m_dataDirectory + inside;
}

CachedPlace CachedPlace::Copy() const {
    static int copies = 0;
    CachedPlace copy = *this;
    copy.m_server = m_server + "-copy" + std::to_string(++copies);
    copy.m_dataDirectory = ScratchDirectory() + "/" + copy.m_server;
    std::error_code error;
    fs::copy(m_dataDirectory, copy.m_dataDirectory, fs::copy_options::recursive, error);
    if (error) {
        BenchDie("the place " + m_name + " cannot be copied: " + error.message());
    }
    if (QzStandinAdmin::RegisterServer(copy.m_server.c_str(), copy.m_dataDirectory.c_str(),
                                       "BENCH") != 0) {
        BenchDie("the server " + copy.m_server + " cannot be registered");
    }
    copy.m_file = copy.m_dataDirectory + "/tessaly/" + m_name + "/main.qdb";
    return copy;
}

namespace {

class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "tvx-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            BenchDie("no scratch directory");
        }
        m_directory = pattern;
        const std::string options = m_directory + "/options.ini";
        std::FILE* file = std::fopen(options.c_str(), "w");
        if (file == nullptr) {
            BenchDie("no options file");
        }
        std::fclose(file);
        setenv("TVX_OPTIONS", options.c_str(), 1);
    }
    ~Scratch() {
        std::error_code error;
        fs::remove_all(m_directory, error);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string m_directory;
};

} // namespace

const std::string& ScratchDirectory() {
    static Scratch scratch;
    return scratch.m_directory;
}

namespace {
const pid_t g_mainProcess = getpid();
} // namespace

void BenchDie(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    if (getpid() != g_mainProcess) {
        _exit(1); // a measuring child leaves the scratch directory to its parent
    }
    std::exit(1);
}
