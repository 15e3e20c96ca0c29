/*
 * Obtains the user's key from the first source that is present and records which one it was.
 * ObtainKey drives the rest: it looks at the environment, then at a terminal on standard input,
 * then at the dialog if the caller allows one. A prompt that fails or is cancelled raises an error
 * instead of moving on to the next source. The returned HostKey belongs to the caller, who also
 * decides when to call Wipe.
 */
#include "host/HostKey.h"

#include <termios.h>
#include <unistd.h>

#include <QInputDialog>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>

#include "host/HostOptions.h"

namespace host {

// Writing through a volatile pointer keeps the compiler from dropping the stores as dead. The loop
// has to come before clear(), which sets the size to 0.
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
    // ECHONL still echoes the Enter key, so later output starts on a new line although the typed
    // text stays hidden.
    quiet.c_lflag |= ECHONL;
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    // TCSAFLUSH also discards input typed before echo went off, so the key has to be typed after
    // the prompt.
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
    // A line cut off by end of input is overwritten and dropped, so a caller never gets half a
    // key.
    if (!ok) {
        volatile char* p = key.data();
        for (size_t i = 0; i < key.size(); ++i) p[i] = 0;
        key.clear();
    }
    return ok;
}

std::string KeyPrompt(const std::string& user) {
    return user.empty() ? std::string("Clave: ") : "Clave del usuario " + user + ": ";
}

bool AskKeyInDialog(const std::string& user, std::string& key) {
    bool ok = false;
    const std::string prompt = KeyPrompt(user);
    // The dialog's label ends at the colon; the blank is the terminal's.
    const QString text = QInputDialog::getText(nullptr, QStringLiteral("Zafrel"),
                                               QString::fromStdString(prompt).trimmed(), QLineEdit::Password,
                                               QString(), &ok);
    // Cancelling gives false; accepting an empty field gives true with an empty key.
    if (!ok) return false;
    key = text.toStdString();
    return true;
}

HostKey ObtainKey(const std::string& user, bool canAskInDialog) {
    HostKey key;
    // A variable that is set but empty still counts as the source: the key is empty and no prompt
    // follows.
    if (const char* env = std::getenv(kKeyVariable)) {
        // Copied before unsetenv, after which the pointer from getenv must not be used.
        key.Text = env;
        key.Source = KeySource::Environment;
        ::unsetenv(kKeyVariable);
        return key;
    }
    if (::isatty(STDIN_FILENO)) {
        if (!ReadKeyFromTerminal(STDIN_FILENO, KeyPrompt(user), key.Text))
            throw HostError(kExitUsage, "no key was entered");
        key.Source = KeySource::Terminal;
        return key;
    }
    if (canAskInDialog) {
        if (!AskKeyInDialog(user, key.Text)) throw HostError(kExitUsage, "no key was entered");
        key.Source = KeySource::Dialog;
        return key;
    }
    return key;
}

}  // namespace host
