#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BrowserResource.h"
#include "BrowserView.h"
#include "QzPlaceBuilder.h"
#include "QzPlaceReader.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "TempDir.h"
#include "TessalyBrowserDlg.h"

// Two servers on disk: "alpha-srv" with the places Alpha (a sub-room Team on
// team1.qdb, which has Sub Team on team2.qdb, which names team1.qdb again)
// and Beta (no sub-rooms) under "tessaly", and Gamma under "sites";
// "beta-srv" with the place Delta. Tests open them only through the dialog.
class BrowserFixture : public ::testing::Test {
protected:
    static constexpr const char* kServer = "alpha-srv";
    static constexpr const char* kOtherServer = "beta-srv";

    void SetUp() override {
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        QzStandinAdmin::ClearServers();
        ASSERT_EQ(m_builder.SetUpServer(kServer, m_dir / "alpha", "ALPHA-SRV", 8080), 0u)
            << m_builder.GetErrorMessage();
        ASSERT_EQ(m_builder.SetUpServer(kOtherServer, m_dir / "beta", "BETA-SRV", 8080), 0u)
            << m_builder.GetErrorMessage();
        Build(kServer, R"(place Alpha
  version 7
room Team
  file team1.qdb
room "No File"
  nofile

database team1.qdb
  title "Team"
room "Sub Team"
  file team2.qdb

database team2.qdb
  title "Sub Team"
room "Back Up"
  file team1.qdb
)");
        Build(kServer, "place Beta\n  version 7\n");
        Build(kServer, "place Gamma\n  version 7\n  install sites\n");
        Build(kOtherServer, "place Delta\n  version 7\n");
    }

    void TearDown() override {
        QzStandinAdmin::ClearServers();
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
    }

    void Build(const char* server, const std::string& text) {
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(reader.ReadText(text, "test.place", place), 0u) << reader.GetErrorMessage();
        ASSERT_EQ(m_builder.Build(server, place), 0u) << m_builder.GetErrorMessage();
    }

    TempDir m_dir;
    QzPlaceBuilder m_builder;
    int m_savedSwitch = 0;
};

// Drives a dialog as its window would: the window appears, the user types
// into the edits, presses Refresh, expands and selects items by their texts,
// then presses OK or Cancel.
class ScriptedUser {
public:
    explicit ScriptedUser(CTessalyBrowserDlg& dialog)
        : m_dialog(dialog) {}

    void Refresh(const char* server, const char* relativePath) {
        m_dialog.SetServerEditText(server);
        m_dialog.SetRelativePathEditText(relativePath);
        m_dialog.OnRefresh();
    }

    // The item reached from the root (server) item by the texts in `path`,
    // each expanded on the way; 0 when one is missing. An empty path gives
    // the root item.
    CBrowserTree::Item Open(const std::vector<std::string>& path) {
        CBrowserTree* tree = m_dialog.GetTreeControl();
        CBrowserTree::Item item = tree->GetChildItem(CBrowserTree::kRoot);
        for (const std::string& text : path) {
            m_dialog.OnItemExpanding(item);
            CBrowserTree::Item next = 0;
            for (const CBrowserTree::Item child : tree->GetChildren(item)) {
                if (tree->GetItemText(child) == text.c_str()) {
                    next = child;
                }
            }
            if (next == 0) {
                return 0;
            }
            item = next;
        }
        return item;
    }

    // The texts of the children of `item`, expanding it first.
    std::vector<std::string> Children(CBrowserTree::Item item) {
        m_dialog.OnItemExpanding(item);
        CBrowserTree* tree = m_dialog.GetTreeControl();
        std::vector<std::string> texts;
        for (const CBrowserTree::Item child : tree->GetChildren(item)) {
            texts.emplace_back(tree->GetItemText(child).GetString());
        }
        return texts;
    }

    void Select(CBrowserTree::Item item) { m_dialog.GetTreeControl()->SelectItem(item); }

private:
    CTessalyBrowserDlg& m_dialog;
};

// A window that runs a script instead of waiting for a person.
class ScriptedView : public CBrowserView {
public:
    template <typename Script>
    explicit ScriptedView(Script script)
        : m_script(script) {}

    int DoModal(CTessalyBrowserDlg& dialog) override {
        m_result = -1;
        dialog.OnInitDialog();
        ScriptedUser user(dialog);
        m_script(dialog, user);
        return m_result;
    }
    void EndDialog(int result) override { m_result = result; }
    void BeginWaitCursor() override { ++m_waitDepth; }
    void EndWaitCursor() override { --m_waitDepth; }

    int m_waitDepth = 0;

private:
    std::function<void(CTessalyBrowserDlg&, ScriptedUser&)> m_script;
    int m_result = -1;
};
