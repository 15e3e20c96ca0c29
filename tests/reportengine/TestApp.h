#pragma once
// One application object for the whole test binary: text layout needs QtGui's
// fonts and the preview and designer need widgets.
#include <QApplication>
#include <QImage>

#include <string>

namespace reportengine_test {

inline void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_reportengine";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    new QApplication(argc, argv);
}

// Where a test writes the files a person may want to look at afterwards.
inline std::string OutPath(const std::string& name) { return std::string(ZAFREL_BUILD_DIR) + "/reportengine_" + name; }

// How much of a picture is ink: dark pixels on a grid of every other pixel.
inline int DarkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (qGray(img.pixel(x, y)) < 100) ++n;
    return n;
}

}  // namespace reportengine_test
