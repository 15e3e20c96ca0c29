/*
 * Shows a prepared report in a dialog, page by page, and lets the user search, zoom, print, save,
 * load and export it. The commands read their pages through Pages(), which yields either the
 * report's prepared result or a set the window owns; after either changes, Refresh must run so
 * that renderer, search hits, outline and navigator match it. The main toolbar's actions run
 * inside Guard, which hands exceptions to Fail for display. Questions about files, printer, paper
 * and designer go through function members that Build gives their defaults. ShowReport prepares
 * the report, then creates and shows the window.
 */
#include "PreviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpacerItem>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "PdfExport.h"
#include "Renderer.h"
#include "XlsxExport.h"
#include "platform/reportengine/core/ReportError.h"
#include "platform/vcl/FileFolders.h"

namespace reportengine {

// The page on screen: drawn by the shared renderer at the window's zoom.
class PageView : public QWidget {
public:
    explicit PageView(PreviewWindow* owner) : owner_(owner) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(pal);
    }

    // Grey border around the page, in screen pixels and independent of the zoom. The fit-to-window
    // and scroll calculations of PreviewWindow count with it too.
    static constexpr int kMargin = 12;

    // Page sizes are in hundredths of a millimetre, 2540 to the inch. At 96 dpi and zoom 1, a
    // width of 21000 gives 793.7, rounded to 794 pixels. Without a current page the size is zero.
    QSize PageSizePx() const {
        const auto& pages = owner_->Pages().Pages;
        int i = owner_->CurrentPage();
        if (i < 0 || i >= static_cast<int>(pages.size())) return {0, 0};
        double k = logicalDpiX() / 2540.0 * owner_->Zoom();
        return QSize(static_cast<int>(pages[i].Width * k + 0.5), static_cast<int>(pages[i].Height * k + 0.5));
    }

    // The fixed size is what the scroll area takes its scroll range from. The explicit update
    // repaints even when the new page has the same size as the old one, where no resize would do
    // it.
    void UpdateSize() {
        QSize s = PageSizePx();
        setFixedSize(s.width() + 2 * kMargin, s.height() + 2 * kMargin);
        update();
    }

    // Needed when the pages change in place: paintEvent compares only the address of the report,
    // which stays the same when new pages are loaded into the same object.
    void ResetRenderer() { renderer_.reset(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const PreparedReport& r = owner_->Pages();
        int i = owner_->CurrentPage();
        if (i < 0 || i >= static_cast<int>(r.Pages.size())) return;
        if (!renderer_ || rendered_ != &r) {
            renderer_ = std::make_unique<PageRenderer>(r);
            rendered_ = &r;
        }
        QSize s = PageSizePx();
        // The shadow is drawn first and in plain pixels, before the painter is moved and scaled,
        // so its 4 pixel offset does not grow with the zoom.
        p.fillRect(QRect(kMargin + 4, kMargin + 4, s.width(), s.height()), QColor(60, 60, 60));
        p.translate(kMargin, kMargin);
        // The zoom sits in the painter and the renderer gets the bare screen resolution; together
        // they give the same scale as PageSizePx. Passing a zoomed resolution as well would apply
        // the zoom twice.
        p.scale(owner_->Zoom(), owner_->Zoom());
        renderer_->Render(p, i, logicalDpiX(), &owner_->Highlights());
    }

private:
    PreviewWindow* owner_;
    std::unique_ptr<PageRenderer> renderer_;
    const PreparedReport* rendered_ = nullptr;
};

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString Quoted(const QString& path) { return QString::fromUtf8("«") + QDir::toNativeSeparators(path) + QString::fromUtf8("»"); }

// Why a file cannot be written at `path`, in the user's words; empty when
// nothing stands in the way that can be seen beforehand.
QString WhyNotWritable(const QString& path) {
    // The checks go from the folder to the file, so the first reason found is the most basic one.
    // The result is a sentence fragment without a full stop, which WriteFile puts after its own
    // opening words.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists()) return "la carpeta " + Quoted(folder.absoluteFilePath()) + " no existe";
    if (!folder.isDir()) return Quoted(folder.absoluteFilePath()) + " no es una carpeta";
    if (file.isDir()) return "ese nombre es el de una carpeta";
    if (file.exists() && !file.isWritable()) return "el archivo es de solo lectura o está abierto en otro programa";
    if (!file.exists() && !folder.isWritable()) return "no hay permiso para escribir en la carpeta " + Quoted(folder.absoluteFilePath());
    return {};
}

// Code is kept as the item data of the paper box and goes back to SetPaper on acceptance, so the
// order of the table affects only the display.
struct PaperChoice {
    int Code;
    const char* Name;
};
constexpr PaperChoice kPaperChoices[] = {{1, "Carta"}, {5, "Oficio (Legal)"}, {7, "Ejecutivo"},
                                         {8, "A3"},    {9, "A4"},             {11, "A5"}};

// Edits `paper` in place and returns true only when the dialog is accepted; on cancel nothing in
// it has changed. The widgets belong to the dialog on the stack and go with it.
bool DefaultPageSetup(QWidget* parent, PageSpec& paper) {
    QDialog dlg(parent);
    dlg.setWindowTitle("Configurar página");
    auto* form = new QFormLayout(&dlg);
    auto* paperBox = new QComboBox(&dlg);
    for (const auto& c : kPaperChoices) {
        paperBox->addItem(c.Name, c.Code);
        if (c.Code == paper.PaperSize) paperBox->setCurrentIndex(paperBox->count() - 1);
    }
    auto* orient = new QComboBox(&dlg);
    orient->addItems({"Vertical", "Horizontal"});
    orient->setCurrentIndex(paper.Orient == Orientation::Landscape ? 1 : 0);
    auto margin = [&](Coord v) {
        auto* s = new QDoubleSpinBox(&dlg);
        s->setRange(0, 100);
        s->setDecimals(1);
        s->setSuffix(" mm");
        // Coordinates are hundredths of a millimetre and the box shows millimetres: 1250 appears
        // as 12.5 and Mm turns it back on acceptance.
        s->setValue(v / 100.0);
        return s;
    };
    auto *l = margin(paper.LeftMargin), *t = margin(paper.TopMargin), *r = margin(paper.RightMargin),
         *b = margin(paper.BottomMargin);
    form->addRow("Papel", paperBox);
    form->addRow("Orientación", orient);
    form->addRow("Margen izquierdo", l);
    form->addRow("Margen superior", t);
    form->addRow("Margen derecho", r);
    form->addRow("Margen inferior", b);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    if (dlg.exec() != QDialog::Accepted) return false;
    paper.SetPaper(paperBox->currentData().toInt());
    paper.Orient = orient->currentIndex() == 1 ? Orientation::Landscape : Orientation::Portrait;
    paper.LeftMargin = Mm(l->value());
    paper.TopMargin = Mm(t->value());
    paper.RightMargin = Mm(r->value());
    paper.BottomMargin = Mm(b->value());
    return true;
}

// A static inside the function is created on first use, so the editor can be registered at any
// moment, even before main. Build takes a copy, so a later change reaches only windows created
// afterwards.
TemplateEditor& DefaultEditor() {
    static TemplateEditor editor;
    return editor;
}

}  // namespace

void PreviewWindow::SetDefaultEditor(TemplateEditor editor) { DefaultEditor() = std::move(editor); }

// Build must come before Refresh, which fills the outline, the spin box and the view that Build
// creates. The report has to be prepared by then and must outlive the window, whose destructor
// still calls it.
PreviewWindow::PreviewWindow(Report* report, QWidget* parent) : QDialog(parent), report_(report) {
    zoom_ = report && report->Design().PreviewZoom > 0 ? report->Design().PreviewZoom : 1.0;
    Build(report ? report->Design().PreviewButtons : pbAll);
    Refresh();
}

// With only finished pages there is no template to edit or lay out again, so those two buttons are
// left out of the mask.
PreviewWindow::PreviewWindow(PreparedReport pages, QWidget* parent)
    : QDialog(parent), own_(std::move(pages)), ownPages_(true) {
    Build(pbAll & ~(pbEdit | pbPageSetup));
    Refresh();
}

PreviewWindow::~PreviewWindow() {
    // The report may by now point to a newer window; only a pointer to this one is cleared, so
    // that the report does not keep the address of a destroyed form.
    if (report_ && report_->PreviewForm() == this) report_->SetPreviewForm(nullptr);
}

// The one place that decides what is shown. Loading a file sets ownPages_ and hides the report's
// own result without discarding it; ApplyPageSetup and Edit clear the flag to return to the
// report.
const PreparedReport& PreviewWindow::Pages() const { return ownPages_ || !report_ ? own_ : report_->Prepared(); }

int PreviewWindow::PageCount() const { return static_cast<int>(Pages().Pages.size()); }

// The status bar gets the text in any case. When ShowError is set it takes the place of the
// message box, so no modal dialog waits for an answer.
void PreviewWindow::Fail(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    SetStatus(text);
    if (ShowError) {
        ShowError(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    // Wide enough for the title, which the window manager would cut.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QFont bold = box.font();
        bold.setBold(true);
        // An invisible spacer across all columns in a new last row forces the width: a title of
        // 300 pixels asks for 300 * 11 / 10 + 140 = 470.
        grid->addItem(new QSpacerItem(QFontMetrics(bold).horizontalAdvance(windowTitle()) * 11 / 10 + 140, 0),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

void PreviewWindow::SetStatus(const QString& text) { status_->showMessage(text); }

QString PreviewWindow::StatusText() const { return status_->currentMessage(); }

// The prepared title comes first, then the design's. Forbidden characters become spaces and runs
// of spaces shrink to one: \"Ventas: 1/2\" with extension pdf gives \"Ventas 1 2.pdf\". A title
// with nothing left becomes \"Informe\".
QString PreviewWindow::SuggestedFileName(const QString& extension) const {
    QString title = Q(Pages().Title);
    if (title.isEmpty() && report_) title = Q(report_->Design().Title);
    // A title may hold what no file name can.
    for (QChar c : {QChar('/'), QChar('\\'), QChar(':'), QChar('*'), QChar('?'), QChar('"'), QChar('<'), QChar('>'), QChar('|')})
        title.replace(c, QChar(' '));
    title = title.simplified();
    if (title.isEmpty()) title = "Informe";
    return title + "." + extension;
}

// Runs `write` only when nothing visible prevents it, and reports success only after it returns.
// Failures of both kinds leave as EReportError with the same opening that names the file, so Guard
// can show them unchanged.
template <class F>
void PreviewWindow::WriteFile(const QString& path, const QString& done, F&& write) {
    const QString cannot = "No se pudo escribir " + Quoted(path) + ": ";
    const QString why = WhyNotWritable(path);
    if (!why.isEmpty()) throw EReportError((cannot + why + ".").toStdString());
    try {
        write();
    } catch (const std::exception& e) {
        throw EReportError((cannot + QString::fromUtf8(e.what())).toStdString());
    }
    SetStatus(done + " " + Quoted(path));
}

// Qt does not support exceptions leaving a slot, so handlers that may throw are wrapped in this.
// Exceptions not derived from std::exception pass through.
template <class F>
void PreviewWindow::Guard(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Fail(e);
    }
}

void PreviewWindow::Build(uint32_t buttons) {
    setWindowTitle(report_ && !report_->Design().Title.empty() ? Q(report_->Design().Title) : QString("Vista previa"));
    resize(1000, 800);
    setSizeGripEnabled(true);
    // A document window: it can be minimised and maximised.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    // An empty result means the user cancelled, and the callers then return without a word. The
    // folder is remembered only for a real choice.
    AskFileName = [this](const QString& caption, const QString& filter, bool save, const QString& suggested) {
        const QString start = vcl::FileDialogFolder();
        const QString path = save ? QFileDialog::getSaveFileName(this, caption, QDir(start).filePath(suggested), filter)
                                  : QFileDialog::getOpenFileName(this, caption, start, filter);
        if (!path.isEmpty()) vcl::RememberFileDialogFolder(path);
        return path;
    };
    AskPrint = [this](QPrinter& printer, PrintRequest& req) {
        QPrintDialog dlg(&printer, this);
        dlg.setMinMax(1, std::max(1, PageCount()));
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dlg.exec() != QDialog::Accepted) return false;
        // For a print range of all pages neither branch runs, and the request keeps the range that
        // Print put in it. The current page is counted from 0 here and from 1 in the request.
        if (printer.printRange() == QPrinter::PageRange) {
            req.FromPage = printer.fromPage();
            req.ToPage = printer.toPage();
        } else if (printer.printRange() == QPrinter::CurrentPage) {
            req.FromPage = req.ToPage = current_ + 1;
        }
        req.Copies = printer.copyCount();
        printer.setCopyCount(1);  // the copies are painted here, the same on every driver
        return true;
    };
    AskPageSetup = [this](PageSpec& paper) { return DefaultPageSetup(this, paper); };
    // OpenDesigner stays empty when no default editor is registered; UpdateEditButton and Edit
    // both test for that.
    if (const TemplateEditor& editor = DefaultEditor())
        OpenDesigner = [this, editor](Report& r, const std::string& page) { return editor(r, page, this); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbar_ = new QToolBar(this);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(toolbar_);
    // Zoom, find and the page navigator on a second row, so neither row overflows.
    auto* navBar = new QToolBar(this);
    layout->addWidget(navBar);

    auto* split = new QSplitter(this);
    outline_ = new QTreeWidget(split);
    outline_->setHeaderHidden(true);
    outline_->setVisible(false);
    scroll_ = new QScrollArea(split);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new PageView(this);
    // The scroll area becomes the owner of the view, which was created without a parent.
    scroll_->setWidget(view_);
    split->addWidget(outline_);
    split->addWidget(scroll_);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    status_ = new QStatusBar(this);
    // The dialog has its own size grip, switched on above; a second one from the status bar is not
    // wanted.
    status_->setSizeGripEnabled(false);
    layout->addWidget(status_);

    QStyle* st = style();
    // Creates the action whether or not its button is offered and merely hides it otherwise. So
    // actions_ has an entry for each button added here, and the later lines can use
    // actions_[pbPrint] or actions_[pbEdit] without testing for null.
    auto add = [&](PreviewButton b, const QString& text, QStyle::StandardPixmap icon, auto fn) {
        QAction* a = toolbar_->addAction(st->standardIcon(icon), text);
        QObject::connect(a, &QAction::triggered, this, [this, fn] { Guard(fn); });
        actions_[b] = a;
        a->setVisible((buttons & b) != 0);
        return a;
    };
    add(pbPrint, "Imprimir", QStyle::SP_DialogYesButton, [this] { Print(); });
    add(pbLoad, "Abrir", QStyle::SP_DialogOpenButton, [this] { LoadPreparedDialog(); });
    add(pbSave, "Guardar", QStyle::SP_DialogSaveButton, [this] { SavePreparedDialog(); });
    add(pbExport, "Exportar", QStyle::SP_DriveFDIcon, [this] { ExportDialog(); });
    add(pbExportQuick, "Exportación rápida", QStyle::SP_FileDialogDetailedView, [this] { QuickExport(); });

    zoomBox_ = new QComboBox(this);
    zoomBox_->addItems({"50 %", "75 %", "100 %", "150 %", "200 %", "Ancho de página", "Página completa"});
    zoomBox_->setCurrentIndex(2);
    QAction* zoomAction = navBar->addWidget(zoomBox_);
    zoomAction->setVisible((buttons & pbZoom) != 0);
    actions_[pbZoom] = zoomAction;
    // The activated signal comes only from a choice by the user, so the setCurrentIndex calls in
    // SetZoom do not come back here. The first five items match the presets by position, and
    // SetZoom holds the same table: change items and both tables together.
    QObject::connect(zoomBox_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        static const double presets[] = {0.5, 0.75, 1.0, 1.5, 2.0};
        if (i < 5) SetZoom(presets[i]);
        else if (i == 5) ZoomPageWidth();
        else ZoomWholePage();
    });

    findEdit_ = new QLineEdit(this);
    findEdit_->setPlaceholderText("Buscar texto");
    findEdit_->setMaximumWidth(220);
    QAction* findAction = navBar->addWidget(findEdit_);
    findAction->setVisible((buttons & pbFind) != 0);
    actions_[pbFind] = findAction;
    // Enter on a changed text starts a new search; on the same text it moves to the next
    // occurrence.
    QObject::connect(findEdit_, &QLineEdit::returnPressed, this, [this] {
        if (findEdit_->text() != findText_) Find(findEdit_->text());
        else FindNext();
    });

    QAction* outlineAction = add(pbOutline, "Esquema", QStyle::SP_FileDialogListView, [this] {
        outline_->setVisible(!outline_->isVisible());
    });
    outlineAction->setCheckable(true);
    QObject::connect(outline_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        ShowPage(item->data(0, Qt::UserRole).toInt());
    });
    add(pbPageSetup, "Configurar página", QStyle::SP_FileDialogInfoView, [this] { PageSetup(); });

    // The action itself does nothing: the instant popup below makes a click on the button open its
    // menu.
    QAction* tools = add(pbTools, "Herramientas", QStyle::SP_ComputerIcon, [] {});
    auto* toolsMenu = new QMenu(this);
    QObject::connect(toolsMenu->addAction("Preparar de nuevo"), &QAction::triggered, this,
                     [this] { Guard([this] { PrepareAgain(); }); });
    QObject::connect(toolsMenu->addAction("Copiar la página como imagen"), &QAction::triggered, this, [this] {
        PageRenderer r(Pages());
        QApplication::clipboard()->setImage(r.RenderToImage(current_, 150));
    });
    tools->setMenu(toolsMenu);
    if (auto* b = qobject_cast<QToolButton*>(toolbar_->widgetForAction(tools)))
        b->setPopupMode(QToolButton::InstantPopup);

    add(pbEdit, "Editar", QStyle::SP_FileDialogContentsView, [this] { Edit(); });
    // The mask's wish is remembered because the button also depends on OpenDesigner, which can
    // change after Build; UpdateEditButton combines the two.
    editButton_ = (buttons & pbEdit) != 0;
    UpdateEditButton();
    actions_[pbEdit]->setEnabled(report_ != nullptr);
    actions_[pbPageSetup]->setEnabled(report_ != nullptr);

    navBar->addSeparator();
    QAction* nav[4];
    nav[0] = navBar->addAction(st->standardIcon(QStyle::SP_MediaSkipBackward), "Primera");
    nav[1] = navBar->addAction(st->standardIcon(QStyle::SP_MediaSeekBackward), "Anterior");
    pageSpin_ = new QSpinBox(this);
    pageSpin_->setMinimum(1);
    QAction* spinAction = navBar->addWidget(pageSpin_);
    pageCountLabel_ = new QLabel(this);
    QAction* labelAction = navBar->addWidget(pageCountLabel_);
    nav[2] = navBar->addAction(st->standardIcon(QStyle::SP_MediaSeekForward), "Siguiente");
    nav[3] = navBar->addAction(st->standardIcon(QStyle::SP_MediaSkipForward), "Última");
    QObject::connect(nav[0], &QAction::triggered, this, [this] { FirstPage(); });
    QObject::connect(nav[1], &QAction::triggered, this, [this] { PriorPage(); });
    QObject::connect(nav[2], &QAction::triggered, this, [this] { NextPage(); });
    QObject::connect(nav[3], &QAction::triggered, this, [this] { LastPage(); });
    // The spin box counts from 1 and current_ from 0. The comparison avoids showing the same page
    // again, which would scroll it back to the top.
    QObject::connect(pageSpin_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        if (v - 1 != current_) ShowPage(v - 1);
    });
    const bool navigator = (buttons & pbNavigator) != 0;
    for (QAction* a : nav) a->setVisible(navigator);
    spinAction->setVisible(navigator);
    labelAction->setVisible(navigator);
    // The map holds one action per button, so the next-page action stands for the whole navigator.
    actions_[pbNavigator] = nav[2];

    // The keyboard: the usual keys of a document window, each where its
    // button is offered (a hidden button's shortcut does nothing).
    actions_[pbPrint]->setShortcut(QKeySequence::Print);
    actions_[pbSave]->setShortcut(QKeySequence::Save);
    actions_[pbLoad]->setShortcut(QKeySequence::Open);
    nav[0]->setShortcut(Qt::Key_Home);
    nav[1]->setShortcut(Qt::Key_PageUp);
    nav[2]->setShortcut(Qt::Key_PageDown);
    nav[3]->setShortcut(Qt::Key_End);
    // A QShortcut has no button whose visibility could switch it off, so the caller says whether
    // it is offered.
    auto key = [this](const QKeySequence& k, bool offered, auto fn) {
        auto* sc = new QShortcut(k, this);
        sc->setEnabled(offered);
        QObject::connect(sc, &QShortcut::activated, this, fn);
    };
    const bool zoom = (buttons & pbZoom) != 0;
    key(QKeySequence::Find, (buttons & pbFind) != 0, [this] {
        findEdit_->setFocus(Qt::ShortcutFocusReason);
        findEdit_->selectAll();
    });
    key(QKeySequence::ZoomIn, zoom, [this] { ZoomStep(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), zoom, [this] { ZoomStep(1); });  // + without Shift
    key(QKeySequence::ZoomOut, zoom, [this] { ZoomStep(-1); });
    // Escape closes the window (the dialog's own key), also from the find box.
}

// Goes to the neighbouring step, also from a scale between two: from 0.87 up to 1.0 or down to
// 0.75. Upwards the first larger step wins, downwards the last smaller one. The tolerance keeps a
// scale that is a step but for rounding from being chosen again. Past either end of the table the
// zoom stays.
void PreviewWindow::ZoomStep(int direction) {
    static const double steps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
    double next = zoom_;
    if (direction > 0) {
        for (double z : steps)
            if (z > zoom_ + 1e-6) {
                next = z;
                break;
            }
    } else {
        for (double z : steps)
            if (z < zoom_ - 1e-6) next = z;
    }
    SetZoom(next);
}

QAction* PreviewWindow::ButtonAction(PreviewButton button) const {
    auto it = actions_.find(button);
    return it == actions_.end() ? nullptr : it->second;
}

// Search hits are positions in the old pages and would point to wrong or absent commands, so they
// are dropped. The current page is pulled into range before the navigator and the view read it:
// index 9 with only 4 pages left becomes 3, and with none 0.
void PreviewWindow::Refresh() {
    view_->ResetRenderer();
    if (current_ >= PageCount()) current_ = std::max(0, PageCount() - 1);
    hits_.clear();
    hitIndex_ = -1;
    highlight_.clear();
    FillOutline();
    UpdateNavigator();
    view_->UpdateSize();
}

void PreviewWindow::FillOutline() {
    outline_->clear();
    std::vector<QTreeWidgetItem*> parents;
    for (const auto& e : Pages().Outline) {
        auto* item = new QTreeWidgetItem(QStringList(Q(e.Text)));
        item->setData(0, Qt::UserRole, e.Page);
        // `parents` is the path from the top to the latest item, cut to the new item's level
        // before it is added. Levels 0, 1, 2, 1 leave 0, 1, 2 and 1 ancestors, so the last item
        // hangs under the first. When a level is skipped, the item goes under the deepest one
        // there is.
        parents.resize(std::min<size_t>(parents.size(), e.Level));
        if (parents.empty() || e.Level == 0) outline_->addTopLevelItem(item);
        else parents.back()->addChild(item);
        parents.push_back(item);
    }
    outline_->expandAll();
}

void PreviewWindow::UpdateNavigator() {
    // Changing the limit or the value would emit valueChanged and lead back into ShowPage. The
    // maximum is set first because setValue cuts the value to the range in force.
    QSignalBlocker block(pageSpin_);
    pageSpin_->setMaximum(std::max(1, PageCount()));
    pageSpin_->setValue(current_ + 1);
    pageCountLabel_->setText(QString(" de %1 ").arg(PageCount()));
}

void PreviewWindow::ShowPage(int index) {
    if (PageCount() == 0) return;
    // Out-of-range requests end at the first or last page, so callers need not check theirs.
    index = std::clamp(index, 0, PageCount() - 1);
    if (index != current_) {
        highlight_.clear();
        // While a search stands on a hit, the hits of the newly shown page are marked as well.
        // Before the first hit, or after the search has run past the last, nothing is marked.
        if (hitIndex_ >= 0 && hitIndex_ < static_cast<int>(hits_.size()))
            for (const auto& h : hits_)
                if (h.Page == index) highlight_.push_back(h.Command);
    }
    current_ = index;
    UpdateNavigator();
    view_->UpdateSize();
    scroll_->verticalScrollBar()->setValue(0);
}

void PreviewWindow::SetZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    // The zoom box names the scale when it is one of its own, else nothing.
    static const double presets[] = {0.5, 0.75, 1.0, 1.5, 2.0};
    int shown = -1;
    for (int i = 0; i < 5; ++i)
        if (std::abs(presets[i] - zoom_) < 1e-6) shown = i;
    // Index -1 leaves the box blank. When one of the two fit entries is selected and the computed
    // scale is no preset, the box is left alone and goes on naming the fit.
    if (zoomBox_->currentIndex() < 5 || shown >= 0) zoomBox_->setCurrentIndex(shown);
    view_->UpdateSize();
}

void PreviewWindow::ZoomPageWidth() {
    if (PageCount() == 0) return;
    const auto& p = Pages().Pages[current_];
    double avail = scroll_->viewport()->width() - 2 * PageView::kMargin;
    // The free width divided by the page's width at zoom 1. With a viewport of 1000 pixels, 976
    // remain; a page of 21000 at 96 dpi takes 793.7, which gives about 1.23. SetZoom limits the
    // result, also when a tiny window makes it negative.
    SetZoom(avail / (p.Width * view_->logicalDpiX() / 2540.0));
}

void PreviewWindow::ZoomWholePage() {
    if (PageCount() == 0) return;
    const auto& p = Pages().Pages[current_];
    double k = view_->logicalDpiX() / 2540.0;
    double zw = (scroll_->viewport()->width() - 2 * PageView::kMargin) / (p.Width * k);
    double zh = (scroll_->viewport()->height() - 2 * PageView::kMargin) / (p.Height * k);
    // The smaller ratio lets both sides fit: with 1.23 for the width and 0.60 for the height, the
    // page is shown at 0.60.
    SetZoom(std::min(zw, zh));
}

bool PreviewWindow::Find(const QString& text) {
    findText_ = text;
    findEdit_->setText(text);
    hits_ = Pages().Find(text.toStdString());
    // One before the first hit, since FindNext advances before it reads.
    hitIndex_ = -1;
    return FindNext();
}

bool PreviewWindow::FindNext() {
    highlight_.clear();
    if (hits_.empty() || hitIndex_ + 1 >= static_cast<int>(hits_.size())) {
        SetStatus(hits_.empty() ? "No se encontró " + Quoted(findText_) + " en el informe."
                                : "No hay más apariciones de " + Quoted(findText_) + ".");
        // Parked past the end, so a further call gives the same answer instead of starting over;
        // only a new Find returns to the first hit. ShowPage takes this position to mean that
        // nothing is to be marked.
        hitIndex_ = static_cast<int>(hits_.size());
        view_->update();
        return false;
    }
    ++hitIndex_;
    SetStatus(QString("%1 de %2: %3, página %4")
                  .arg(hitIndex_ + 1)
                  .arg(hits_.size())
                  .arg(Quoted(findText_))
                  .arg(hits_[hitIndex_].Page + 1));
    const auto& h = hits_[hitIndex_];
    // Set directly and not through ShowPage, which would scroll to the top and leave the marks
    // alone when the page stays the same.
    current_ = h.Page;
    // Every occurrence on the page is marked; the current one decides the page.
    for (const auto& other : hits_)
        if (other.Page == h.Page) highlight_.push_back(other.Command);
    UpdateNavigator();
    view_->UpdateSize();
    const auto& cmd = Pages().Pages[h.Page].Commands[h.Command];
    double k = view_->logicalDpiX() / 2540.0 * zoom_;
    // The view must already have its new size, or the scroll range would be that of the previous
    // page. At 96 dpi and zoom 1, an X of 5000 is 188 pixels, plus the margin 200.
    scroll_->ensureVisible(static_cast<int>(cmd.X * k) + PageView::kMargin, static_cast<int>(cmd.Y * k) + PageView::kMargin);
    return true;
}

// Prints a range counted from 1, both ends included; a ToPage of 0 or less means the last page. An
// empty report gives 1 to 0 and raises before the printer is opened.
void PreviewWindow::PrintTo(QPrinter& printer, const PrintRequest& request) {
    const int count = PageCount();
    const int from = std::max(1, request.FromPage);
    const int to = request.ToPage <= 0 ? count : std::min(count, request.ToPage);
    if (from > to) throw EReportError("No pages to print");
    // The origin becomes the corner of the paper and not that of the printable area.
    printer.setFullPage(true);
    auto pageSize = [&](int i) {
        const PreparedPage& p = Pages().Pages[i];
        return QPageSize(QSizeF(p.Width / 100.0, p.Height / 100.0), QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyMatch);
    };
    printer.setPageSize(pageSize(from - 1));
    printer.setPageOrientation(QPageLayout::Portrait);  // the sizes are already turned
    QPainter painter;
    if (!painter.begin(&printer)) throw EReportError("The printer cannot be opened");
    PageRenderer renderer(Pages());
    bool first = true;
    for (int copy = 0; copy < std::max(1, request.Copies); ++copy) {
        for (int i = from - 1; i < to; ++i) {
            // Opening the painter has already begun the first sheet, so a new page is asked for
            // only from the second on. Two copies of pages 1 to 3 come out as 1, 2, 3, 1, 2, 3,
            // with five calls to newPage.
            if (!first) {
                printer.setPageSize(pageSize(i));
                printer.newPage();
            }
            first = false;
            renderer.Render(painter, i, printer.resolution());
        }
    }
    painter.end();
}

void PreviewWindow::Print() {
    if (PageCount() == 0) return;
    QPrinter printer(QPrinter::HighResolution);
    PrintRequest req;
    req.ToPage = PageCount();
    if (!AskPrint(printer, req)) return;
    PrintTo(printer, req);
}

void PreviewWindow::SavePrepared(const QString& path) { Pages().SaveToFile(path.toStdString()); }

void PreviewWindow::LoadPrepared(const QString& path) {
    // If reading raises, the assignment does not happen and the window goes on showing what it
    // had. Editing and page setup are switched off below because they act on the report, not on
    // the loaded pages.
    own_ = PreparedReport::LoadFromFile(path.toStdString());
    ownPages_ = true;
    current_ = 0;
    actions_[pbEdit]->setEnabled(false);
    actions_[pbPageSetup]->setEnabled(false);
    Refresh();
}

void PreviewWindow::ExportPdfTo(const QString& path) {
    PdfOptions o;
    ExportPdf(Pages(), path.toStdString(), o);
}

void PreviewWindow::ExportXlsxTo(const QString& path) {
    XlsxOptions o;
    // The report's export settings apply only to its own pages; pages from a file are exported
    // with the defaults.
    if (report_ && !ownPages_) {
        o.Pictures = report_->Design().Export.XlsxPictures;
        o.PageBreaks = report_->Design().Export.XlsxPageBreaks;
        o.Values = report_->Design().Export.XlsxValues;
    }
    ExportXlsx(Pages(), path.toStdString(), o);
}

void PreviewWindow::SavePreparedDialog() {
    QString path = AskFileName("Guardar el informe preparado", "Informe preparado (*.zrp)", true,
                               SuggestedFileName("zrp"));
    if (path.isEmpty()) return;
    // Only a name without any extension gets one: \"enero\" becomes \"enero.zrp\", while
    // \"enero.txt\" stays.
    if (QFileInfo(path).suffix().isEmpty()) path += ".zrp";
    WriteFile(path, "Informe guardado en", [&] { SavePrepared(path); });
}

void PreviewWindow::LoadPreparedDialog() {
    QString path = AskFileName("Abrir un informe preparado", "Informe preparado (*.zrp)", false, QString());
    if (path.isEmpty()) return;
    const QString cannot = "No se pudo abrir " + Quoted(path) + ": ";
    // Tested beforehand so that a missing file, or a folder, is answered in the user's words and
    // not with the reader's own message.
    if (!QFileInfo(path).isFile()) throw EReportError((cannot + "el archivo no existe.").toStdString());
    try {
        LoadPrepared(path);
    } catch (const std::exception& e) {
        throw EReportError((cannot + QString::fromUtf8(e.what())).toStdString());
    }
    SetStatus("Informe abierto de " + Quoted(path));
}

void PreviewWindow::ExportDialog() {
    QString path = AskFileName("Exportar", "Documento PDF (*.pdf);;Hoja de cálculo (*.xlsx)", true,
                               SuggestedFileName("pdf"));
    if (path.isEmpty()) return;
    // The extension of the name decides the format, not the filter chosen in the dialog. Other
    // extensions are kept and extended: \"ventas.v2\" becomes \"ventas.v2.pdf\". QuickExport does
    // the same with xlsx as its default.
    QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "xlsx") {
        WriteFile(path, "Exportado a", [&] { ExportXlsxTo(path); });
    } else {
        if (ext != "pdf") path += ".pdf";
        WriteFile(path, "Exportado a", [&] { ExportPdfTo(path); });
    }
}

void PreviewWindow::QuickExport() {
    // Straight to the file, with the report's own export settings and no further questions.
    QString path = AskFileName("Exportación rápida", "Hoja de cálculo (*.xlsx);;Documento PDF (*.pdf)", true,
                               SuggestedFileName("xlsx"));
    if (path.isEmpty()) return;
    QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "pdf") {
        WriteFile(path, "Exportado a", [&] { ExportPdfTo(path); });
    } else {
        if (ext != "xlsx") path += ".xlsx";
        WriteFile(path, "Exportado a", [&] { ExportXlsxTo(path); });
    }
}

void PreviewWindow::PrepareAgain() {
    // Pages loaded from a file have no template behind them here, so they are left as they are.
    if (!report_ || ownPages_) return;
    report_->PrepareReport();
    Refresh();
}

// Gives each template page the same paper, then prepares again, because the page breaks depend on
// it. Clearing ownPages_ first makes Refresh read the new result.
void PreviewWindow::ApplyPageSetup(const PageSpec& paper) {
    if (!report_) return;
    for (auto& p : report_->Design().Pages) p.Paper = paper;
    ownPages_ = false;
    report_->PrepareReport();
    Refresh();
}

void PreviewWindow::PageSetup() {
    if (!report_ || report_->Design().Pages.empty()) return;
    // Works on a copy of the first page's paper, so a cancelled dialog leaves the design
    // untouched.
    PageSpec paper = report_->Design().Pages.front().Paper;
    if (!AskPageSetup(paper)) return;
    ApplyPageSetup(paper);
}

void PreviewWindow::showEvent(QShowEvent* event) {
    // An owner may give or take the editor between creation and showing.
    UpdateEditButton();
    QDialog::showEvent(event);
}

void PreviewWindow::UpdateEditButton() { actions_[pbEdit]->setVisible(editButton_ && OpenDesigner); }

void PreviewWindow::Edit() {
    if (!report_ || !OpenDesigner) return;
    // Names the template page behind the page on view, so that the designer can open there; the
    // name is empty when there are no pages. Only a true answer from the designer leads to a new
    // preparation.
    std::string page = PageCount() ? Pages().Pages[current_].TemplatePage : std::string();
    if (OpenDesigner(*report_, page)) {
        ownPages_ = false;
        report_->PrepareReport();
        Refresh();
    }
}

// The report is prepared first because the window's constructor already reads the result, and the
// form is registered before OnPreview so that the handler can reach it. The window deletes itself
// on closing: after a modal run it no longer exists, hence the null result, and otherwise the
// returned pointer is good only until the user closes it.
PreviewWindow* ShowReport(Report& report, bool clearLastReport, bool modal, QWidget* parent) {
    report.PrepareReport(clearLastReport);
    auto* w = new PreviewWindow(&report, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    report.SetPreviewForm(w);
    if (report.OnPreview) report.OnPreview(report);
    if (modal) {
        w->exec();
        return nullptr;
    }
    w->show();
    return w;
}

}  // namespace reportengine
