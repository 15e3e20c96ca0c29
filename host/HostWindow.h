#pragma once
// The host's main window: it takes the module's form in (the widget behind
// the window handle the load returned, found in this process and reparented
// here), keeps it filling the client area within the maxima the module sets,
// tells the module of every size change, and unloads it when it closes.
#include <QMainWindow>
#include <QPointer>

#include "host/include/ModuleExports.h"

namespace host {

class ModuleLibrary;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HostWindow(ModuleLibrary& module, QWidget* parent = nullptr);
    ~HostWindow() override;

    // Finds the form of `handle` and embeds it. Raises HostError(kExitWindow)
    // when the handle names no widget of this process.
    void Embed(ZfWindowHandle handle);
    // The embedded form; null before Embed and once the module freed it.
    QWidget* Form() const { return form_; }
    QWidget* ClientArea() const { return client_; }

    // The last error a module call raised during a resize (also written to
    // stderr), empty when none.
    const QString& LastModuleError() const { return lastError_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ClientResized(const QSize& size, const QSize& oldSize);
    void PlaceForm();

    ModuleLibrary& module_;
    QWidget* client_;
    QPointer<QWidget> form_;
    QString lastError_;
};

}  // namespace host
