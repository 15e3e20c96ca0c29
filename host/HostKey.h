#pragma once
// The user's key: from the environment variable ZAFREL_KEY, else asked for
// on the terminal without echo, else in a password dialog. Never from the
// command line (other users can read a process's arguments) and never from
// a file. The variable is removed from the environment once read, so child
// processes do not inherit it.
#include <string>

namespace host {

enum class KeySource { Environment, Terminal, Dialog, None };

struct HostKey {
    std::string Text;
    KeySource Source = KeySource::None;
    void Wipe();  // overwrites the text before it is dropped
};

inline constexpr const char* kKeyVariable = "ZAFREL_KEY";

// `canAskInDialog`: a real display is there to show a dialog on. Raises
// HostError(kExitUsage) when the user cancels a prompt. With no source at
// all the key is empty (Source None); the caller warns.
HostKey ObtainKey(const std::string& user, bool canAskInDialog);

// Reads one line from the terminal `fd` with echo off, after writing
// `prompt` to stderr. False when fd is no terminal or reading failed.
bool ReadKeyFromTerminal(int fd, const std::string& prompt, std::string& key);

// The prompt for the user's key ("Clave del usuario admin: ").
std::string KeyPrompt(const std::string& user);

// Asks for the key in a password dialog; false when the user cancels.
bool AskKeyInDialog(const std::string& user, std::string& key);

}  // namespace host
