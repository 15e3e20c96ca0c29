// zafrel-host as a program, run against the test module: exit codes and
// messages, the screenshot run, launch markers, the key from the
// environment, dialogs during a screenshot run, and the unload on every way
// out (timer, quit from the module, SIGTERM).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "HostTestSupport.h"

// Runs the host binary as a real child process and judges it from outside, by exit status,
// captured stdout and stderr, the PNG it leaves and the log the test module writes. The fixture
// builds the arguments and the environment, HostProcess forks, redirects and waits, and the tests
// then compare the Result and the log lines. The captures, the log and the picture have fixed
// names in one temporary folder per test, so runs within a test share them and the looping tests
// delete the old log before each run.
extern char** environ;

namespace {

using hosttest::BinPath;
using hosttest::ReadFile;

// `err` can open with a note from the test harness itself, followed by what the child wrote.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Wait is what reaps the child, so call it once for each instance. The capture files have fixed
// names in `dir`: two children alive on the same folder would write over each other's output.
class HostProcess {
public:
    // `env`: variables to set (a nullopt value removes one).
    HostProcess(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& env,
                const hosttest::TempDir& dir)
        : outPath_(dir.File("stdout")), errPath_(dir.File("stderr")) {
        // The overrides go into a copy of the parent's variables, so the test program's own
        // environment stays as it was. The map also keeps one entry per name, where appending an
        // override could leave the child with two.
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            const auto eq = kv.find('=');
            // Cut at the first '=' only, since a value may hold more of them: "A=b=c" gives the
            // name A and the value "b=c".
            if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            // Removing a variable is not the same as setting it to "", which leaves it defined
            // with no text. The test without a key needs both forms.
            if (v)
                vars[k] = *v;
            else
                vars.erase(k);
        }
        std::vector<std::string> envText;
        for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
        // The full path serves as argv[0] and as the file for execve, which does not search PATH.
        std::vector<std::string> argv{BinPath("zafrel-host")};
        argv.insert(argv.end(), args.begin(), args.end());

        pid_ = ::fork();
        // The child never leaves this branch. Either execve replaces it, or _exit ends it without
        // running the test program's exit handlers or flushing its inherited buffers, and the
        // failure shows up as exit code 127.
        if (pid_ == 0) {
            // No terminal on stdin: the host must not wait for a typed key.
            const int in = ::open("/dev/null", O_RDONLY);
            // O_TRUNC matters when a test runs the host several times: text from an earlier run
            // must not satisfy a later check.
            const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            // execve wants null-terminated arrays of mutable pointers. These point into `argv` and
            // `envText`, which must therefore stay alive and unchanged until the call.
            std::vector<char*> a, e;
            for (auto& s : argv) a.push_back(s.data());
            a.push_back(nullptr);
            for (auto& s : envText) e.push_back(s.data());
            e.push_back(nullptr);
            ::execve(a[0], a.data(), e.data());
            ::_exit(127);
        }
    }

    pid_t Pid() const { return pid_; }

    // Polls instead of blocking, so a host that hangs fails its test after the timeout rather than
    // stalling the whole run.
    Result Wait(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        Result r;
        const auto end = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        for (;;) {
            // With WNOHANG the result is 0 while the child still runs and its pid once it has
            // ended.
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                r.err = "<killed after the timeout>\n";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A death by signal is folded into the exit code the way shells do it: the SIGKILL sent
        // above gives 128 + 9 = 137, which no test expects.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Read only once the child has ended, so the files hold everything it wrote.
        r.out = ReadFile(outPath_);
        // Appended, not assigned, to keep the timeout note in front of the child's own messages.
        r.err += ReadFile(errPath_);
        return r;
    }

private:
    std::string outPath_, errPath_;
    pid_t pid_ = -1;
};

// GoogleTest builds a new fixture object for each test, so each starts with its own folder and no
// module log.
class HostProgram : public testing::Test {
protected:
    std::map<std::string, std::optional<std::string>> Env(
        std::map<std::string, std::optional<std::string>> extra = {}) const {
        // The key handed to the host and the one the module expects are equal here, which is why a
        // normal run logs clave-match=1. The mode is removed so that a value set in the
        // developer's shell cannot change what the module does.
        std::map<std::string, std::optional<std::string>> env{
            {"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_CONFIG_HOME", dir_.Path()},
            {"ZAFREL_REGISTRY_FILE", dir_.File("registry")},
            {"ZAFREL_FAKE_MODULE_LOG", log_},
            {"ZAFREL_KEY", "clave del demo"},
            {"ZAFREL_FAKE_EXPECTED_KEY", "clave del demo"},
            {"ZAFREL_FAKE_MODULE_MODE", std::nullopt},
        };
        // Applied last, so a test's own value, or its nullopt, replaces the default.
        for (auto& [k, v] : extra) env[k] = v;
        return env;
    }
    Result Run(const std::vector<std::string>& args, std::map<std::string, std::optional<std::string>> extra = {}) {
        return HostProcess(args, Env(std::move(extra)), dir_).Wait();
    }
    std::vector<std::string> ModuleLog() const { return hosttest::Lines(ReadFile(log_)); }
    // Compares whole lines, so "marker=" does not match a line that carries a marker text.
    bool Logged(const std::string& line) const {
        for (const auto& l : ModuleLog())
            if (l == line) return true;
        return false;
    }
    std::string Shot() const { return dir_.File("shot.png"); }
    // The extra arguments go at the end, so a test can repeat an option that already stands in the
    // list, as the quit test does with the delay.
    std::vector<std::string> ScreenshotArgs(std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"--module", BinPath("test-module.omvl"), "--screenshot", Shot(),
                                      "--screenshot-delay", "200", "--size", "800x600", "--user", "DEMO",
                                      "--server", "/tmp/demo.sqlite"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Must stay declared before `log_`, whose initializer calls it; members are initialized in
    // declaration order.
    hosttest::TempDir dir_;
    std::string log_ = dir_.File("module.log");
};

TEST_F(HostProgram, ScreenshotRunLoadsEmbedsGrabsAndUnloads) {
    for (const bool wide : {false, true}) {
        // Without this, the log and picture of the first pass could satisfy the checks of the
        // second.
        std::filesystem::remove(log_);
        std::filesystem::remove(Shot());
        const Result r = Run(ScreenshotArgs(wide ? std::vector<std::string>{"--wide"} : std::vector<std::string>{}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("screenshot written to " + Shot()), std::string::npos) << r.out;

        const QImage image(QString::fromStdString(Shot()));
        ASSERT_FALSE(image.isNull()) << "a PNG the toolkit can read";
        // The form keeps 2 and 18 pixels of the client area free.
        EXPECT_GT(image.width(), 600);
        EXPECT_GT(image.height(), 400);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 3), QColor(0x20, 0x60, 0xa0))
            << "the picture is the module's form";

        const auto lines = ModuleLog();
        ASSERT_FALSE(lines.empty());
        // The trailing space is needed: "VOpLoadDll" is also the start of "VOpLoadDllW", so
        // without it the narrow pass would accept the wide entry point.
        const std::string load = wide ? "VOpLoadDllW " : "VOpLoadDll ";
        EXPECT_EQ(lines.front().rfind(load, 0), 0u) << lines.front();
        EXPECT_NE(lines.front().find("usuario=DEMO clave-match=1"), std::string::npos) << lines.front();
        const std::string resize = wide ? "CambiarTamanoW " : "CambiarTamano ";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(resize, 0) == 0; }))
            << ReadFile(log_);
        // The unload has to be the last thing logged, with the form still existing at that moment.
        EXPECT_EQ(lines.back(), "VOpUnLoadDll form=alive");
        EXPECT_EQ(r.err.find("clave del demo"), std::string::npos) << "the key is never written out";
    }
}

TEST_F(HostProgram, LeavesTheLaunchMarkerWhereAsked) {
    // Each case states both log lines, the filled and the empty one, so a marker left in both
    // places fails too.
    const struct {
        std::vector<std::string> args;
        const char* params;
        const char* registry;
    } cases[] = {
        {{}, "marker=", "registry-marker="},
        {{"--marker", "desde el menú"}, "marker=desde el menú", "registry-marker="},
        {{"--marker", "en el registro", "--marker-registry"}, "marker=", "registry-marker=en el registro"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(log_);
        const Result r = Run(ScreenshotArgs(c.args));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(Logged(c.params)) << ReadFile(log_);
        EXPECT_TRUE(Logged(c.registry)) << ReadFile(log_);
    }
}

TEST_F(HostProgram, FailuresEndWithAClearMessageAndTheirExitCode) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* mode;
        // 1 stands for a refused command line or settings file, 2 for a module that cannot be
        // used, and 3 for one that was loaded but failed to start.
        int exitCode;
        const char* says;
        // True for the two cases that get as far as the load entry point: the unload must follow
        // even when that call threw or gave no usable window.
        bool unloaded;
    } cases[] = {
        {"missingModule", {"--module", BinPath("none.omvl")}, nullptr, 2, "does not exist", false},
        {"partialModule", {"--module", BinPath("test-module-partial.omvl")}, nullptr, 2,
         "lacks the entry point(s): getServerPublicTW, CambiarTamanoW", false},
        {"notAModule", {"--module", BinPath("zafrel-host")}, nullptr, 2, "cannot be loaded", false},
        {"noWindow", {"--module", BinPath("test-module.omvl")}, "nohandle", 3, "no window of this process", true},
        {"loadThrows", {"--module", BinPath("test-module.omvl")}, "throw", 3,
         "the module's load entry point failed: 'x' is not a valid integer value", true},
        {"keyOption", {"--key", "abc"}, nullptr, 1, "never taken from the command line", false},
        {"badSettings", {"--settings", "/nonexistent.ini"}, nullptr, 1, "does not exist", false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(log_);
        std::map<std::string, std::optional<std::string>> extra;
        if (c.mode) extra["ZAFREL_FAKE_MODULE_MODE"] = std::string(c.mode);
        const Result r = Run(c.args, extra);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(Logged("VOpUnLoadDll form=none") || Logged("VOpUnLoadDll form=alive"), c.unloaded) << c.name;
    }
}

TEST_F(HostProgram, ADialogDuringAScreenshotRunIsPicturedAndClosed) {
    const Result r = Run(ScreenshotArgs(), {{"ZAFREL_FAKE_MODULE_MODE", "dialog"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The dialog's title and text must both reach stderr. Its picture takes a numbered name beside
    // the main one, so shot.png leads to shot-dialog-1.png, and the normal picture still follows.
    EXPECT_NE(r.err.find("a dialog was open (Prueba: Un aviso durante la carga)"), std::string::npos) << r.err;
    EXPECT_FALSE(QImage(QString::fromStdString(dir_.File("shot-dialog-1.png"))).isNull());
    EXPECT_TRUE(Logged("dialog-closed"));
    EXPECT_FALSE(QImage(QString::fromStdString(Shot())).isNull());
}

TEST_F(HostProgram, AQuitAskedByTheModuleStillGrabsAndUnloads) {
    const Result r = Run(ScreenshotArgs({"--screenshot-delay", "20000"}), {{"ZAFREL_FAKE_MODULE_MODE", "quit"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(QImage(QString::fromStdString(Shot())).isNull());
    EXPECT_EQ(ModuleLog().back(), "VOpUnLoadDll form=alive");
}

TEST_F(HostProgram, SigtermUnloadsTheModule) {
    // Started directly because Run would wait for the end, and without --screenshot no timer ends
    // this run.
    HostProcess host({"--module", BinPath("test-module.omvl")}, Env(), dir_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto loaded = [&] {
        const auto lines = ModuleLog();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("handle=", 0) == 0; });
    };
    while (!loaded()) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the module was never loaded";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the event loop
    ::kill(host.Pid(), SIGTERM);
    const Result r = host.Wait();
    // An unhandled SIGTERM would give 128 + 15 = 143, so 0 shows that the host caught the signal
    // and left in order.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ModuleLog().back(), "VOpUnLoadDll form=alive");
}

TEST_F(HostProgram, InfoPrintsTheServerIdentitiesOfBothFamilies) {
    const Result r = Run({"--module", BinPath("test-module.omvl"), "--info"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each text includes the '=' and the line end, so the longer W names cannot stand in for the
    // plain ones and a value with extra characters fails.
    for (const char* line :
         {"getServerGuidNet={74A88C72-8B0F-436E-A69C-37936FD3B4B4}\n", "getServerNameNet=VZafrelBD.VZafrel\n",
          "getServerPublicT=0123456789abcdef\n", "getServerGuidNetW={74A88C72-8B0F-436E-A69C-37936FD3B4B4}\n",
          "getServerNameNetW=VZafrelBD.VZafrel\n", "getServerPublicTW=0123456789abcdef\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_FALSE(std::filesystem::exists(log_)) << "no load for the identities";
}

TEST_F(HostProgram, WithoutAnyKeySourceItWarnsAndSignsOnWithAnEmptyKey) {
    // One variable is removed and the other set to "", so clave-match=1 now means that the module
    // received an empty key.
    const Result r =
        Run(ScreenshotArgs(), {{"ZAFREL_KEY", std::nullopt}, {"ZAFREL_FAKE_EXPECTED_KEY", std::string("")}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("no key"), std::string::npos) << r.err;
    EXPECT_NE(ModuleLog().front().find("clave-match=1"), std::string::npos);
}

TEST_F(HostProgram, SettingsFileTextsReachTheModule) {
    const std::string ini = dir_.File("menu.ini");
    hosttest::WriteFile(ini, "[Host]\nProtocol=HTTP\nServer=127.0.0.1:8211\nUser=DESDE_INI\nRights=3C0000S\n"
                             "Filter=and a.cod_empr = 3\nVersion=2.5;01/06/2024\nModule=" +
                                 BinPath("test-module.omvl") + "\n");
    // ScreenshotArgs is not used here, as its --user, --server and --module would compete with the
    // values in the file.
    const Result r = Run({"--settings", ini, "--screenshot", Shot(), "--screenshot-delay", "100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Compares the complete line. The filter contains '=' and blanks and the version a ';', and
    // both must arrive uncut; the login is null because the file gives none.
    EXPECT_EQ(ModuleLog().front(),
              "VOpLoadDll protocolo=HTTP login=<null> servidor=127.0.0.1:8211 usuario=DESDE_INI clave-match=1 "
              "derechos=3C0000S filtro=and a.cod_empr = 3 version=2.5;01/06/2024");
}

}  // namespace
