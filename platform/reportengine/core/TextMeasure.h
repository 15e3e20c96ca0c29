#pragma once
// Text measured with the real font, at a fixed high resolution so that the
// layout does not depend on the screen. Needs a QGuiApplication (the offscreen
// platform serves): fonts come from QtGui, never from Widgets.
#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Template.h"

namespace reportengine {

// The resolution at which text is laid out and the PDF is written.
constexpr double kLayoutDpi = 1200.0;

// Maps the report fonts onto installed ones of the same metrics (Arial onto
// Liberation Sans), once per process.
void EnsureFontSubstitutes();
QFont MakeQFont(const FontSpec& spec);

struct FontMetricsUnits {
    Coord LineHeight = 0;
    Coord Ascent = 0;
};

class TextMeasurer {
public:
    TextMeasurer();
    ~TextMeasurer();
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;

    FontMetricsUnits Metrics(const FontSpec& font);
    double Width(const FontSpec& font, const QString& text);  // hundredths of a millimetre
    // Breaks a text into lines no wider than width: at line ends always, at
    // blanks when wordWrap, inside a word only when the word alone is wider.
    std::vector<QString> Wrap(const FontSpec& font, const QString& text, Coord width, bool wordWrap);

private:
    struct Entry;
    Entry& Get(const FontSpec& font);
    std::unordered_map<std::string, std::unique_ptr<Entry>> cache_;
    std::unique_ptr<class QImage> device_;
};

}  // namespace reportengine
