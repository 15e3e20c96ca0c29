// The template designer, on its own and as the preview's editor.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <memory>

#include "platform/reportengine/PreviewWindow.h"
#include "platform/reportengine/core/TemplateFile.h"
#include "platform/reportengine/designer/Designer.h"
#include "tests/reportengine/LayoutHelpers.h"
#include "tests/reportengine/SalesSample.h"
#include "tests/reportengine/TestApp.h"
#include "tests/reportengine/SalesReportTest.h"

using namespace reportengine;
using namespace reportengine_test;

namespace {

class DesignerTest : public SalesReportTest {
protected:
    void SetUp() override {
        // Gives 30 rows per region. If preparing fails, the fatal failure recorded here keeps the
        // test body from running.
        PrepareSample(120, 4);
    }
};

}  // namespace

// Follows one object from the edit fields into the report's design, then to a saved file and the
// object tree, and finally adds a page.
TEST_F(DesignerTest, EditsAnObjectAndSavesTheTemplate) {
    DesignerWindow d(&rpt_);
    d.resize(1200, 800);
    d.show();
    QApplication::processEvents();
    ASSERT_TRUE(d.SelectObject("MmoTitle"));
    // A failed selection must leave the earlier one in place: the fields checked next still belong
    // to MmoTitle.
    EXPECT_FALSE(d.SelectObject("NoSuchObject"));
    EXPECT_EQ(d.TextEdit()->toPlainText(), "Ventas por región");
    EXPECT_DOUBLE_EQ(d.FontSizeEdit()->value(), 12.0);
    EXPECT_TRUE(d.BoldEdit()->isChecked());
    d.TextEdit()->setPlainText("Ventas del mes");
    d.LeftEdit()->setValue(5.5);
    d.WidthEdit()->setValue(100);
    d.BoldEdit()->setChecked(false);
    d.HAlignEdit()->setCurrentIndex(1);
    d.FrameEdit(3)->setChecked(true);
    d.FrameWidthEdit()->setValue(1.5);
    // Changing the fields alone doesn't touch the design; ApplyEdits is what writes them and marks
    // it modified.
    EXPECT_FALSE(d.Modified());
    d.ApplyEdits();
    EXPECT_TRUE(d.Modified());
    // The designer works on the report's own design, so the result is read from rpt_ directly.
    const ReportObject* o = rpt_.Design().FindObject("MmoTitle");
    EXPECT_EQ(o->Text, "Ventas del mes");
    // The design stores lengths as whole hundredths of the edited value: 5.5 becomes 550, 100
    // becomes 10000 and a frame width of 1.5 becomes 150.
    EXPECT_EQ(o->Left, 550);
    EXPECT_EQ(o->Width, 10000);
    EXPECT_FALSE(o->Font.Bold);
    EXPECT_EQ(o->HAlignment, HAlign::Center);
    EXPECT_TRUE(o->Frame.Bottom);
    EXPECT_EQ(o->Frame.Width, 150);
    QImage shot = d.grab().toImage();
    shot.save(QString::fromStdString(OutPath("designer.png")));
    // A rough check that the window painted something, not a comparison of its looks.
    EXPECT_GT(DarkPixels(shot), 200);

    std::string path = OutPath("designed.fr3");
    d.SaveTemplate(QString::fromStdString(path));
    EXPECT_EQ(LoadTemplateFile(path), rpt_.Design());
    // The tree lists every object of the page under its band.
    int objects = 0;
    // A named std::function lets the lambda call itself through the reference it captures.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) {
        if (it->data(0, Qt::UserRole + 1).toString() == "object") ++objects;
        for (int i = 0; i < it->childCount(); ++i) walk(it->child(i));
    };
    for (int i = 0; i < d.ObjectTree()->topLevelItemCount(); ++i) walk(d.ObjectTree()->topLevelItem(i));
    int expected = 0;
    // Sums the first page alone, so this comparison has to come before AddPage.
    for (const auto& b : rpt_.Design().Pages[0].Bands) expected += static_cast<int>(b.Objects.size());
    EXPECT_EQ(objects, expected);

    // A new page takes the designer's defaults and a free name.
    std::string added = d.AddPage();
    EXPECT_EQ(added, "Page2");
    const ReportPage* p = rpt_.Design().FindPage(added);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Paper.PaperSize, 9);
    EXPECT_EQ(p->Paper.Orient, Orientation::Portrait);
    EXPECT_EQ(p->Paper.LeftMargin, 1000);
    EXPECT_EQ(d.CurrentPage(), added);
    // The tree has one top-level item per page.
    EXPECT_EQ(d.ObjectTree()->topLevelItemCount(), 2);
}

// Runs fn on the first modal window of type T once it is up (a modal run
// blocks the caller); false when none came within a few seconds.
template <class T, class F>
void WhenModal(bool& came, F fn) {
    // Call this before the action that opens the window: the timer keeps firing inside the modal
    // event loop while the caller is blocked. `came` is written through a reference and must still
    // exist then.
    auto* poll = new QTimer;
    auto polls = std::make_shared<int>(0);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, polls, &came, fn] {
        auto* w = dynamic_cast<T*>(QApplication::activeModalWidget());
        // At 10 ms a poll, 500 polls are about five seconds. A modal window of another type counts
        // as not there yet.
        if (!w && ++*polls < 500) return;
        // Stop before calling fn, which may open a modal window itself; its event loop would
        // otherwise fire this timer again and run fn twice. deleteLater keeps the timer, and the
        // running lambda it owns, alive until the call is over.
        poll->stop();
        poll->deleteLater();
        came = w != nullptr;
        if (w) fn(*w);
    });
    poll->start();
}

TEST_F(DesignerTest, ThePreviewsEditButtonOpensTheDesigner) {
    // The default editor is shared by all preview windows. The destructor clears it even when an
    // ASSERT leaves the test early.
    struct ResetDefault {
        ~ResetDefault() { PreviewWindow::SetDefaultEditor(nullptr); }
    } reset;
    PreviewWindow::SetDefaultEditor(EditInDesigner);
    rpt_.Design().PreviewButtons |= pbEdit;
    PreviewWindow w(&rpt_);
    w.ShowError = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
    w.resize(1100, 900);
    w.show();
    QApplication::processEvents();
    auto* edit = qobject_cast<QToolButton*>(w.Toolbar()->widgetForAction(w.ButtonAction(pbEdit)));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());

    bool designerCame = false, innerPreviewCame = false;
    // Starts as true so that the check below passes only if the inner preview was really
    // inspected.
    bool innerEditOffered = true;
    WhenModal<DesignerWindow>(designerCame, [&](DesignerWindow& d) {
        EXPECT_EQ(d.parentWidget(), &w);
        ASSERT_TRUE(d.SelectObject("MmoTitle"));
        d.TextEdit()->setPlainText("Ventas del diseñador");
        d.ApplyEdits();
        // The designer's own preview offers no second way into the designer.
        WhenModal<PreviewWindow>(innerPreviewCame, [&](PreviewWindow& p) {
            innerEditOffered = p.ButtonAction(pbEdit)->isVisible();
            p.reject();
        });
        // Blocks until the callback armed above rejects the preview. Accepting the designer
        // afterwards lets the mouse click below return.
        d.Preview();
        d.accept();
    });
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(designerCame) << "the designer did not open";
    ASSERT_TRUE(innerPreviewCame) << "the designer's preview did not open";
    EXPECT_FALSE(innerEditOffered);
    EXPECT_EQ(rpt_.Design().FindObject("MmoTitle")->Text, "Ventas del diseñador");
    // Finding the new text on the prepared page shows that the preview was rebuilt after the edit,
    // not just that the design changed.
    EXPECT_NE(FindText(w.Pages().Pages[0], "Ventas del diseñador"), nullptr);
}
