/*
 * Runs the host from argument parsing to exit code. RunHost picks the display platform, creates
 * the application, parses the options, opens the module, and then either prints the identity texts
 * or goes on to marker, key, window, load and event loop. HostError carries the exit code out of
 * any step, and the two outer handlers turn exceptions into a message and a return value. In a
 * screenshot run a timer ends the loop and ModalWatchdog closes dialogs that would block it. The
 * module is declared before the window that refers to it, so it is destroyed after it.
 */
#include "host/HostRun.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/HostKey.h"
#include "host/HostOptions.h"
#include "host/HostWindow.h"
#include "host/LaunchMarker.h"
#include "host/ModuleLibrary.h"
#include "platform/vcl/SpanishUi.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Diagnostics go to stderr so that stdout holds just the results: the help text, the identity
// lines and the screenshot path.
void Say(const std::string& text) { std::fprintf(stderr, "zafrel-host: %s\n", text.c_str()); }

// SIGTERM, SIGINT and SIGHUP end the event loop through a pipe, so the
// unload runs on the user-interface thread like any other way out.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed, so no Qt
// call may be added here. The result is ignored: if the non-blocking pipe is full, a wake-up byte
// is already waiting.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

std::unique_ptr<QSocketNotifier> InstallSignalHandlers(QApplication& app) {
    // The pipe must exist before any handler is installed, since OnSignal writes to it. When it
    // cannot be made, the function returns null and the signals keep their previous handling.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, [&app] {
        char buffer[16];
        // Empties the pipe, as leftover bytes would activate the notifier again. Three signals
        // that arrive before the loop gets here leave three bytes, which one read takes, and lead
        // to one quit. The non-blocking read end makes the last read fail instead of waiting.
        while (::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        Say("signal received, unloading the module");
        app.quit();
    });
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
    return notifier;
}

// For "out/form.png" and 2 this gives "out/form-dialog-2.png", so dialog pictures never overwrite
// the form's picture or each other within a run.
std::string DialogStem(const std::string& screenshot, int n) {
    const fs::path p(screenshot);
    return (p.parent_path() / (p.stem().string() + "-dialog-" + std::to_string(n) + ".png")).string();
}

bool IsOffscreen() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

}  // namespace

// Must run before QApplication is constructed, because Qt chooses its platform plugin there. A
// platform the user has set wins, and a variable that is set but empty counts as unset.
bool UseOffscreenWithoutDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return false;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland)) return false;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}

bool SaveScreenshot(QWidget* widget, const std::string& path, std::string& error) {
    if (!widget) {
        error = "there is no form to grab";
        return false;
    }
    const QPixmap pixmap = widget->grab();
    if (pixmap.isNull()) {
        error = "the form gave an empty picture";
        return false;
    }
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    // The error code is not looked at: if the folder could not be made, the save below fails and
    // reports the path. A bare file name has an empty parent and needs no folder.
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (!pixmap.save(QString::fromStdString(path), "PNG")) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

ModalWatchdog::ModalWatchdog(std::string screenshotPath, int patienceMs, QObject* parent)
    : QObject(parent), screenshotPath_(std::move(screenshotPath)), patienceMs_(patienceMs), timer_(new QTimer(this)) {
    // Timers fire inside a dialog's own event loop too, so this sees
    // dialogs the module opens while its load entry point is running.
    connect(timer_, &QTimer::timeout, this, &ModalWatchdog::Check);
    timer_->start(100);
}

// Called every 100 ms. A dialog's time starts at the tick that first sees it: with a patience of
// 500, one first seen at 1000 is closed at the first tick from 1500 on. A different modal widget,
// or none, starts the count afresh. seen_ is a QPointer, so a destroyed dialog is not mistaken for
// a new one at the same address.
void ModalWatchdog::Check() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
        seen_ = nullptr;
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (modal != seen_) {
        seen_ = modal;
        seenSince_ = now;
        return;
    }
    if (now - seenSince_ < patienceMs_) return;
    ++closed_;
    std::string text = modal->windowTitle().toStdString();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) text += ": " + box->text().toStdString();
    std::string error;
    const std::string picture = DialogStem(screenshotPath_, closed_);
    if (SaveScreenshot(modal, picture, error))
        Say("a dialog was open (" + text + "); its picture is " + picture + "; closing it");
    else
        Say("a dialog was open (" + text + "); closing it (" + error + ")");
    // Cleared before closing, so a widget that refuses to close gets a full new patience before
    // the next attempt.
    seen_ = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

int RunHost(int argc, char** argv) {
    const bool offscreenForced = UseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zafrel-host"));
    // Every window, from the key prompt on, speaks Spanish.
    vcl::UseSpanishUi();

    std::vector<std::string> args;
    // Taken from Qt rather than argv, so the options Qt handles itself, such as -platform, are
    // already removed.
    for (const QString& a : QCoreApplication::arguments()) args.push_back(a.toStdString());

    HostOptions options;
    try {
        options = ParseHostOptions(args);
    } catch (const HostError& e) {
        // An error with kExitOk is not a failure: it carries text the user asked for, which goes
        // to stdout without the program prefix.
        if (e.ExitCode == kExitOk) {
            std::fputs(e.what(), stdout);
            return kExitOk;
        }
        Say(e.what());
        Say("see zafrel-host --help");
        return e.ExitCode;
    }
    for (const std::string& w : options.Warnings) Say("warning: " + w);
    if (offscreenForced) Say("no display: drawing offscreen");

    try {
        ModuleLibrary module(options.ModulePath, options.Wide ? Family::Wide : Family::Plain);

        // The identity calls need no load, so this path returns before any marker, key or window,
        // and the module's destructor finds nothing to unload.
        if (options.Info) {
            const ServerIdentity plain = module.IdentityPlain();
            const ServerIdentity wide = module.IdentityWide();
            std::printf("getServerGuidNet=%s\ngetServerNameNet=%s\ngetServerPublicT=%s\n", plain.GuidNet.c_str(),
                        plain.NameNet.c_str(), plain.PublicT.c_str());
            std::printf("getServerGuidNetW=%s\ngetServerNameNetW=%s\ngetServerPublicTW=%s\n", wide.GuidNet.c_str(),
                        wide.NameNet.c_str(), wide.PublicT.c_str());
            return kExitOk;
        }

        if (options.Marker) {
            if (options.MarkerInRegistry) {
                LeaveMarkerInRegistry(*options.Marker);
            } else {
                // The module's own folder comes first because the first copy found gets the
                // marker. The executable's folder is added only when it differs.
                std::vector<std::string> folders{module.Dir()};
                if (ExecutableDir() != module.Dir()) folders.push_back(ExecutableDir());
                LeaveMarkerInParams(*options.Marker, folders);
            }
        }

        HostKey key = ObtainKey(options.Texts.Usuario, !IsOffscreen());
        if (key.Source == KeySource::None)
            Say("warning: no key (ZAFREL_KEY is not set and there is no terminal or display to ask on); "
                "signing on with an empty key");

        // The window is up before the load, so the module's first size call
        // already sees the real client area.
        HostWindow window(module);
        window.resize(options.Width, options.Height);
        window.show();
        // Delivers the pending show and resize events now. No form is embedded yet, so the resize
        // does not reach the module.
        QCoreApplication::processEvents();

        const bool screenshotRun = !options.Screenshot.empty();
        std::unique_ptr<ModalWatchdog> watchdog;
        // Created before the load, which may itself open a dialog and wait in it. It shares its
        // patience with the screenshot delay.
        if (screenshotRun) watchdog = std::make_unique<ModalWatchdog>(options.Screenshot, options.ScreenshotDelayMs);

        ZfWindowHandle handle = 0;
        try {
            handle = module.Load(options.Texts, key.Text);
        } catch (const std::exception& e) {
            // The key is wiped on this path as well as after a good load. The unload is needed
            // even though the load failed, because the module counts as loaded from the moment the
            // call starts.
            key.Wipe();
            module.Unload();
            throw HostError(kExitWindow, std::string("the module's load entry point failed: ") + e.what());
        }
        key.Wipe();
        try {
            window.Embed(handle);
        } catch (const HostError&) {
            module.Unload();
            throw;
        }

        // The notifier has to live as long as the loop runs; without it the handlers would write
        // to a pipe nobody reads.
        auto signalNotifier = InstallSignalHandlers(app);

        // A screenshot run grabs the form once the event loop has run a
        // while (the form lays itself out and paints), or right away when
        // something ends the loop first (the module asked to quit).
        int screenshotResult = kExitOk;
        bool grabbed = false;
        auto grab = [&] {
            // Both the timer and aboutToQuit call this. After the timer's grab the window closes
            // and the module unloads, so a second grab would replace the good picture with an
            // empty client area.
            if (grabbed) return;
            grabbed = true;
            std::string error;
            QWidget* target = window.Form() ? window.Form() : window.ClientArea();
            if (SaveScreenshot(target, options.Screenshot, error)) {
                std::printf("screenshot written to %s\n", options.Screenshot.c_str());
                std::fflush(stdout);
            } else {
                Say("screenshot not written: " + error);
                screenshotResult = kExitScreenshot;
            }
        };
        if (screenshotRun) {
            QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, grab);
            QTimer::singleShot(options.ScreenshotDelayMs, &app, [&] {
                // The grab must precede the close, since closing the window unloads the module and
                // with it the form.
                grab();
                window.close();
                app.quit();
            });
        }

        const int loopResult = app.exec();
        // Does nothing if closing the window has already unloaded the module. Called here rather
        // than left to the destructor, so an error reaches the handlers below instead of being
        // swallowed.
        module.Unload();
        if (screenshotRun) return screenshotResult;
        return loopResult;
    } catch (const HostError& e) {
        Say(e.what());
        return e.ExitCode;
    } catch (const std::exception& e) {
        Say(std::string("unexpected error: ") + e.what());
        return kExitModule;
    }
}

}  // namespace host
