#include "host/HostWindow.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QWindow>
#include <cstdio>
#include <exception>

#include "host/HostOptions.h"
#include "host/ModuleLibrary.h"

namespace host {

HostWindow::HostWindow(ModuleLibrary& module, QWidget* parent)
    : QMainWindow(parent), module_(module), client_(new QWidget(this)) {
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("Zafrel"));
    client_->setObjectName(QStringLiteral("HostClientArea"));
    client_->installEventFilter(this);
    setCentralWidget(client_);
}

HostWindow::~HostWindow() {
    // The form is the module's: it frees it in its unload. Should the window
    // go first, the form is handed back as a top-level widget rather than
    // deleted with it.
    if (form_) {
        form_->hide();
        form_->setParent(nullptr);
    }
}

void HostWindow::Embed(ZfWindowHandle handle) {
    QWidget* form = handle ? QWidget::find(static_cast<WId>(handle)) : nullptr;
    if (!form)
        throw HostError(kExitWindow, "the module returned the window handle " + std::to_string(handle) +
                                         ", which is no window of this process");
    if (form == this || form->isAncestorOf(this))
        throw HostError(kExitWindow, "the module returned the host's own window");
    form_ = form;
    form->setParent(client_, Qt::Widget);
    if (!form->windowTitle().isEmpty()) setWindowTitle(form->windowTitle());
    PlaceForm();
    form->show();
    // The module's size maxima for the current client area.
    ClientResized(client_->size(), QSize());
}

void HostWindow::PlaceForm() {
    if (!form_) return;
    // The form fills the client area as far as its size constraints let it.
    const QSize size = client_->size().boundedTo(form_->maximumSize()).expandedTo(form_->minimumSize());
    form_->setGeometry(QRect(QPoint(0, 0), size));
}

void HostWindow::ClientResized(const QSize& size, const QSize& oldSize) {
    if (!form_ || !module_.IsLoaded()) return;
    const bool heightOnly = oldSize.isValid() && oldSize.width() == size.width();
    try {
        module_.Resize(size.height(), size.width(), heightOnly);
        lastError_.clear();
    } catch (const std::exception& e) {
        lastError_ = QString::fromUtf8(e.what());
        std::fprintf(stderr, "zafrel-host: the module refused the new size: %s\n", e.what());
    }
    PlaceForm();
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        auto* resize = static_cast<QResizeEvent*>(event);
        ClientResized(resize->size(), resize->oldSize());
    }
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    try {
        module_.Unload();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zafrel-host: unloading the module failed: %s\n", e.what());
    }
    QMainWindow::closeEvent(event);
}

}  // namespace host
