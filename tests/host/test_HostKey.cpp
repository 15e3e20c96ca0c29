// The key: read from the environment and then removed from it, or typed on
// a terminal with echo off; never anything else.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "HostTestSupport.h"
#include "host/HostKey.h"
#include "platform/vcl/SpanishUi.h"

namespace {

TEST(HostKey, TheEnvironmentVariableIsUsedAndThenRemoved) {
    ::setenv(host::kKeyVariable, "clave ñ", 1);
    host::HostKey key = host::ObtainKey("DEMO", false);
    EXPECT_EQ(key.Source, host::KeySource::Environment);
    EXPECT_EQ(key.Text, "clave ñ");
    EXPECT_EQ(std::getenv(host::kKeyVariable), nullptr) << "children must not inherit it";
    key.Wipe();
    EXPECT_TRUE(key.Text.empty());
}

TEST(HostKey, TheTerminalPromptDoesNotEchoAndRestoresTheTerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);

    std::thread typist([master] {
        // Wait until the prompt has turned echo off, then type.
        termios t{};
        for (int i = 0; i < 500; ++i) {
            if (::tcgetattr(master, &t) == 0 && !(t.c_lflag & ECHO)) break;
            ::usleep(2000);
        }
        const char typed[] = "s3creto\n";
        [[maybe_unused]] ssize_t n = ::write(master, typed, sizeof typed - 1);
    });
    std::string key;
    testing::internal::CaptureStderr();
    const bool ok = host::ReadKeyFromTerminal(slave, host::KeyPrompt("DEMO"), key);
    const std::string prompt = testing::internal::GetCapturedStderr();
    typist.join();

    EXPECT_TRUE(ok);
    EXPECT_EQ(key, "s3creto");
    EXPECT_EQ(prompt, "Clave del usuario DEMO: ");
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO) << "echo is back on";

    // What the terminal showed: no character of the key came back.
    char shown[256] = {};
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    const ssize_t n = ::read(master, shown, sizeof shown - 1);
    EXPECT_EQ(std::string(shown, n > 0 ? n : 0).find("s3creto"), std::string::npos);
    ::close(master);
    ::close(slave);
}

TEST(HostKey, NoTerminalMeansNoTerminalPrompt) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string key = "untouched";
    EXPECT_FALSE(host::ReadKeyFromTerminal(fds[0], "Key: ", key));
    EXPECT_EQ(key, "untouched");
    ::close(fds[0]);
    ::close(fds[1]);
}

// The dialog asks in Spanish, with Qt's own buttons in Spanish; the key is
// typed and Enter accepts it, Escape cancels.
TEST(HostKey, TheDialogAsksInSpanishAndTakesTheTypedKey) {
    hosttest::App();
    vcl::UseSpanishUi();
    struct Case {
        Qt::Key end;
        bool accepted;
    } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, false}};
    for (const Case& c : cases) {
        QString label, buttons;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            for (QLabel* l : dlg->findChildren<QLabel*>()) label += l->text();
            for (QPushButton* b : dlg->findChildren<QPushButton*>()) buttons += b->text() + "|";
            auto* edit = dlg->findChild<QLineEdit*>();
            if (!edit) return;
            QTest::keyClicks(edit, "s3creto");
            QTest::keyClick(edit, c.end);
        });
        std::string key;
        const bool ok = host::AskKeyInDialog("admin", key);
        EXPECT_EQ(label.toStdString(), "Clave del usuario admin:");
        EXPECT_TRUE(buttons.contains("Aceptar") && buttons.contains("Cancelar")) << buttons.toStdString();
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(key, c.accepted ? "s3creto" : "");
    }
}

}  // namespace
