// Writers in separate processes, each with its own connection, saving one
// page at the same moment: every save that answers 0 is in the page.
#include <atomic>
#include <chrono>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ClientFixture.h"
#include "QzDocument.h"
#include "QzText.h"
#include "nSCRIVA.h"

namespace {

// A barrier in memory shared by forked processes. Wait answers false when
// the others did not all come within a minute (one of them died), so that a
// broken writer fails the test instead of hanging it.
struct ProcessBarrier {
    std::atomic<int> arrived{0};
    std::atomic<int> generation{0};
    int parties = 0;

    bool Wait() {
        const int seen = generation.load();
        if (arrived.fetch_add(1) + 1 == parties) {
            arrived.store(0);
            generation.fetch_add(1);
            return true;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (generation.load() == seen) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            sched_yield();
        }
        return true;
    }
};

// One way of writing text items to a stored page, as the system's writers do.
struct Road {
    const char* name;
    // Opens page `noteId` of `db`, replaces each (name, value) and saves as
    // the system's writers save; the save's status.
    std::function<QzStatus(QzDatabase& db, DWORD noteId,
                           const std::vector<std::pair<std::string, std::string>>& items)>
        write;
};

QzStatus WriteThroughClassLibrary(QzDatabase& db, DWORD noteId,
                                  const std::vector<std::pair<std::string, std::string>>& items) {
    QzDocument doc;
    QzStatus status = db.GetDocumentByID(noteId, &doc);
    if (status == 0) {
        status = doc.Open();
    }
    for (const auto& [name, value] : items) {
        if (status == 0) {
            status = doc.CreateItem(name.c_str(), QzText(value.c_str()), QZ_ITEM_SUMMARY,
                                    QZ_ITEM_OPTION_REPLACE);
        }
    }
    if (status == 0) {
        status = doc.Save(0);
    }
    doc.Close();
    return status;
}

QzStatus WriteThroughRawNote(QzDatabase& db, DWORD noteId,
                             const std::vector<std::pair<std::string, std::string>>& items) {
    ScvNote note = 0;
    ScvStatus status = ScvNoteOpenById(db.GetDatabaseHandle(1), noteId, SCV_OPEN_RAW_MIME, &note);
    for (const auto& [name, value] : items) {
        if (status == 0) {
            status =
                ScvItemSetText(note, name.c_str(), value.c_str(), static_cast<WORD>(value.size()));
        }
    }
    if (status == 0) {
        status = ScvNoteUpdate(note, SCV_UPDATE_FORCE);
    }
    ScvNoteClose(note);
    return status;
}

class ConcurrentSaveTest : public ClientFixture, public ::testing::WithParamInterface<Road> {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        QzDocument page;
        ASSERT_EQ(m_db.CreateDocument(&page), 0u);
        ASSERT_EQ(page.SetForm("h_PageUI"), 0u);
        ASSERT_EQ(page.Save(0), 0u);
        m_noteId = page.GetNoteID();
        void* shared = mmap(nullptr, sizeof(ProcessBarrier), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        m_barrier = new (shared) ProcessBarrier();
    }

    void TearDown() override {
        if (m_barrier != nullptr) {
            m_barrier->~ProcessBarrier();
            munmap(m_barrier, sizeof(ProcessBarrier));
        }
        ClientFixture::TearDown();
    }

    // Runs `writer(index, db)` in `count` forked processes, each on its own
    // connection to the place; the exit codes (0: all well).
    std::vector<int> RunWriters(int count, const std::function<int(int, QzDatabase&)>& writer) {
        m_barrier->parties = count;
        std::vector<pid_t> children;
        for (int i = 0; i < count; ++i) {
            pid_t child = fork();
            if (child == 0) {
                QzScrivaSession session;
                QzDatabase db;
                int code = 100;
                if (session.GetDatabase("tessaly\\alpha\\main.qdb", &db, kServer) == 0 &&
                    db.Open(128, "") == 0) {
                    code = writer(i, db);
                }
                _exit(code);
            }
            children.push_back(child);
        }
        std::vector<int> codes;
        for (pid_t child : children) {
            int status = 0;
            codes.push_back(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
                                ? WEXITSTATUS(status)
                                : -1);
        }
        return codes;
    }

    // The page's text items as stored now, read through a fresh open.
    std::string Stored(QzDatabase& db, const std::string& name) {
        QzDocument doc;
        QzText text;
        if (db.GetDocumentByID(m_noteId, &doc) != 0 || doc.Open() != 0 ||
            doc.GetItemValue(name.c_str(), &text) != 0 || text.GetCount() == 0) {
            return "(none)";
        }
        return text.GetText(0);
    }

    DWORD m_noteId = 0;
    ProcessBarrier* m_barrier = nullptr;
};

// Two writers open the page together, each changes its own item and both
// change one shared item, and save at once; after every round both own
// items hold the round and the shared one holds one of the two writes.
TEST_P(ConcurrentSaveTest, TwoWritersLoseNothingRoundAfterRound) {
    constexpr int kRounds = 150;
    const Road& road = GetParam();
    std::vector<int> codes = RunWriters(2, [&](int self, QzDatabase& db) {
        int lost = 0;
        const std::string own = "Own" + std::to_string(self);
        const std::string other = "Own" + std::to_string(1 - self);
        for (int round = 0; round < kRounds; ++round) {
            const std::string value = std::to_string(round);
            const std::string mine = "w" + std::to_string(self) + "-" + value;
            if (!m_barrier->Wait()) {
                return 101;
            }
            if (road.write(db, m_noteId, {{own, value}, {"Shared", mine}}) != 0) {
                ++lost;
            }
            if (!m_barrier->Wait()) {
                return 101;
            }
            const std::string shared = Stored(db, "Shared");
            if (Stored(db, own) != value || Stored(db, other) != value ||
                (shared != "w0-" + value && shared != "w1-" + value)) {
                ++lost;
            }
        }
        return lost > 99 ? 99 : lost;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0})) << "rounds with a lost update, per writer";
    EXPECT_EQ(Stored(m_db, "Own0"), std::to_string(kRounds - 1));
    EXPECT_EQ(Stored(m_db, "Own1"), std::to_string(kRounds - 1));
}

// Many writers, a fixed number of saves each, as fast as they go: each save
// adds an item of its own and moves the writer's counter; at the end every
// item of every save is there and each counter shows the writer's last save.
TEST_P(ConcurrentSaveTest, ManyWritersUnderLoadKeepEveryReportedWrite) {
    constexpr int kWriters = 16;
    constexpr int kSaves = 30;
    const Road& road = GetParam();
    std::vector<int> codes = RunWriters(kWriters, [&](int self, QzDatabase& db) {
        if (!m_barrier->Wait()) {
            return 101;
        }
        int failed = 0;
        for (int save = 0; save < kSaves; ++save) {
            const std::string tag = std::to_string(self) + "-" + std::to_string(save);
            if (road.write(db, m_noteId,
                           {{"Save" + tag, tag}, {"Count" + std::to_string(self), tag}}) != 0) {
                ++failed;
            }
        }
        return failed;
    });
    EXPECT_EQ(codes, std::vector<int>(kWriters, 0)) << "saves that failed, per writer";
    QzDocument page;
    ASSERT_EQ(m_db.GetDocumentByID(m_noteId, &page), 0u);
    ASSERT_EQ(page.Open(), 0u);
    int missing = 0;
    for (int self = 0; self < kWriters; ++self) {
        for (int save = 0; save < kSaves; ++save) {
            const std::string tag = std::to_string(self) + "-" + std::to_string(save);
            QzText text;
            if (page.GetItemValue(("Save" + tag).c_str(), &text) != 0 || text.GetText(0) != tag) {
                ++missing;
            }
        }
        EXPECT_EQ(Stored(m_db, "Count" + std::to_string(self)),
                  std::to_string(self) + "-" + std::to_string(kSaves - 1));
    }
    EXPECT_EQ(missing, 0) << "reported writes not in the page";
}

INSTANTIATE_TEST_SUITE_P(Roads, ConcurrentSaveTest,
                         ::testing::Values(Road{"ClassLibrary", WriteThroughClassLibrary},
                                           Road{"RawNote", WriteThroughRawNote}),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
