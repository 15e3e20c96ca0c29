#include "platform/vcl/Gauge.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "platform/rtl/Exceptions.h"

namespace vcl {

namespace {

// Relative luminance of a colour, as contrast ratios are reckoned.
double Luminance(const QColor& c) {
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(TColor background) {
    const QColor bg = ToQColor(background);
    return ContrastRatio(bg, Qt::black) >= ContrastRatio(bg, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
}

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::SetMinValue(int v) {
    if (v > max_)
        throw rtl::Exception("Value must be between " + std::to_string(INT32_MIN) + " and " + std::to_string(max_));
    min_ = v;
    SetProgress(progress_);
    update();
}

void TGauge::SetMaxValue(int v) {
    if (v < min_)
        throw rtl::Exception("Value must be between " + std::to_string(min_) + " and " + std::to_string(INT32_MAX));
    max_ = v;
    SetProgress(progress_);
    update();
}

void TGauge::SetProgress(int v) {
    int clamped = std::clamp(v, min_, max_);
    if (clamped == progress_) return;
    progress_ = clamped;
    update();
}

int TGauge::PercentDone() const {
    long long range = static_cast<long long>(max_) - min_;
    if (range <= 0) return 0;
    return static_cast<int>((static_cast<long long>(progress_) - min_) * 100 / range);
}

void TGauge::SetForeColor(TColor c) { fore_ = c; update(); }
void TGauge::SetBackColor(TColor c) { back_ = c; update(); }
void TGauge::SetBorderStyle(TBorderStyle b) { border_ = b; update(); }
void TGauge::SetShowText(bool on) { showText_ = on; update(); }

QString TGauge::Text() const { return QString::number(PercentDone()) + QLatin1Char('%'); }

bool TGauge::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "MaxValue") { SetMaxValue(value.toInt()); return true; }
    if (name == "MinValue") { SetMinValue(value.toInt()); return true; }
    if (name == "Progress") { SetProgress(value.toInt()); return true; }
    if (name == "ForeColor") { SetForeColor(StringToColor(value.toString().toStdString())); return true; }
    if (name == "BackColor") { SetBackColor(StringToColor(value.toString().toStdString())); return true; }
    if (name == "BorderStyle") { SetBorderStyle(value.toString() == "bsNone" ? bsNone : bsSingle); return true; }
    if (name == "ShowText") { SetShowText(value.toBool()); return true; }
    return false;
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    if (border_ == bsSingle) {
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    p.fillRect(r, ToQColor(back_));
    long long range = static_cast<long long>(max_) - min_;
    int filled = range > 0 ? static_cast<int>(r.width() * (static_cast<long long>(progress_) - min_) / range) : 0;
    QRect bar(r.left(), r.top(), filled, r.height());
    p.fillRect(bar, ToQColor(fore_));
    if (!showText_) return;
    // The percentage reads in black or white, whichever stands out more from
    // what lies behind it: the bar where it is filled, the back elsewhere.
    p.setFont(font());
    p.setClipRect(bar);
    p.setPen(ReadableOn(fore_));
    p.drawText(r, Qt::AlignCenter, Text());
    p.setClipRect(QRect(bar.right() + 1, r.top(), r.width() - filled, r.height()));
    p.setPen(ReadableOn(back_));
    p.drawText(r, Qt::AlignCenter, Text());
}

}  // namespace vcl
