/*
 * Builds the host's options from three layers: the defaults in HostOptions, then a settings file,
 * then the command line, each overriding the one before. ParseHostOptions first checks and pairs
 * the arguments without applying them, because it must know which settings file to read before any
 * option may override that file's values. ReadSettingsFile then fills the same HostOptions, the
 * arguments are laid over it, and the version and module path are filled in last if still empty.
 * Bad input leaves as a HostError that carries the exit code, and so does the request for help.
 */
#include "host/HostOptions.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "host/include/ModuleExports.h"
#include "platform/rtl/IniFiles.h"

#ifndef ZAFREL_HOST_VERSION
// Used when the build defines no version; with both fallbacks in force DefaultVersionText gives
// "0.0;".
#define ZAFREL_HOST_VERSION "0.0"
#endif
#ifndef ZAFREL_HOST_DATE
#define ZAFREL_HOST_DATE ""
#endif

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "Host";

// Option name -> member of the texts; every one takes a value.
using TextMember = std::string HostTexts::*;
// Serves both to recognise an option and to store it: "--user" maps to &HostTexts::Usuario, so
// options.Texts.*member = value writes Usuario. A new text option needs an entry here and, to be
// read from the settings file, one in the keys table of ReadSettingsFile.
const std::map<std::string, TextMember>& TextOptions() {
    static const std::map<std::string, TextMember> options{
        {"--protocol", &HostTexts::Protocolo}, {"--login", &HostTexts::DatoLogin},
        {"--server", &HostTexts::Servidor},    {"--user", &HostTexts::Usuario},
        {"--rights", &HostTexts::Derechos},    {"--filter", &HostTexts::Filtro},
        {"--host-version", &HostTexts::Version},
    };
    return options;
}

// Accepts a number only if strtol consumed the whole text, so "12px" is refused, as is an empty
// value.
int ParseInt(const std::string& option, const std::string& value, int min, int max) {
    char* end = nullptr;
    // strtol sets errno when a number overflows long but does not reset it on success, so an old
    // error would otherwise be taken for a new one.
    errno = 0;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != 0 || errno != 0 || v < min || v > max)
        throw HostError(kExitUsage, option + " wants a whole number from " + std::to_string(min) + " to " +
                                        std::to_string(max) + ", not \"" + value + "\"");
    // The range check has passed, so the value lies between two ints and the cast loses nothing.
    return static_cast<int>(v);
}

// Resolves against the current folder and folds dots by text alone: "/a/b/../c" becomes "/a/c".
// The file need not exist and symbolic links are not followed. If the current folder cannot be
// determined, the path comes back as given.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

bool IsKeyOption(const std::string& name) {
    return name == "--key" || name == "--clave" || name == "--password" || name == "-k";
}

}  // namespace

std::string DefaultVersionText() { return std::string(ZAFREL_HOST_VERSION) + ";" + ZAFREL_HOST_DATE; }

// /proc/self/exe is the Linux link to the running program, so the result does not depend on how
// the host was started. If the link cannot be read, the current folder stands in.
std::string ExecutableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : exe.parent_path().string();
}

// A variable that is set but empty counts as unset. With neither variable usable the result is
// empty, which ParseHostOptions takes as no default file.
std::string DefaultSettingsFile() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return (fs::path(xdg) / "zafrel" / "host.ini").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".config" / "zafrel" / "host.ini").string();
    return {};
}

void ReadSettingsFile(const std::string& path, HostOptions& options) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw HostError(kExitUsage, "the settings file " + path + " does not exist or is no file");
    if (::access(path.c_str(), R_OK) != 0)
        throw HostError(kExitUsage, "the settings file " + path + " cannot be read");
    const rtl::TIniFile ini(path);
    static const std::map<std::string, TextMember> keys{
        {"Protocol", &HostTexts::Protocolo}, {"Login", &HostTexts::DatoLogin}, {"Server", &HostTexts::Servidor},
        {"User", &HostTexts::Usuario},       {"Rights", &HostTexts::Derechos}, {"Filter", &HostTexts::Filtro},
        {"Version", &HostTexts::Version},
    };
    // Only keys present in the file overwrite: without a Protocol entry "LOCAL" stays, while an
    // empty entry replaces it with an empty text.
    for (const auto& [key, member] : keys)
        if (ini.ValueExists(kSection, key)) options.Texts.*member = ini.ReadString(kSection, key, "");
    // With the settings in /etc/zafrel/host.ini, an entry Module=lib/m.omvl gives
    // /etc/zafrel/lib/m.omvl.
    if (ini.ValueExists(kSection, "Module")) {
        const std::string module = ini.ReadString(kSection, "Module", "");
        // A relative module path is taken from the settings file's folder,
        // not from wherever the host happens to be started.
        options.ModulePath =
            Absolute(fs::path(module).is_absolute() ? module : (fs::path(path).parent_path() / module).string());
    }
    // The current value serves as the default, so a file without Wide leaves the switch as it was.
    options.Wide = ini.ReadBool(kSection, "Wide", options.Wide);
    for (const char* secret : {"Key", "Clave", "Password"})
        if (ini.ValueExists(kSection, secret))
            options.Warnings.push_back("the settings file " + path + " holds a " + secret +
                                       " entry; it is ignored: the key comes from ZAFREL_KEY or a prompt");
    options.SettingsFile = path;
}

HostOptions ParseHostOptions(const std::vector<std::string>& args) {
    HostOptions options;

    // Split "--name=value" and pair every option with its value first, so
    // that the settings file is read before the options that override it.
    struct Item {
        // The name without any "=value" part, and with -h already turned into --help.
        std::string name;
        // No value differs from an empty one: "--filter=" holds an empty text, which is a valid
        // value.
        std::optional<std::string> value;
    };
    // True means the option needs a value, false that it refuses one. The text options are looked
    // up in TextOptions instead. An option added here also needs a branch in the loop that applies
    // the items, or it is accepted without effect.
    static const std::map<std::string, bool> takesValue{
        {"--settings", true},   {"--module", true}, {"--wide", false},
        {"--marker", true},     {"--marker-registry", false},
        {"--screenshot", true}, {"--screenshot-delay", true},
        {"--size", true},       {"--info", false},  {"--help", false},
    };
    std::vector<Item> items;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits at the first '=', so the value may contain more of them: "--filter=a=b" gives
        // "--filter" and "a=b". Names with a single dash are not split.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Tested after the split, so "--key=abc" is caught too, and before the lookup, whose error
        // would repeat the whole argument.
        if (IsKeyOption(name))
            throw HostError(kExitUsage,
                            "the key is never taken from the command line, where other users can read it; "
                            "set ZAFREL_KEY or let the host ask for it");
        if (name == "-h") name = "--help";
        const bool isText = TextOptions().count(name) > 0;
        const auto known = takesValue.find(name);
        if (!isText && known == takesValue.end()) throw HostError(kExitUsage, "unknown option " + args[i]);
        // known may be end() for a text option; testing isText first keeps it from being
        // dereferenced.
        const bool wantsValue = isText || known->second;
        if (wantsValue && !value) {
            if (i + 1 >= args.size()) throw HostError(kExitUsage, name + " wants a value");
            // The next argument is taken whatever it looks like, so "--login --wide" sets the
            // login to "--wide". Advancing i keeps it from being read again as an option.
            value = args[++i];
        }
        if (!wantsValue && value) throw HostError(kExitUsage, name + " takes no value");
        items.push_back({name, value});
    }

    // Comes after all arguments are checked, so a bad option is reported even beside --help, but
    // before any settings file is read, so a broken file cannot block the help.
    for (const Item& item : items)
        if (item.name == "--help") throw HostError(kExitOk, UsageText());

    std::string settings;
    // No break here: if --settings is repeated, the last one counts.
    for (const Item& item : items)
        if (item.name == "--settings") settings = *item.value;
    // A file named on the command line must exist, or ReadSettingsFile raises. The default one is
    // looked for first and passed over when absent.
    if (!settings.empty()) {
        ReadSettingsFile(settings, options);
    } else if (const std::string def = DefaultSettingsFile(); !def.empty() && fs::is_regular_file(def)) {
        ReadSettingsFile(def, options);
    }

    // Applies the items in the order given, so a repeated option ends with its last value.
    // Dereferencing item.value needs no test in the branches that do so, since the first loop gave
    // every option that wants a value one. --settings has no branch because it was used above.
    for (const Item& item : items) {
        if (const auto text = TextOptions().find(item.name); text != TextOptions().end()) {
            options.Texts.*(text->second) = *item.value;
        } else if (item.name == "--module") {
            options.ModulePath = Absolute(*item.value);
        } else if (item.name == "--wide") {
            // The option can only switch this on; a Wide entry that is true in the settings file
            // cannot be undone from the command line.
            options.Wide = true;
        } else if (item.name == "--marker") {
            options.Marker = *item.value;
        } else if (item.name == "--marker-registry") {
            options.MarkerInRegistry = true;
        } else if (item.name == "--screenshot") {
            // An empty Screenshot means that no grab was asked for, so an empty name is refused
            // rather than silently ignored.
            if (item.value->empty()) throw HostError(kExitUsage, "--screenshot wants a file name");
            options.Screenshot = Absolute(*item.value);
        } else if (item.name == "--screenshot-delay") {
            options.ScreenshotDelayMs = ParseInt(item.name, *item.value, 0, 600000);
        } else if (item.name == "--size") {
            // "800x600" has its x at 3, giving "800" and "600". In "800x" the height is empty, and
            // in "800x600x2" it is "600x2"; ParseInt refuses both.
            const auto x = item.value->find('x');
            if (x == std::string::npos) throw HostError(kExitUsage, "--size wants WIDTHxHEIGHT, not " + *item.value);
            options.Width = ParseInt("--size", item.value->substr(0, x), 100, 20000);
            options.Height = ParseInt("--size", item.value->substr(x + 1), 100, 20000);
        } else if (item.name == "--info") {
            options.Info = true;
        }
    }
    // Checked after the loop, so the two options may come in either order.
    if (options.MarkerInRegistry && !options.Marker)
        throw HostError(kExitUsage, "--marker-registry goes with --marker TEXT");
    // Also replaces a version that was explicitly given as empty, in the file or by option.
    if (options.Texts.Version.empty()) options.Texts.Version = DefaultVersionText();
    if (options.ModulePath.empty()) options.ModulePath = (fs::path(ExecutableDir()) / kModuleFileName).string();
    return options;
}

// The defaults and exit codes in this text are written by hand: the 700 ms, 1024x720 and codes 0
// to 4 repeat values from HostOptions.h and have to be changed along with them.
std::string UsageText() {
    return R"(usage: zafrel-host [options]
Loads the report module and shows its form in this window.

Texts handed to the module (override the settings file):
  --protocol TEXT       connection protocol: "DCOM" talks to the server daemon,
                        anything else (default "LOCAL") runs the server in-process
  --login TEXT          the login value, passed through
  --server TEXT         DCOM: host[:port] of the daemon; else the database
                        (a SQLite file or a postgresql:// URI)
  --user CODE           the user code
  --rights TEXT         rights text: company code, type letter (C, D, A), flags
  --filter TEXT         filter text
  --host-version TEXT   "version;date" (default: this host's)
The user's key comes from the environment variable ZAFREL_KEY, else it is asked
for on the terminal (not echoed) or in a password dialog; never an option.

Host:
  --settings FILE       INI file, section [Host]: Protocol, Login, Server, User,
                        Rights, Filter, Version, Module, Wide (default
                        $XDG_CONFIG_HOME/zafrel/host.ini when it exists)
  --module PATH         the module (default VZafrel.omvl next to the host)
  --wide                call the W entry points instead of the plain ones
  --marker TEXT         leave a launch marker in libVOpParams.so first
  --marker-registry     ... in the per-user registry (ZaVedIdirOzi\CusVerV) instead
  --screenshot FILE     grab the form into FILE (PNG) once loaded, then exit
  --screenshot-delay MS how long the form runs before the grab (default 700)
  --size WxH            window size (default 1024x720)
  --info                print the module's server identities and exit
Without a display the host runs offscreen (QT_QPA_PLATFORM=offscreen).
Exit codes: 0 done, 1 bad option or settings, 2 module not loadable or lacking an
entry point, 3 no window from the module, 4 screenshot not written.
)";
}

}  // namespace host
