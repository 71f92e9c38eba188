#include "BrowserFixture.h"

#include "TessalyBrowserWindow.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The session bus library that the xcb platform loads keeps one buffer for
// the life of the process; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

// A virtual X display on a free number for one test; stopped when destroyed.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            // The server must neither outlive the test nor hold its output open.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes the display number it took once it accepts clients.
        std::string number;
        char ch = 0;
        while (m_pid > 0 && read(ready[0], &ch, 1) == 1 && ch != '\n') {
            number += ch;
        }
        close(ready[0]);
        if (!number.empty()) {
            m_name = ":" + number;
        }
    }
    ~VirtualDisplay() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when the display did not start.
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text) {
            return parent->child(i);
        }
    }
    return nullptr;
}

constexpr const char* kShotVariable = "TVX_BROWSER_SCREEN_SHOT";
constexpr const char* kShotFile = TVX_BROWSER_SHOT_DIR "/tessaly-browse.png";

// In the child: the dialog on the display that DISPLAY names, refreshed, the
// server item and the place expanded, a sub-room selected, then the window
// as the X server shows it saved to `file`.
void ShowAndGrab(const char* file) {
    int argc = 1;
    char name[] = "TessalyBrowser_screen_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CTessalyBrowserDlg dialog;
    dialog.SetServerName("alpha-srv");
    CTessalyBrowserWindow window;
    dialog.SetView(&window);
    window.Attach(dialog);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.RefreshButton(), Qt::LeftButton);
    QTreeWidgetItem* root = window.Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    window.Tree()->expandItem(root);
    QTreeWidgetItem* alpha = Child(root, "alpha");
    ASSERT_NE(alpha, nullptr);
    window.Tree()->expandItem(alpha);
    ASSERT_NE(Child(alpha, "Team"), nullptr);
    window.Tree()->setCurrentItem(Child(alpha, "Team"));
    QTest::qWait(300); // let the server draw what changed
    // What the X server shows in the window, not a rendering of our own.
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_TRUE(shot.save(QString::fromUtf8(file)));
    window.close();
    dialog.SetView(nullptr);
}

// Runs this test again in a child on `display`. The keyboard library of the
// X platform copies strings with strndup from buffers that are not
// terminated, which the strict string checks of the address sanitizer take
// for an overflow; the child runs without those checks.
int RunChild(const std::string& display) {
    std::vector<std::string> variables;
    std::string sanitizer = "strict_string_checks=0";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("ASAN_OPTIONS=", 0) == 0) {
            sanitizer = text.substr(13) + ":" + sanitizer;
        } else if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            variables.push_back(text);
        }
    }
    variables.push_back("ASAN_OPTIONS=" + sanitizer);
    variables.push_back("DISPLAY=" + display);
    variables.push_back("QT_QPA_PLATFORM=xcb");
    variables.push_back(std::string(kShotVariable) + "=" + kShotFile);
    std::vector<char*> environment;
    environment.reserve(variables.size() + 1);
    for (std::string& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    std::string filter =
        "--gtest_filter=BrowserFixture.TheDialogOnARealDisplayShowsTheExpandedPlace";
    std::string self = "/proc/self/exe";
    char* arguments[] = {self.data(), filter.data(), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environment.data()) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(BrowserFixture, TheDialogOnARealDisplayShowsTheExpandedPlace) {
    if (const char* file = std::getenv(kShotVariable)) {
        ShowAndGrab(file);
        return;
    }
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    std::remove(kShotFile);
    ASSERT_EQ(RunChild(display.Name()), 0);

    const QImage shot(QString::fromUtf8(kShotFile));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(CTessalyBrowserWindow::kWidth, CTessalyBrowserWindow::kHeight));
    QSet<QRgb> colours;
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            colours.insert(pixel);
            dark += qGray(pixel) < 96 ? 1 : 0;
        }
    }
    EXPECT_GE(colours.size(), 8) << "the window looks blank";
    EXPECT_GE(dark, 200) << "no text drawn";
}

} // namespace
