#pragma once
// A horizontal progress gauge: a bar in ForeColor over BackColor, filled in
// proportion to Progress between MinValue and MaxValue, with the percentage
// written in the widget's font, in black or white as reads best over each part.
#include <QWidget>

#include "platform/vcl/Events.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

enum TBorderStyle { bsNone, bsSingle };

// The contrast ratio of two colours (1 to 21), and black or white, whichever
// reads better on the background.
double ContrastRatio(const QColor& a, const QColor& b);
QColor ReadableOn(TColor background);

class TGauge : public QWidget, public IPublished {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    // A maximum below the minimum (or the reverse) raises rtl::Exception;
    // the progress is brought back within the new bounds.
    void SetMinValue(int v);
    void SetMaxValue(int v);
    int Progress() const { return progress_; }
    // Kept within MinValue and MaxValue.
    void SetProgress(int v);
    void AddProgress(int v) { SetProgress(progress_ + v); }
    // 0..100; 0 while the range is empty.
    int PercentDone() const;

    TColor ForeColor() const { return fore_; }
    void SetForeColor(TColor c);
    TColor BackColor() const { return back_; }
    void SetBackColor(TColor c);
    TBorderStyle BorderStyle() const { return border_; }
    void SetBorderStyle(TBorderStyle b);
    bool ShowText() const { return showText_; }
    void SetShowText(bool on);
    // The text drawn in the middle ("42%").
    QString Text() const;

    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;
    QSize sizeHint() const override { return {100, 17}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int min_ = 0, max_ = 100, progress_ = 0;
    TColor fore_ = clBlack, back_ = clWhite;
    TBorderStyle border_ = bsSingle;
    bool showText_ = true;
};

}  // namespace vcl
