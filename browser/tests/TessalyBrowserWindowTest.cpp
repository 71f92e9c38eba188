/*
 * Drives the real window with simulated keys and clicks and checks what the dialog and the
 * VzBrowser calls return. BrowserWindowTest shows a window without running it modally, so its
 * tests act on it directly and read the result from the dialog. The VzBrowser tests block inside
 * the call, so WhenModal must arm a timer beforehand to act on the window from within the modal
 * loop. Both ways share Choose, which types, refreshes, expands and selects. The QApplication they
 * need is created once by a global test environment.
 */
#include "BrowserFixture.h"

#include "TessalyBrowser.h"
#include "TessalyBrowserWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstring>
#include <functional>

namespace {

// One application object for the whole program, on the offscreen platform
// unless the caller chose another.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // QApplication keeps references to argc and argv, so both are members that live as long as
        // it does.
        m_application = new QApplication(m_argc, m_argv);
    }
    void TearDown() override {
        delete m_application;
        m_application = nullptr;
    }

private:
    int m_argc = 1;
    char m_name[32] = "TessalyBrowser_window_tests";
    char* m_argv[2] = {m_name, nullptr};
    QApplication* m_application = nullptr;
};

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// environment and deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Accepts a null parent and gives null, so a lookup can follow one that found nothing.
QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text) {
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text) {
            return parent->child(i);
        }
    }
    return nullptr;
}

// What a person does: name the server and path, press Refresh, open the
// server item and the place, pick the item named by `path`.
void Choose(CTessalyBrowserWindow& window, const char* server, const char* relativePath,
            const std::vector<const char*>& path) {
    // Attach has already put a server name here; typing without clearing would add to it.
    window.ServerEdit()->clear();
    QTest::keyClicks(window.ServerEdit(), server);
    window.RelativePathEdit()->clear();
    QTest::keyClicks(window.RelativePathEdit(), relativePath);
    QTest::mouseClick(window.RefreshButton(), Qt::LeftButton);
    // The first top-level item stands for the server. With the path alpha, Team, the server and
    // alpha are expanded, while Team is only made current.
    QTreeWidgetItem* item = window.Tree()->topLevelItem(0);
    for (const char* text : path) {
        // A failed ASSERT leaves Choose but not the calling test, which goes on with its own
        // checks.
        ASSERT_NE(item, nullptr);
        // itemExpanded is delivered during this call, so the children exist when Child looks for
        // them.
        window.Tree()->expandItem(item);
        item = Child(item, text);
    }
    ASSERT_NE(item, nullptr);
    window.Tree()->setCurrentItem(item);
}

// Runs `user` on the modal window once it is up.
void WhenModal(const std::function<void(CTessalyBrowserWindow&)>& user) {
    // The timer has no parent and outlives this function, so the lambda holds its own copy of
    // `user` and disposes of the timer itself.
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, user] {
        auto* window = dynamic_cast<CTessalyBrowserWindow*>(QApplication::activeModalWidget());
        // Until the window is modal and visible, a tick does nothing and the next one tries again.
        if (window != nullptr && window->isVisible()) {
            // Stopped before the script runs, so that events handled during the script cannot
            // start it a second time.
            timer->stop();
            // A plain delete would destroy the timer while its own signal is still being
            // delivered.
            timer->deleteLater();
            user(*window);
        }
    });
    timer->start(10);
}

class BrowserWindowTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        // Must precede Attach, which copies the dialog's server text into the edit.
        m_dialog.SetServerName(kServer);
        m_dialog.SetView(&m_window);
        m_window.Attach(m_dialog);
        m_window.show();
    }

    // Declared before the window and so destroyed after it, as the window keeps a pointer to the
    // dialog.
    CTessalyBrowserDlg m_dialog;
    CTessalyBrowserWindow m_window;
};

TEST_F(BrowserWindowTest, TheWindowIsLaidOutAsTheTemplate) {
    EXPECT_EQ(m_window.windowTitle(), "Tessaly Browse");
    EXPECT_EQ(m_window.size(),
              QSize(CTessalyBrowserWindow::kWidth, CTessalyBrowserWindow::kHeight));
    // From 9, 53, 217, 172 dialog units, with fractions cut: 217 * 3 / 2 is 325.5 and gives 325,
    // 172 * 13 / 8 is 279.5 and gives 279.
    EXPECT_EQ(m_window.Tree()->geometry(), QRect(13, 86, 325, 279));
    EXPECT_TRUE(m_window.RefreshButton()->isDefault());
    EXPECT_EQ(m_window.OkButton()->text(), "OK");
    EXPECT_EQ(m_window.CancelButton()->text(), "Cancel");
    EXPECT_EQ(m_window.findChild<QLabel*>("serverLabel")->text(), "Corvale Server:");
    EXPECT_EQ(m_window.findChild<QLabel*>("relativePathLabel")->text(), "Relative path (Data):");
    EXPECT_EQ(m_window.ServerEdit()->text(), kServer);  // from the caller
    EXPECT_EQ(m_window.Tree()->topLevelItemCount(), 0); // empty until Refresh
}

TEST_F(BrowserWindowTest, ChoosingASubRoomAndOkGivesItsDatabasePath) {
    // The relative path is left empty, yet the selected path below starts with tessaly: places are
    // looked up there in that case.
    Choose(m_window, kServer, "", {"alpha", "Team"});
    EXPECT_EQ(m_window.Tree()->topLevelItem(0)->text(0), kServer);
    QTest::mouseClick(m_window.OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_dialog.GetModalResult(), IDOK);
    EXPECT_FALSE(m_window.isVisible());
    // The selected path ends in the file that holds the sub-room, while the sub-room path is made
    // of the texts shown in the tree.
    EXPECT_STREQ(m_dialog.GetSelectedPath(), "tessaly\\alpha\\team1.qdb");
    EXPECT_STREQ(m_dialog.GetSubRoomPath(), "alpha\\Team");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the wait cursor is gone
}

TEST_F(BrowserWindowTest, ExpansionFillsOnceAndHidesTheButtonOfAnEmptyPlace) {
    Choose(m_window, kServer, "tessaly", {"beta"});
    QTreeWidgetItem* root = m_window.Tree()->topLevelItem(0);
    // Alpha and Beta; Gamma is installed under sites and so does not appear below tessaly.
    ASSERT_EQ(root->childCount(), 2);
    QTreeWidgetItem* beta = Child(root, "beta");
    // Choose made beta current without expanding it, so its lack of sub-rooms is not known yet and
    // the button is still there.
    EXPECT_EQ(beta->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    m_window.Tree()->expandItem(beta);
    EXPECT_EQ(beta->childCount(), 0);
    EXPECT_NE(beta->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // Expanding again emits itemExpanded a second time; without the child count check in the
    // window, root would end up with four children.
    m_window.Tree()->collapseItem(root);
    m_window.Tree()->expandItem(root);
    EXPECT_EQ(root->childCount(), 2);
}

TEST_F(BrowserWindowTest, EnterInAnEditRefreshes) {
    m_window.ServerEdit()->setFocus();
    // The line edit passes Return on to the dialog, which clicks the default button. That is
    // Refresh and not OK, so the window stays open.
    QTest::keyClick(m_window.ServerEdit(), Qt::Key_Return);
    ASSERT_EQ(m_window.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(m_window.Tree()->topLevelItem(0)->text(0), kServer);
    EXPECT_TRUE(m_window.isVisible());
}

TEST_F(BrowserWindowTest, AFailedRefreshShowsTheErrorAsTheOnlyItem) {
    m_window.ServerEdit()->setText("no-such-srv");
    QTest::mouseClick(m_window.RefreshButton(), Qt::LeftButton);
    ASSERT_EQ(m_window.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(m_window.Tree()->topLevelItem(0)->text(0),
              QString::fromLatin1(m_dialog.GetErrorText().GetString()));
    // The error line has nothing below it, so it must not offer an expand button.
    EXPECT_EQ(m_window.Tree()->topLevelItem(0)->childIndicatorPolicy(),
              QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// A place whose name is not ASCII: shown as the user reads it, expanded,
// chosen, and its path given natively (Windows-1252) for the driver.
TEST_F(BrowserWindowTest, ANonAsciiPlaceIsListedExpandedAndChosen) {
    // The description is UTF-8, as every description file.
    Build(kServer, "place \"R\xC3\xA9unions \xE2\x82\xAC\"\n  version 7\nroom \"\xC3\x89quipe\"\n"
                   "  file equipe.qdb\n\ndatabase equipe.qdb\n  title \"\xC3\x89quipe\"\n");
    // The place is listed in lower case, while the sub-room keeps its capital.
    Choose(m_window, kServer, "", {"r\xC3\xA9unions \xE2\x82\xAC", "\xC3\x89quipe"});
    QTest::mouseClick(m_window.OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_dialog.GetModalResult(), IDOK);
    // In Windows-1252 the accented e is the single byte E9 and the euro sign is 80, against two
    // and three bytes in the UTF-8 description.
    EXPECT_STREQ(m_dialog.GetSelectedPath(), "tessaly\\r\xE9unions \x80\\equipe.qdb");
    EXPECT_STREQ(m_dialog.GetSubRoomPath(), "r\xE9unions \x80\\\xC9quipe");
}

TEST_F(BrowserWindowTest, TypedTextOutsideWindows1252IsRefusedWithASign) {
    // Greek letters, which Windows-1252 lacks, so the window refuses them before the dialog sees
    // any text.
    m_window.RelativePathEdit()->setText(QString::fromUtf8("\xCE\xB1\xCE\xB2"));
    QTest::mouseClick(m_window.RefreshButton(), Qt::LeftButton);
    ASSERT_EQ(m_window.Tree()->topLevelItemCount(), 1);
    EXPECT_TRUE(m_window.Tree()->topLevelItem(0)->text(0).startsWith("Error: "))
        << m_window.Tree()->topLevelItem(0)->text(0).toStdString();
}

TEST_F(BrowserWindowTest, EscapeCancelsAfterASelection) {
    Choose(m_window, kServer, "", {"alpha"});
    QTest::keyClick(&m_window, Qt::Key_Escape);
    EXPECT_EQ(m_dialog.GetModalResult(), IDCANCEL);
    EXPECT_FALSE(m_window.isVisible());
    // A cancelled dialog gives no path, even though alpha was selected.
    EXPECT_STREQ(m_dialog.GetSelectedPath(), "");
}

TEST_F(BrowserFixture, VzBrowserRunsTheDialogAndReturnsTheChoice) {
    // Armed before VzBrowser, which does not return until the window closes.
    WhenModal([](CTessalyBrowserWindow& window) {
        Choose(window, kOtherServer, "", {"delta"});
        QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    });
    CString server(kServer);
    CString selected;
    CString subRoom;
    CString relative("");
    EXPECT_EQ(VzBrowser(1, &server, "", &selected, &subRoom, &relative), 1);
    // The place itself was chosen and not a sub-room, so the path names its main.qdb.
    EXPECT_STREQ(selected, "tessaly\\delta\\main.qdb");
    EXPECT_STREQ(subRoom, "delta");
    EXPECT_STREQ(server, kOtherServer); // the server last refreshed with
    EXPECT_STREQ(relative, "");
}

TEST_F(BrowserFixture, VzBrowser2CopiesResultsThatFitAndRefusesOthers) {
    char server[] = "alpha-srv";
    char password[] = "";
    char relative[] = "tessaly";
    char* relativePointer = relative;
    const auto chooseTeam = [](CTessalyBrowserWindow& window) {
        Choose(window, kServer, "tessaly", {"alpha", "Team", "Sub Team"});
        QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    };

    // One WhenModal serves one window, so each call that opens a window is preceded by its own.
    WhenModal(chooseTeam);
    char selected[kVzBrowserPathMax];
    char subRoom[kVzBrowserPathMax];
    char* selectedPointer = selected;
    char* subRoomPointer = subRoom;
    EXPECT_EQ(VzBrowser2(1, server, password, selectedPointer, subRoomPointer, relativePointer), 1);
    EXPECT_STREQ(selected, "tessaly\\alpha\\team2.qdb");
    EXPECT_STREQ(subRoom, "alpha\\Team\\Sub Team");
    EXPECT_STREQ(server, "alpha-srv");

    // "alpha\Team\Sub Team" needs 20 bytes with its NUL.
    for (const std::size_t size : {std::size_t(19), std::size_t(20)}) {
        WhenModal(chooseTeam);
        char small[32];
        // The filler makes a write beyond `size` visible: with size 19, index 19 must still hold
        // an x.
        std::memset(small, 'x', sizeof small);
        char path[64] = "before";
        // At 19 bytes the sub-room path lacks room for its NUL and the call returns 0; at 20 it
        // fits exactly and the call returns 1.
        EXPECT_EQ(VzBrowser2Sized(1, server, password, path, sizeof path, small, size, relative),
                  size == 20 ? 1 : 0);
        if (size == 20) {
            EXPECT_STREQ(small, "alpha\\Team\\Sub Team");
        } else {
            EXPECT_STREQ(small, "");
            // The selected path would have fitted its 64 bytes, but a refusal empties both
            // results, replacing the earlier content.
            EXPECT_STREQ(path, "");
        }
        EXPECT_EQ(small[size], 'x'); // nothing written past the buffer
    }
}

} // namespace
