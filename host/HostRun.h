#pragma once
// The host program from start to end: display set-up, options, the module,
// the launch marker, the key, the window, the screenshot run and the
// unload on every way out (window closed, quit from the module, SIGTERM).
#include <QObject>
#include <QPointer>
#include <QString>
#include <string>

class QTimer;
class QWidget;

namespace host {

// Without a display the host draws offscreen. Returns whether it switched.
bool UseOffscreenWithoutDisplay();

// Grabs `widget` into a PNG file. False with the reason in `error`.
bool SaveScreenshot(QWidget* widget, const std::string& path, std::string& error);

// In a screenshot run nobody is there to answer a dialog: once a modal
// widget has stayed open for `patienceMs`, it is grabbed into
// "<stem>-dialog-<n>.png" beside the screenshot, its text is written to
// stderr, and it is closed (rejected), so the run goes on.
class ModalWatchdog : public QObject {
    Q_OBJECT
public:
    ModalWatchdog(std::string screenshotPath, int patienceMs, QObject* parent = nullptr);
    int DialogsClosed() const { return closed_; }

private:
    void Check();

    std::string screenshotPath_;
    int patienceMs_;
    QTimer* timer_;
    QPointer<QWidget> seen_;
    qint64 seenSince_ = 0;
    int closed_ = 0;
};

int RunHost(int argc, char** argv);

}  // namespace host
