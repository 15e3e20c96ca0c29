#include "host/HostKey.h"

#include <termios.h>
#include <unistd.h>

#include <QInputDialog>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>

#include "host/HostOptions.h"

namespace host {

void HostKey::Wipe() {
    volatile char* p = Text.data();
    for (size_t i = 0; i < Text.size(); ++i) p[i] = 0;
    Text.clear();
}

bool ReadKeyFromTerminal(int fd, const std::string& prompt, std::string& key) {
    if (!::isatty(fd)) return false;
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) return false;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    if (::tcsetattr(fd, TCSAFLUSH, &quiet) != 0) return false;
    key.clear();
    bool ok = false;
    char c;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) break;  // end of input or an error: nothing usable read
        if (c == '\n' || c == '\r') {
            ok = true;
            break;
        }
        key.push_back(c);
    }
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    if (!ok) {
        volatile char* p = key.data();
        for (size_t i = 0; i < key.size(); ++i) p[i] = 0;
        key.clear();
    }
    return ok;
}

HostKey ObtainKey(const std::string& user, bool canAskInDialog) {
    HostKey key;
    if (const char* env = std::getenv(kKeyVariable)) {
        key.Text = env;
        key.Source = KeySource::Environment;
        ::unsetenv(kKeyVariable);
        return key;
    }
    const std::string who = user.empty() ? std::string("the user") : "user " + user;
    if (::isatty(STDIN_FILENO)) {
        if (!ReadKeyFromTerminal(STDIN_FILENO, "Key for " + who + ": ", key.Text))
            throw HostError(kExitUsage, "no key was entered");
        key.Source = KeySource::Terminal;
        return key;
    }
    if (canAskInDialog) {
        bool ok = false;
        const QString text = QInputDialog::getText(nullptr, QStringLiteral("Zafrel"),
                                                   QStringLiteral("Key for %1:").arg(QString::fromStdString(who)),
                                                   QLineEdit::Password, QString(), &ok);
        if (!ok) throw HostError(kExitUsage, "no key was entered");
        key.Text = text.toStdString();
        key.Source = KeySource::Dialog;
        return key;
    }
    return key;
}

}  // namespace host
