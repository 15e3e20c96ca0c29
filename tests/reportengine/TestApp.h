#pragma once
// One application object for the whole test binary: text layout needs QtGui's
// fonts and the preview and designer need widgets.
#include <QApplication>

namespace reportengine_test {

inline void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_reportengine";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    new QApplication(argc, argv);
}

}  // namespace reportengine_test
