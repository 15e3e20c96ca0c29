#pragma once
// What the host hands the module and how it runs: the texts of the load
// entry point (from the settings file, then the command line), and the
// host's own switches. The user's key is never an option and never read
// from the settings file: it comes from ZAFREL_KEY or a prompt (HostKey.h).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// A fault the host reports with a clear message and an exit code.
class HostError : public std::runtime_error {
public:
    HostError(int exitCode, const std::string& message) : std::runtime_error(message), ExitCode(exitCode) {}
    int ExitCode;
};

enum ExitCode {
    kExitOk = 0,
    kExitUsage = 1,      // bad option or settings file
    kExitModule = 2,     // the module cannot be loaded or lacks an entry point
    kExitWindow = 3,     // the module gave no window of this process
    kExitScreenshot = 4  // the screenshot could not be taken or written
};

// The load entry point's texts, parameters 2 to 9 but the key.
struct HostTexts {
    std::string Protocolo = "LOCAL";  // anything but "DCOM" runs the server in this process
    std::string DatoLogin;
    std::string Servidor;
    std::string Usuario;
    std::string Derechos;
    std::string Filtro;
    std::string Version;  // "version;date"; DefaultVersionText() when empty
};

struct HostOptions {
    HostTexts Texts;
    std::string SettingsFile;  // the file read, empty when none
    std::string ModulePath;    // absolute; default: VZafrel.omvl next to the host
    bool Wide = false;         // use the W family
    std::optional<std::string> Marker;  // leave this launch marker first
    bool MarkerInRegistry = false;      // ... in the per-user registry instead of VOpParams
    std::string Screenshot;             // grab the form into this file and exit
    int ScreenshotDelayMs = 700;
    int Width = 1024;
    int Height = 720;
    bool Info = false;  // print the module's server identities and exit
    std::vector<std::string> Warnings;  // shown on stderr by the caller
};

// "<host version>;<host date>" as the suite's menu sends it.
std::string DefaultVersionText();

// The folder of the running executable (for the default module path).
std::string ExecutableDir();

// Reads the settings file into `texts` and the module switches. Keys of the
// [Host] section: Protocol, Login, Server, User, Rights, Filter, Version,
// Module, Wide. A key entry is ignored with a warning: keys are never kept
// in a file in the clear.
void ReadSettingsFile(const std::string& path, HostOptions& options);

// The default settings file: $XDG_CONFIG_HOME/zafrel/host.ini (or
// ~/.config/zafrel/host.ini); read only when it exists.
std::string DefaultSettingsFile();

// Parses the command line (argv[0] first). Raises HostError(kExitUsage) with
// the reason for a bad option; `--help` raises HostError(kExitOk) carrying
// the usage text.
HostOptions ParseHostOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace host
