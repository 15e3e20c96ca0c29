/*
 * Exercises the gauge widget and the colour conversions it is painted with. The first gauge tests
 * set a maximum and a progress and read back the clamped numbers and the percentage text. The
 * painting tests grab the widget into an image and examine its pixels, so they need no visible
 * window. The gauge tests build fresh gauges and share only the Qt application, which has to exist
 * before a widget is constructed.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Gauge.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/ui/ScriptedDialogs.h"

using namespace vcl;

namespace {

// Out-of-range progress is clamped, not refused: 26 of 25 reads back as 25 and 100%, -3 as 0. A
// maximum of 0 must give 0% instead of dividing by zero.
TEST(GaugeTest, ProgressStaysWithinItsBounds) {
    testsupport::EnsureQtApp();
    struct Case {
        int max;
        int set;
        int progress;
        int percent;
    } cases[] = {
        {25, 0, 0, 0},   {25, 5, 5, 20},   {25, 25, 25, 100}, {25, 26, 25, 100},
        {25, -3, 0, 0},  {0, 1, 0, 0},     {4, 2, 2, 50},     {3, 1, 1, 33},
    };
    for (const auto& c : cases) {
        TGauge g;
        g.SetMaxValue(c.max);
        g.SetProgress(c.set);
        EXPECT_EQ(g.Progress(), c.progress) << "max " << c.max << " set " << c.set;
        EXPECT_EQ(g.PercentDone(), c.percent) << "max " << c.max << " set " << c.set;
        EXPECT_EQ(g.Text(), QString::number(c.percent) + "%");
    }
}

TEST(GaugeTest, AMaximumBelowTheMinimumIsRefusedAndLoweringItClampsTheProgress) {
    testsupport::EnsureQtApp();
    TGauge g;
    EXPECT_THROW(g.SetMaxValue(-1), rtl::Exception);
    // The refused call leaves the default maximum of 100 in place, which is why 80 fits below
    // until the maximum drops to 50.
    EXPECT_EQ(g.MaxValue(), 100);
    g.SetProgress(80);
    g.SetMaxValue(50);
    EXPECT_EQ(g.Progress(), 50);
    g.AddProgress(10);
    EXPECT_EQ(g.Progress(), 50);
}

TEST(GaugeTest, PaintsTheBarInTheForeColourUpToTheProgress) {
    testsupport::EnsureQtApp();
    TGauge g;
    g.resize(100, 17);
    g.SetBorderStyle(bsNone);
    g.SetShowText(false);
    g.SetForeColor(RGB(255, 0, 0));
    g.SetBackColor(clWhite);
    g.SetMaxValue(4);
    g.SetProgress(1);
    QImage img = g.grab().toImage();
    // One of 4 over 100 pixels fills about 25, so x = 10 lies on the bar and x = 60 beyond it.
    EXPECT_EQ(img.pixelColor(10, 8), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(60, 8), QColor(255, 255, 255));
}

// The percentage stands out from every colour the bar takes in a run (green
// through yellow to red, black for a one-item run, blue at the end), over
// the bar and beside it.
TEST(GaugeTest, ThePercentageIsReadableOnEveryBarColour) {
    testsupport::EnsureQtApp();
    const TColor colores[] = {RGB(0, 255, 0),   RGB(127, 255, 0), RGB(255, 255, 0), RGB(255, 127, 0),
                              RGB(255, 0, 0),   RGB(170, 0, 0),   RGB(0, 0, 0),     RGB(0, 0, 255)};
    for (TColor c : colores) {
        // With the default maximum of 100, these put the text wholly over the bar, then wholly
        // over the background.
        for (int progress : {100, 0}) {
            SCOPED_TRACE(ColorToString(c) + " at " + std::to_string(progress) + "%");
            TGauge g;
            g.resize(120, 17);
            g.SetBorderStyle(bsNone);
            g.SetForeColor(c);
            g.SetBackColor(clWhite);
            g.SetProgress(progress);
            const QImage img = g.grab().toImage();
            const QColor behind = progress ? ToQColor(c) : QColor(Qt::white);
            // The text is whatever differs from the colour behind it; its most
            // distinct pixel must read well (the usual 4.5:1 for small text).
            double best = 1.0;
            // Equal colours have a ratio of 1, so missing text would leave best at 1.0 and fail.
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) best = std::max(best, ContrastRatio(img.pixelColor(x, y), behind));
            EXPECT_GE(best, 4.5);
        }
    }
}

TEST(GraphicsTest, ColoursConvertToAndFromThePlatformsText) {
    struct Case {
        TColor color;
        const char* text;
    } cases[] = {{clWhite, "clWhite"}, {clBlue, "clBlue"}, {clInfoBk, "clInfoBk"},
                 {RGB(255, 255, 6), "$0006FFFF"}, {RGB(0, 128, 0), "clGreen"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
    }
    // Plain decimal is accepted too: 255 is $000000FF, and red sits in the lowest byte.
    EXPECT_EQ(StringToColor("255"), clRed);
    EXPECT_THROW(StringToColor("rojo"), rtl::EConvertError);
    EXPECT_EQ(ToQColor(RGB(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(FromQColor(QColor(10, 20, 30)), RGB(10, 20, 30));
}

}  // namespace
