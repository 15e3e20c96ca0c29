// The preview window and the designer, offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QToolButton>
#include <QtTest/QTest>

#include "LayoutHelpers.h"
#include "SalesSample.h"
#include "TestApp.h"
#include "SalesReportTest.h"
#include "platform/reportengine/PreviewWindow.h"
#include "platform/reportengine/core/TemplateFile.h"

using namespace reportengine;
using namespace reportengine_test;

namespace {

// Runs an external command and returns what it wrote to standard output; standard error is left
// out. A command that cannot start gives an empty string, so the caller notices it through its own
// check on the text.
std::string Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // The output is read after the command ends, or after 60 seconds at most; without the wait it
    // would be read before the command had written it.
    p.waitForFinished(60000);
    return p.readAllStandardOutput().toStdString();
}

// Fixture whose windows share one set of records: errors shown, file names asked for, and the file
// name to answer with. gtest builds a new fixture for each test, so the records start empty.
class PreviewTest : public SalesReportTest {
protected:
    void SetUp() override {
        // The tests lean on this sample: at least three pages, and four outline groups of which
        // the last is "Región 4".
        PrepareSample(120, 4);
    }

    // A window whose dialogs answer from the test, and fail on anything unexpected.
    std::unique_ptr<PreviewWindow> Window() {
        // The window gets the address of rpt_ and its callbacks capture the fixture, so it must be
        // gone before the fixture is. A unique_ptr local to the test body ensures that.
        auto w = std::make_unique<PreviewWindow>(&rpt_);
        w->ShowError = [this](const QString& m) { errors_.push_back(m.toStdString()); };
        // Logs the request, then answers with nextFile_ as it stands at that moment, so a test can
        // change the answer between two dialogs of the same window.
        w->AskFileName = [this](const QString&, const QString&, bool save, const QString& suggested) {
            asked_.push_back({save, suggested.toStdString()});
            return QString::fromStdString(nextFile_);
        };
        return w;
    }

    // Texts passed to ShowError, oldest first, from all windows that Window() made in the test.
    std::vector<std::string> errors_;
    // Handed to the window unchanged, so whether a missing ending is added is up to the window.
    std::string nextFile_;
    struct Asked {
        bool Save;
        std::string Suggested;
    };
    std::vector<Asked> asked_;
};

}  // namespace

TEST_F(PreviewTest, ScreenshotShowsThePage) {
    auto w = Window();
    w->resize(1100, 900);
    w->show();
    // Runs the pending layout and paint events, so that the grab sees the window as it settles
    // after showing.
    QApplication::processEvents();
    QImage shot = w->grab().toImage();
    std::string path = OutPath("preview.png");
    ASSERT_TRUE(shot.save(QString::fromStdString(path)));
    // grab() returns device pixels, so this equality needs a device pixel ratio of 1; with a ratio
    // of 2 the picture would measure 2200 by 1800.
    EXPECT_EQ(shot.size(), QSize(1100, 900));
    EXPECT_GT(DarkPixels(shot), 500);  // the page's texts and the toolbar
    EXPECT_TRUE(errors_.empty());
}

TEST_F(PreviewTest, ButtonsFollowTheTemplate) {
    // Set before the window is built, since the window takes its buttons from the template.
    rpt_.Design().PreviewButtons = pbPrint | pbZoom | pbNavigator;
    auto w = Window();
    const PreviewButton all[] = {pbPrint, pbLoad,      pbSave,  pbExport, pbZoom,      pbFind,
                                 pbOutline, pbPageSetup, pbTools, pbEdit,  pbNavigator, pbExportQuick};
    for (PreviewButton b : all) {
        // A button that is not offered still has an action; it is hidden, not missing, so callers
        // can ask for any of these without a null check.
        ASSERT_NE(w->ButtonAction(b), nullptr) << b;
        // This is the action's own visible flag, which does not depend on the window being shown;
        // that is why the test never calls show().
        EXPECT_EQ(w->ButtonAction(b)->isVisible(), (rpt_.Design().PreviewButtons & b) != 0) << b;
    }
}

// Undressed, the preview is a document window with the report's title and
// its minimise and maximise boxes.
TEST_F(PreviewTest, PreviewWithoutHookKeepsItsCaptionAndBoxes) {
    rpt_.Design().Title = "Ventas";
    // ShowReport hands back a plain pointer, and the test deletes the window itself at the end.
    PreviewWindow* w = ShowReport(rpt_, true, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Ventas");
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    delete w;
}

TEST_F(PreviewTest, PreviewHookDressesTheWindow) {
    int calls = 0;
    // Runs inside ShowReport, so the title and flags set here are already in place when that call
    // returns.
    rpt_.OnPreview = [&](Report& sender) {
        ++calls;
        EXPECT_EQ(&sender, &rpt_);
        // The report must know its window before the hook is called. A failed ASSERT returns from
        // this lambda alone, which is also why the lambda has to return void.
        ASSERT_NE(sender.PreviewForm(), nullptr);
        sender.PreviewForm()->setWindowTitle("Transferencias");
        // setWindowFlags replaces the whole set instead of adding to it, and so the minimise and
        // maximise boxes disappear.
        sender.PreviewForm()->setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    };
    PreviewWindow* w = ShowReport(rpt_, true, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(w->windowTitle(), "Transferencias");
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(rpt_.PreviewForm(), w);
    delete w;
    // The report's pointer follows the life of the window: once the window is deleted it reads
    // null and does not dangle.
    EXPECT_EQ(rpt_.PreviewForm(), nullptr);
}

TEST_F(PreviewTest, NavigationZoomFindAndOutline) {
    auto w = Window();
    const int count = w->PageCount();
    // With fewer than three pages the steps below could not tell going to the last page from going
    // to the next one.
    ASSERT_GE(count, 3);
    struct Step {
        void (PreviewWindow::*Go)();
        // Each step starts where the one before it ended. With three pages the expected indexes
        // are 1, 2, 2, 1, 0, 0: going past either end stays on that end.
        int Expect;
    } steps[] = {{&PreviewWindow::NextPage, 1},  {&PreviewWindow::LastPage, count - 1},
                 {&PreviewWindow::NextPage, count - 1}, {&PreviewWindow::PriorPage, count - 2},
                 {&PreviewWindow::FirstPage, 0}, {&PreviewWindow::PriorPage, 0}};
    for (const auto& s : steps) {
        (w.get()->*s.Go)();
        EXPECT_EQ(w->CurrentPage(), s.Expect);
    }
    w->SetZoom(2.0);
    EXPECT_DOUBLE_EQ(w->Zoom(), 2.0);
    w->resize(800, 700);
    // The zoom was 2.0 just before, so a value under 1.0 shows that it was worked out anew from
    // the window's size.
    w->ZoomWholePage();
    EXPECT_LT(w->Zoom(), 1.0);

    // Find: the page of the first hit, its command marked, then the next ones.
    ASSERT_TRUE(w->Find("región: región 3"));
    // Find has moved the current page to the hit, and the highlights are indexes into that page's
    // commands. The search text was in lower case and the found text is not, so matching ignores
    // case.
    const auto& hitPage = w->Pages().Pages[w->CurrentPage()];
    ASSERT_EQ(w->Highlights().size(), 1u);
    EXPECT_EQ(hitPage.Commands[w->Highlights()[0]].Text, "Región: Región 3");
    // The text occurs once, so there is no further hit; coming round to the same one again does
    // not count as success.
    EXPECT_FALSE(w->FindNext());
    EXPECT_FALSE(w->Find("no está en el informe"));

    // The outline lists the groups; a click goes to the group's page.
    ASSERT_EQ(w->OutlineTree()->topLevelItemCount(), 4);
    QTreeWidgetItem* last = w->OutlineTree()->topLevelItem(3);
    EXPECT_EQ(last->text(0), "Región 4");
    // Emits the tree's signal directly in place of a mouse click. The outline entry at index 3
    // belongs to the fourth group, so its page is the one to land on.
    emit w->OutlineTree()->itemClicked(last, 0);
    EXPECT_EQ(w->CurrentPage(), rpt_.Prepared().Outline[3].Page);
}

TEST_F(PreviewTest, SaveLoadExportAndQuickExport) {
    auto w = Window();
    nextFile_ = OutPath("saved.zrp");
    w->SavePreparedDialog();
    auto loaded = Window();
    // Both windows answer from the same nextFile_, so this one reads back what the first has just
    // written.
    loaded->LoadPreparedDialog();
    EXPECT_EQ(loaded->Pages(), rpt_.Prepared());
    // A window showing pages that came from a file must not let the user edit.
    EXPECT_FALSE(loaded->ButtonAction(pbEdit)->isEnabled());

    nextFile_ = OutPath("exported.pdf");
    w->ExportDialog();
    // The argument "-" sends the text to standard output, where Tool collects it. Looking for the
    // last group's heading shows that the export reached the end of the report.
    EXPECT_NE(Tool("pdftotext", {QString::fromStdString(nextFile_), "-"}).find("Región: Región 4"), std::string::npos);
    nextFile_ = OutPath("quick");
    // Removes a file left by an earlier run, which would satisfy the check below by itself. The
    // answer "quick" has no ending, so QuickExport must add .xlsx.
    QFile::remove(QString::fromStdString(nextFile_ + ".xlsx"));
    w->QuickExport();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(nextFile_ + ".xlsx")));

    // A damaged file is reported, and the pages on show stay.
    nextFile_ = OutPath("damaged.zrp");
    QFile f(QString::fromStdString(nextFile_));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    // Closing writes out the buffered bytes before the window opens the file.
    f.close();
    // Fires the button's action instead of calling the dialog method, so the way from the button
    // to ShowError is covered too.
    emit loaded->ButtonAction(pbLoad)->triggered();
    // Exactly one error also means that the save, the load and both exports before it reported
    // none, since both windows write to the same list.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("not a prepared report"), std::string::npos);
    EXPECT_EQ(loaded->Pages(), rpt_.Prepared());
}

TEST_F(PreviewTest, PrintsTheRangeAndCopiesAsked) {
    auto w = Window();
    std::string path = OutPath("printed.pdf");
    // Stands in for the print dialog: it sends the printer's output to a PDF file and fills in the
    // request. Returning true lets the printing go ahead.
    w->AskPrint = [&](QPrinter& printer, PrintRequest& req) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        // Pages are counted from 1 here, unlike CurrentPage(). Pages 2 and 3 in two copies make
        // the 4 pages expected in the file.
        req.FromPage = 2;
        req.ToPage = 3;
        req.Copies = 2;
        return true;
    };
    w->Print();
    std::string info = Tool("pdfinfo", {QString::fromStdString(path)});
    EXPECT_NE(info.find("Pages:           4\n"), std::string::npos) << info;
    std::string text = Tool("pdftotext", {QString::fromStdString(path), "-"});
    // The newline matters: without it "Página: 1" would also match "Página: 10".
    EXPECT_EQ(text.find("Página: 1\n"), std::string::npos);
    EXPECT_NE(text.find("Página: 3"), std::string::npos);
}

TEST_F(PreviewTest, PageSetupAndEditPrepareAgain) {
    auto w = Window();
    // Counted now because the page setup prepares the report again and replaces these pages.
    const size_t portraitPages = rpt_.Prepared().Pages.size();
    // Changes the paper in place and returns true to accept, as a user pressing OK would.
    w->AskPageSetup = [](PageSpec& paper) {
        paper.SetPaper(9);
        paper.Orient = Orientation::Landscape;
        paper.TopMargin = 1500;
        return true;
    };
    w->PageSetup();
    ASSERT_FALSE(rpt_.Prepared().Pages.empty());
    EXPECT_EQ(rpt_.Prepared().Pages[0].Width, 29700);
    EXPECT_EQ(rpt_.Prepared().Pages[0].Height, 21000);
    // The new page is wider than it is high, so fewer rows fit on each and the same data needs
    // more pages.
    EXPECT_GT(rpt_.Prepared().Pages.size(), portraitPages);
    // The title's top lands exactly on the new top margin, so the margin has reached the prepared
    // pages.
    EXPECT_EQ(FindText(rpt_.Prepared().Pages[0], "Ventas por región")->Y, 1500);

    // Moves to the second prepared page first: the editor must still be given the name of the
    // template page behind it, "Page1", and not a page number.
    w->NextPage();
    std::string askedPage;
    w->OpenDesigner = [&](Report& r, const std::string& page) {
        askedPage = page;
        r.Design().FindObject("MmoTitle")->Text = "Ventas revisadas";
        // Returning true reports a change, after which the window shows newly prepared pages with
        // the new title.
        return true;
    };
    w->Edit();
    EXPECT_EQ(askedPage, "Page1");
    EXPECT_NE(FindText(w->Pages().Pages[0], "Ventas revisadas"), nullptr);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(PreviewTest, EditButtonOpensTheEditorItIsGiven) {
    rpt_.Design().PreviewButtons |= pbEdit;
    // The default editor belongs to the class, not to one window, and would stay set for later
    // tests while holding a reference to a local of this one. The destructor clears it even when
    // an ASSERT leaves the test early.
    struct ResetDefault {
        ~ResetDefault() { PreviewWindow::SetDefaultEditor(nullptr); }
    } reset;
    // Fetches the button on the toolbar itself, because what counts here is whether it can be
    // seen, not the flag of its action.
    auto editButton = [](PreviewWindow& w) {
        return qobject_cast<QToolButton*>(w.Toolbar()->widgetForAction(w.ButtonAction(pbEdit)));
    };

    // No editor: the template's edit button is not offered.
    auto bare = Window();
    // A child widget is never visible before its window is shown, so without this the check for a
    // hidden button would pass for the wrong reason.
    bare->show();
    QApplication::processEvents();
    ASSERT_NE(editButton(*bare), nullptr);
    EXPECT_FALSE(editButton(*bare)->isVisible());

    std::vector<std::pair<std::string, QWidget*>> asked;
    // Set before the next window is built. It records the page name and the parent widget, then
    // changes the title so that the new preparation can be recognised.
    PreviewWindow::SetDefaultEditor([&](Report& r, const std::string& page, QWidget* parent) {
        asked.emplace_back(page, parent);
        r.Design().FindObject("MmoTitle")->Text = "Ventas revisadas";
        return true;
    });
    auto w = Window();
    // A toolbar that is too narrow moves its last buttons into an extension menu, where the click
    // below could not reach them.
    w->resize(1100, 900);
    w->show();
    QApplication::processEvents();
    QToolButton* edit = editButton(*w);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    w->NextPage();
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "Page1");
    // The preview passes itself as parent, so the editor can open its own window over it.
    EXPECT_EQ(asked[0].second, w.get());
    EXPECT_NE(FindText(w->Pages().Pages[0], "Ventas revisadas"), nullptr);

    // An owner that takes the editor away before showing hides the button.
    auto withheld = Window();
    withheld->OpenDesigner = nullptr;
    withheld->show();
    QApplication::processEvents();
    EXPECT_FALSE(editButton(*withheld)->isVisible());
    // Calling Edit() directly must do nothing either; the default editor is still set, but the
    // window's own empty callback decides.
    withheld->Edit();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(errors_.empty());
}

namespace {

// Keys go to the widget that has the focus, as from a real keyboard, or to the fallback when
// nothing has it.
QWidget* Focused(QWidget* fallback) {
    QWidget* f = QApplication::focusWidget();
    return f ? f : fallback;
}

}  // namespace

// The preview under the keyboard, in a shown window: pages, zoom, find,
// save, open, print and close, each by its usual key.
TEST_F(PreviewTest, KeyboardShortcutsDriveThePreview) {
    auto w = Window();
    w->resize(1000, 800);
    w->show();
    // The focus widget and window shortcuts depend on the window being active.
    w->activateWindow();
    QApplication::processEvents();
    const int count = w->PageCount();
    ASSERT_GE(count, 3);
    // Looks up the focus at each press, since a key may move it. For example, Key_Plus is 0x2b and
    // is sent as '+', while Key_PageDown lies above 0x7f and is sent as a key code.
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Keys that are characters go as characters, with their text.
        if (key >= 0x20 && key < 0x7f && key != Qt::Key_F && key != Qt::Key_S && key != Qt::Key_O && key != Qt::Key_P)
            QTest::keyClick(Focused(w.get()), static_cast<char>(key), mods);
        else
            QTest::keyClick(Focused(w.get()), static_cast<Qt::Key>(key), mods);
        QApplication::processEvents();
    };
    struct Step {
        int key;
        // The rows depend on their order. With three pages they give 1, 2, 2, 1, 0, and the second
        // PageDown stays on the last page.
        int page;
    } pages[] = {{Qt::Key_PageDown, 1}, {Qt::Key_End, count - 1}, {Qt::Key_PageDown, count - 1},
                 {Qt::Key_PageUp, count - 2}, {Qt::Key_Home, 0}};
    for (const auto& s : pages) {
        press(s.key);
        EXPECT_EQ(w->CurrentPage(), s.page) << QKeySequence(s.key).toString().toStdString();
    }

    const double zoom = w->Zoom();
    press(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(w->Zoom(), zoom);
    press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(w->Zoom(), zoom);
    // Goes one step below the starting zoom, so that Ctrl+= has to come back up to it and so
    // proves to zoom in like Ctrl++.
    press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(w->Zoom(), zoom);
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(w->Zoom(), zoom);

    // Ctrl+F goes to the find box; Enter there finds.
    press(Qt::Key_F, Qt::ControlModifier);
    // The cast gives null when the focus is on anything but a line edit, so the assert below tells
    // whether the shortcut worked.
    auto* find = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(find, nullptr) << "Ctrl+F did not reach the find box";
    find->insert("Región 4");  // QTest types ASCII only
    press(Qt::Key_Return);
    EXPECT_EQ(w->Highlights().size(), 1u);
    EXPECT_NE(w->StatusText().toStdString().find("1 de"), std::string::npos) << w->StatusText().toStdString();
    // Keys of the find box stay its own there (Home moves its cursor).
    find->setCursorPosition(3);
    // Home in the window goes to the first page; with the cursor in the find box it must move from
    // 3 to 0 and leave the page alone.
    const int page = w->CurrentPage();
    press(Qt::Key_Home);
    EXPECT_EQ(find->cursorPosition(), 0);
    EXPECT_EQ(w->CurrentPage(), page);
    // Takes the focus out of the find box, so the next keys arrive at the window.
    w->setFocus();

    // Ctrl+S saves, Ctrl+O opens, Ctrl+P prints.
    nextFile_ = OutPath("keys.zrp");
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(asked_[0].Save);
    EXPECT_EQ(asked_[0].Suggested, "Ventas por región.zrp");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(nextFile_)));
    press(Qt::Key_O, Qt::ControlModifier);
    // The log still holds the save, so the open request is the second entry. It reads the file
    // that Ctrl+S wrote, and the pages must come back equal.
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_FALSE(asked_[1].Save);
    EXPECT_EQ(w->Pages(), rpt_.Prepared());
    int printAsked = 0;
    w->AskPrint = [&](QPrinter&, PrintRequest&) {
        ++printAsked;
        // Returning false cancels, so nothing is printed and just the question is counted.
        return false;
    };
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(printAsked, 1);
    // front() needs a filled list; gtest evaluates the message only when the check fails, and then
    // there is at least one error.
    EXPECT_TRUE(errors_.empty()) << errors_.front();

    // Escape closes, from the find box too.
    find->setFocus();
    press(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

// Keys of buttons the template does not offer do nothing.
TEST_F(PreviewTest, ShortcutsOfButtonsNotOfferedDoNothing) {
    rpt_.Design().PreviewButtons = pbNavigator;
    auto w = Window();
    w->show();
    w->activateWindow();
    QApplication::processEvents();
    int printAsked = 0;
    // A shortcut that got through would be counted here instead of opening a dialog that waits for
    // a user.
    w->AskPrint = [&](QPrinter&, PrintRequest&) {
        ++printAsked;
        return false;
    };
    const double zoom = w->Zoom();
    QTest::keyClick(Focused(w.get()), Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(Focused(w.get()), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(Focused(w.get()), '+', Qt::ControlModifier);
    EXPECT_EQ(printAsked, 0);
    EXPECT_TRUE(asked_.empty());
    EXPECT_DOUBLE_EQ(w->Zoom(), zoom);
    // Shows that keys do reach this window, so the silence after the first three is not merely
    // lost input.
    QTest::keyClick(Focused(w.get()), Qt::Key_PageDown);
    EXPECT_EQ(w->CurrentPage(), 1) << "the navigator is offered";
}

// A save or an export tells where it wrote; a failure tells why, before
// anything is written; a search that finds nothing says so.
TEST_F(PreviewTest, TheStatusLineTellsWhereFilesWentAndWhyNot) {
    auto w = Window();
    struct Case {
        std::string file;
        void (PreviewWindow::*run)();
        std::string suggested;
    } good[] = {{OutPath("estado.pdf"), &PreviewWindow::ExportDialog, "Ventas por región.pdf"},
                {OutPath("estado.xlsx"), &PreviewWindow::QuickExport, "Ventas por región.xlsx"},
                {OutPath("estado.zrp"), &PreviewWindow::SavePreparedDialog, "Ventas por región.zrp"}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.file);
        QFile::remove(QString::fromStdString(c.file));
        nextFile_ = c.file;
        // Emptied for each case, so that entry 0 is the request of this run.
        asked_.clear();
        (w.get()->*c.run)();
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0].Suggested, c.suggested);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(c.file)));
        EXPECT_NE(w->StatusText().toStdString().find(c.file), std::string::npos) << w->StatusText().toStdString();
    }

    struct Bad {
        std::string file;
        const char* why;
    } bad[] = {{OutPath("no-existe/sub/estado.pdf"), "no existe"}, {std::string(ZAFREL_BUILD_DIR) + "/bin.pdf", ""}};
    // A name that is a folder's.
    QDir().mkpath(QString::fromStdString(bad[1].file));
    bad[1].why = "carpeta";
    for (const auto& b : bad) {
        SCOPED_TRACE(b.file);
        nextFile_ = b.file;
        emit w->ButtonAction(pbExport)->triggered();
        ASSERT_FALSE(errors_.empty());
        EXPECT_NE(errors_.back().find(b.file), std::string::npos) << errors_.back();
        EXPECT_NE(errors_.back().find(b.why), std::string::npos) << errors_.back();
        // The status line carries the same text as the error shown, word for word.
        EXPECT_EQ(w->StatusText().toStdString(), errors_.back());
    }
    QDir().rmdir(QString::fromStdString(bad[1].file));
    nextFile_ = OutPath("no-hay.zrp");
    QFile::remove(QString::fromStdString(nextFile_));
    emit w->ButtonAction(pbLoad)->triggered();
    EXPECT_NE(errors_.back().find("no existe"), std::string::npos) << errors_.back();

    EXPECT_FALSE(w->Find("no está en el informe"));
    EXPECT_EQ(w->StatusText().toStdString(), "No se encontró «no está en el informe» en el informe.");
}

// The real file dialog opens in the user's documents folder, offers the
// report's name, and next time opens where the user saved last, a choice
// kept in the user's settings.
TEST_F(PreviewTest, FileDialogsOpenWhereTheUserSavedLast) {
    const QString root = QString::fromStdString(OutPath("carpetas"));
    // Clears what an interrupted run left behind; its settings would hold a last folder and spoil
    // the check of the first dialog.
    QDir(root).removeRecursively();
    const QString home = root + "/home", docs = home + "/Documents", other = root + "/otra";
    for (const QString& d : {docs, other, root + "/config"}) QDir().mkpath(d);
    const QByteArray oldHome = qgetenv("HOME");
    // On Unix, Qt takes the home folder from HOME, so the documents folder falls inside the test's
    // own tree and the real user's files are left alone.
    qputenv("HOME", home.toUtf8());
    // Applies to settings objects created afterwards, so it has to come before the window exists.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + "/config");
    // Puts HOME back on every way out of the test, including an ASSERT that returns early.
    struct Restore {
        QByteArray home;
        ~Restore() { qputenv("HOME", home); }
    } restore{oldHome};

    // Built without Window(), which would replace the file dialog this test is about.
    auto w = std::make_unique<PreviewWindow>(&rpt_);
    w->ShowError = [this](const QString& m) { errors_.push_back(m.toStdString()); };
    w->show();
    struct Seen {
        QString folder, name;
    };
    // Must be called before the dialog opens: a modal dialog blocks its caller, and the timer
    // fires inside the dialog's own event loop. The Seen object is held by reference and has to
    // outlive that. With nothing typed, the offered name is accepted.
    auto answer = [](Seen& seen, const QString& typed) {
        QTimer::singleShot(0, [&seen, typed] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr) << "no file dialog";
            seen.folder = dlg->directory().absolutePath();
            // This is the object name Qt itself gives to the name field of its file dialog.
            auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            seen.name = edit->text();
            // Set, not typed: typing opens the name completer's list, which
            // would take the Enter.
            if (!typed.isEmpty()) edit->setText(typed);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        // A dialog the keys did not close fails the test instead of hanging it.
        QTimer::singleShot(5000, [] {
            // Looks for any dialog, so an unexpected question box is closed as well. When no modal
            // window is left the cast gives null and the late timer does nothing.
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "the file dialog stayed open";
                dlg->reject();
            }
        });
    };
    Seen first, second;
    answer(first, other + "/ventas.pdf");
    w->ExportDialog();
    EXPECT_EQ(first.folder.toStdString(), docs.toStdString());
    EXPECT_EQ(first.name.toStdString(), "Ventas por región.pdf");
    EXPECT_TRUE(QFile::exists(other + "/ventas.pdf"));
    EXPECT_TRUE(w->StatusText().contains(other + "/ventas.pdf")) << w->StatusText().toStdString();

    answer(second, "");
    w->QuickExport();
    // The folder was remembered from the PDF export, so one last folder serves both kinds of
    // export.
    EXPECT_EQ(second.folder.toStdString(), other.toStdString());
    EXPECT_EQ(second.name.toStdString(), "Ventas por región.xlsx");
    EXPECT_TRUE(QFile::exists(other + "/Ventas por región.xlsx"));
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    QDir(root).removeRecursively();
}
