/*
 * Turns font descriptions into Qt fonts, then measures and wraps text with them. Measuring runs in
 * pixels against a one-pixel image set to kLayoutDpi, and UnitsFromPixels turns the results into
 * hundredths of a millimetre. Metrics, Width and Wrap go through Get, which builds the metrics of
 * a font on first use and caches them without locking.
 */
#include "TextMeasure.h"

#include <QGuiApplication>
#include <QImage>
#include <mutex>

#include "ReportError.h"

namespace reportengine {

void EnsureFontSubstitutes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Liberation fonts share the metrics of the fonts templates name.
        QFont::insertSubstitution("Arial", "Liberation Sans");
        QFont::insertSubstitution("Helvetica", "Liberation Sans");
        QFont::insertSubstitution("Times New Roman", "Liberation Serif");
        QFont::insertSubstitution("Courier New", "Liberation Mono");
    });
}

QFont MakeQFont(const FontSpec& spec) {
    EnsureFontSubstitutes();
    QFont f(QString::fromStdString(spec.Name));
    // Size counts hundredths of a point: 1050 gives 10.5 pt.
    f.setPointSizeF(spec.Size / 100.0);
    f.setBold(spec.Bold);
    f.setItalic(spec.Italic);
    f.setUnderline(spec.Underline);
    // Unhinted outlines: the same advances at every resolution and zoom.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::ForceOutline);
    f.setKerning(false);
    return f;
}

struct TextMeasurer::Entry {
    QFont Font;
    QFontMetricsF Fm;
    FontMetricsUnits Units;
    double SpaceWidth = 0;
    Entry(const QFont& f, QPaintDevice* dev) : Font(f), Fm(f, dev) {}
};

TextMeasurer::TextMeasurer() {
    if (!QGuiApplication::instance())
        throw EReportError("Text layout needs a running GUI application object (QGuiApplication)");
    device_ = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32);
    // Dots per metre, rounded: 1200 / 0.0254 is 47244.09, stored as 47244. The metrics built on
    // this image take their resolution from it.
    int dpm = static_cast<int>(kLayoutDpi / 0.0254 + 0.5);
    device_->setDotsPerMeterX(dpm);
    device_->setDotsPerMeterY(dpm);
}

// Defined here, where Entry and QImage are complete types, as unique_ptr needs to delete them.
TextMeasurer::~TextMeasurer() = default;

TextMeasurer::Entry& TextMeasurer::Get(const FontSpec& font) {
    // The separator keeps name and size apart: without it "X1" at 100 and "X" at 1100 would both
    // give "X1100".
    std::string key = font.Name + '\x1f' + std::to_string(font.Size) + (font.Bold ? "b" : "") +
                      (font.Italic ? "i" : "") + (font.Underline ? "u" : "");
    auto it = cache_.find(key);
    if (it != cache_.end()) return *it->second;
    auto e = std::make_unique<Entry>(MakeQFont(font), device_.get());
    e->Units.LineHeight = static_cast<Coord>(UnitsFromPixels(e->Fm.lineSpacing(), kLayoutDpi) + 0.5);
    e->Units.Ascent = static_cast<Coord>(UnitsFromPixels(e->Fm.ascent(), kLayoutDpi) + 0.5);
    e->SpaceWidth = e->Fm.horizontalAdvance(QChar(' '));
    // Taken before the move; the Entry keeps its heap address, so the reference survives a rehash
    // of the cache.
    auto& ref = *e;
    cache_.emplace(std::move(key), std::move(e));
    return ref;
}

FontMetricsUnits TextMeasurer::Metrics(const FontSpec& font) { return Get(font).Units; }

double TextMeasurer::Width(const FontSpec& font, const QString& text) {
    return UnitsFromPixels(Get(font).Fm.horizontalAdvance(text), kLayoutDpi);
}

std::vector<QString> TextMeasurer::Wrap(const FontSpec& font, const QString& text, Coord width, bool wordWrap) {
    Entry& e = Get(font);
    // The extra 0.01 px keeps a text that fits exactly from breaking on floating-point error: 2540
    // units allow 1200.01 px.
    const double maxPx = PixelsFromUnits(width, kLayoutDpi) + 0.01;
    std::vector<QString> lines;
    QString normalized = text;
    normalized.remove(QChar('\r'));
    // An empty text still gives one empty paragraph, hence one line.
    const QStringList paragraphs = normalized.split(QChar('\n'));
    for (const QString& para : paragraphs) {
        if (!wordWrap || para.isEmpty() || e.Fm.horizontalAdvance(para) <= maxPx) {
            lines.push_back(para);
            continue;
        }
        // Greedy: words with their trailing blanks, broken inside only when alone too wide.
        QString line;
        double lineFull = 0;  // width of the line so far, its trailing blanks included
        int i = 0;
        const int n = para.size();
        while (i < n) {
            int start = i;
            while (i < n && para[i] != QChar(' ')) ++i;
            int wordEnd = i;
            while (i < n && para[i] == QChar(' ')) ++i;
            QString word = para.mid(start, wordEnd - start);
            QString blanks = para.mid(wordEnd, i - wordEnd);
            double w = e.Fm.horizontalAdvance(word);
            if (!line.isEmpty() && lineFull + w > maxPx) {
                while (line.endsWith(QChar(' '))) line.chop(1);
                lines.push_back(line);
                line.clear();
                lineFull = 0;
            }
            if (line.isEmpty() && w > maxPx) {
                // A word wider than the column: as many characters as fit per line.
                QString part;
                for (int k = 0; k < word.size(); ++k) {
                    QString next = part + word[k];
                    // A part is emitted only once it holds a character, so a column narrower than
                    // one character still gets one per line.
                    if (!part.isEmpty() && e.Fm.horizontalAdvance(next) > maxPx) {
                        lines.push_back(part);
                        part = word[k];
                    } else {
                        part = next;
                    }
                }
                // The tail stays open, so the next word may follow it on the same line.
                word = part;
                w = e.Fm.horizontalAdvance(word);
            }
            line += word;
            line += blanks;
            // Summing the pieces relies on MakeQFont turning kerning off, which could otherwise
            // change the advance around a blank.
            lineFull += w + blanks.size() * e.SpaceWidth;
        }
        if (!line.isEmpty() || lines.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace reportengine
