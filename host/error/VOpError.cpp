// The suite's error display. It shows the error over the form that raised
// it; when there is no widget application to show it in (a server process,
// a test), or when the log variable asks for it, it writes one line instead,
// so that nothing is lost and a test can read what would have been shown.
#include "host/include/VOpError.h"
#include "platform/vcl/SpanishUi.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

namespace {

// The error's class as the suite names it: the runtime's classes bear the
// suite's names (EConvertError, EDatabaseError ...); the toolkit's lack of
// memory is the suite's EOutOfMemory. Other classes have no name the user
// would know: empty.
std::string SuiteClassName(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
    const char* raw = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                     std::free);
    if (status != 0 || !demangled) return {};
    const std::string name(demangled.get());
    static const std::string kRuntime = "rtl::";
    if (name.rfind(kRuntime, 0) != 0) return {};
    const std::string bare = name.substr(kRuntime.size());
    return bare.find(':') == std::string::npos ? bare : std::string();
}

std::string KindText(const std::string& kind) {
    if (kind == "R") return "recursos agotados";
    if (kind == "D") return "base de datos";
    if (kind == "C") return "conversión";
    if (kind == "X") return "general";
    if (kind == "G") return "sin objeto de error";
    return "desconocido";
}

std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

void WriteLine(const std::string& line, const char* path) {
    if (path && *path) {
        // One write of the whole line on an append-only descriptor, so lines
        // of several writers never interleave.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const ssize_t written = ::write(fd, line.data(), line.size());
            ::close(fd);
            if (written == static_cast<ssize_t>(line.size())) return;
        }
        // The log cannot be written: stderr still gets the error.
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void Show(uint32_t handle, const std::string& title, const std::string& kind, const std::string& message,
          const std::string& className) {
    QWidget* parent = handle ? QWidget::find(static_cast<WId>(handle)) : nullptr;
    QString caption = QString::fromStdString(title);
    if (caption.isEmpty()) caption = QCoreApplication::applicationName();
    vcl::UseSpanishUi();
    QMessageBox box(QMessageBox::Critical, caption, QString::fromStdString(message), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("PGnMostrarError"));
    box.setInformativeText(QStringLiteral("Tipo de error: %1 (%2)")
                               .arg(QString::fromStdString(kind), QString::fromStdString(KindText(kind))));
    if (!className.empty()) box.setDetailedText(QStringLiteral("Clase de error: %1").arg(QString::fromStdString(className)));
    vcl::FitToTitle(box);
    box.exec();
}

}  // namespace

extern "C" void PGnMostrarError(uint32_t pHandle, ZfBSTR pTitulo, ZfBSTR pTipo, int32_t /*pReservado*/,
                                const std::exception* pError) {
    // The caller relies on the call returning: nothing may escape.
    try {
        const std::string title = host::BstrToUtf8(pTitulo);
        const std::string kind = host::BstrToUtf8(pTipo);
        std::string message = "Error sin descripción";
        std::string className;
        if (pError) {
            message = pError->what();
            className = SuiteClassName(*pError);
        }

        const char* logPath = std::getenv(host::kErrorLogVariable);
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        const bool canShow = app && QThread::currentThread() == app->thread();
        if (logPath || !canShow) {
            WriteLine(Escaped(kind) + '\t' + std::to_string(pHandle) + '\t' + Escaped(title) + '\t' +
                          Escaped(message) + '\n',
                      logPath);
            return;
        }
        Show(pHandle, title, kind, message, className);
    } catch (...) {
        std::fputs("PGnMostrarError: the error could not be shown\n", stderr);
    }
}
