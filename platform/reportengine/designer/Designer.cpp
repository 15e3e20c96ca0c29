/*
 * Edits a report's template in place through a modal window with a tree, a drawing of the current
 * page and a form for one object. The selection is held as two names, page_ and object_, and
 * looked up in the template when needed, so no pointer into it is kept between events. A click in
 * the tree or the drawing ends in SelectObject, which fills the form and refreshes the drawing;
 * the form reaches the template only through ApplyEdits. Changes to the set of pages must be
 * followed by FillTree, since the tree holds copies of the names.
 */
#include "platform/reportengine/designer/Designer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/reportengine/PreviewWindow.h"
#include "platform/reportengine/core/TextMeasure.h"

namespace reportengine {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
constexpr int kTitleH = 16;  // the caption bar drawn above each band
}  // namespace

// A page of the template to scale: each band with its caption bar, its
// objects as boxes with their text; a click selects an object.
class DesignView : public QWidget {
public:
    explicit DesignView(DesignerWindow* owner) : owner_(owner) { setAutoFillBackground(true); }

    double Scale() const { return logicalDpiX() / 2540.0; }  // pixels per hundredth of a millimetre

    // Adds up the same heights that paintEvent draws, so a change to the spacing in one must be
    // made in the other, or the last bands are cut off. At 96 dpi a band 2000 units high takes 16
    // + 75 + 4 = 95 px. Without a current page the view shrinks to a plain 200 px square.
    void UpdateSize() {
        const ReportPage* p = owner_->report_->Design().FindPage(owner_->page_);
        if (!p) {
            setFixedSize(200, 200);
            update();
            return;
        }
        int h = 20;
        for (const auto& b : p->Bands) h += kTitleH + static_cast<int>(b.Height * Scale()) + 4;
        // The 40 px are the 20 px border at the left, where paintEvent starts its bands, and the
        // same at the right.
        setFixedSize(static_cast<int>(p->Paper.Width() * Scale()) + 40, h + 20);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter g(this);
        g.fillRect(rect(), QColor(230, 230, 230));
        const ReportPage* p = owner_->report_->Design().FindPage(owner_->page_);
        if (!p) return;
        const double k = Scale();
        const int x0 = 20;
        const int width = static_cast<int>(p->Paper.Width() * k);
        const int left = x0 + static_cast<int>(p->Paper.LeftMargin * k);
        int y = 20;
        // Rebuilt on each paint in drawing order, so the click areas match what is on screen.
        boxes_.clear();
        for (const auto& b : p->Bands) {
            g.fillRect(QRect(x0, y, width, kTitleH), QColor(90, 120, 170));
            g.setPen(Qt::white);
            g.setFont(QFont("Liberation Sans", 8));
            QString title = QString("%1: %2").arg(BandKindName(b.Kind), Q(b.Name));
            if (!b.DataSet.empty()) title += QString(" (%1)").arg(Q(b.DataSet));
            g.drawText(QRect(x0 + 4, y, width - 8, kTitleH), Qt::AlignVCenter | Qt::AlignLeft, title);
            y += kTitleH;
            const int bh = static_cast<int>(b.Height * k);
            g.fillRect(QRect(x0, y, width, bh), Qt::white);
            g.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
            g.drawLine(left, y, left, y + bh);
            for (const auto& o : b.Objects) {
                // At least 2 px each way, so that an object of zero width or height can still be
                // seen and clicked.
                QRectF box(left + o.Left * k, y + o.Top * k, std::max(2.0, o.Width * k), std::max(2.0, o.Height * k));
                boxes_.push_back({box, o.Name});
                const bool selected = o.Name == owner_->object_;
                if (o.Kind == ObjectKind::Line) {
                    // Frame.Width counts hundredths of a point: 100 is 1 pt, or 35.28 units, which
                    // at 96 dpi gives a pen of 1.33 px. Thinner frames are drawn at 1 px.
                    g.setPen(QPen(Qt::black, std::max(1.0, o.Frame.Width * kUnitsPerPoint / 100.0 * k)));
                    // Ends at the object's own size, not at the corner of the padded box;
                    // otherwise a horizontal line of height 0 would slope by 2 px.
                    g.drawLine(box.topLeft(), QPointF(box.left() + o.Width * k, box.top() + o.Height * k));
                } else {
                    g.fillRect(box, o.Kind == ObjectKind::Text ? QColor(250, 250, 235) : QColor(225, 235, 250));
                    if (o.Kind == ObjectKind::Text) {
                        QFont f = MakeQFont(o.Font);
                        g.setFont(f);
                        g.setPen(Qt::black);
                        int align = o.HAlignment == HAlign::Left ? Qt::AlignLeft
                                    : o.HAlignment == HAlign::Center ? Qt::AlignHCenter
                                                                     : Qt::AlignRight;
                        align |= o.VAlignment == VAlign::Top ? Qt::AlignTop
                                 : o.VAlignment == VAlign::Center ? Qt::AlignVCenter
                                                                  : Qt::AlignBottom;
                        // Qt breaks the lines here at screen resolution, not TextMeasurer::Wrap at
                        // kLayoutDpi, so the breaks can differ from those Wrap returns.
                        g.drawText(box.adjusted(2, 0, -2, 0), align | (o.WordWrap ? Qt::TextWordWrap : 0), Q(o.Text));
                    } else {
                        g.setPen(QColor(80, 80, 120));
                        g.setFont(QFont("Liberation Sans", 7));
                        g.drawText(box, Qt::AlignCenter,
                                   o.Kind == ObjectKind::Picture ? "[imagen]" : Q("[" + o.SubPage + "]"));
                    }
                    QPen fp(Qt::black, std::max(1.0, o.Frame.Width * kUnitsPerPoint / 100.0 * k));
                    g.setPen(fp);
                    if (o.Frame.Top) g.drawLine(box.topLeft(), box.topRight());
                    if (o.Frame.Bottom) g.drawLine(box.bottomLeft(), box.bottomRight());
                    if (o.Frame.Left) g.drawLine(box.topLeft(), box.bottomLeft());
                    if (o.Frame.Right) g.drawLine(box.topRight(), box.bottomRight());
                }
                // Drawn after the object's own fill and frame, which would otherwise cover the
                // mark. Objects later in the band may still overlap it.
                if (selected) {
                    g.setPen(QPen(QColor(230, 60, 30), 2));
                    g.drawRect(box.adjusted(-1, -1, 1, 1));
                }
            }
            y += bh + 4;
        }
    }

    // Searches backwards because later boxes are painted over earlier ones: where two overlap, the
    // one on top is selected. A click outside the boxes leaves the selection as it is.
    void mousePressEvent(QMouseEvent* e) override {
        for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
            if (it->first.contains(e->position())) {
                owner_->SelectObject(it->second);
                return;
            }
    }

private:
    DesignerWindow* owner_;
    std::vector<std::pair<QRectF, std::string>> boxes_;
};

// Builds the widgets first and fills them last: FillTree and UpdateSize at the end use tree_,
// view_ and page_. The report is borrowed through a plain pointer and must outlive the window.
DesignerWindow::DesignerWindow(Report* report, QWidget* parent) : QDialog(parent), report_(report) {
    setWindowTitle("Diseñador de informes");
    resize(1200, 800);
    setSizeGripEnabled(true);
    // Held as a callable, so that another source of file names can replace the dialogs. An empty
    // result means cancelled, and both callers then do nothing.
    AskFileName = [this](const QString& caption, const QString& filter, bool save) {
        return save ? QFileDialog::getSaveFileName(this, caption, QString(), filter)
                    : QFileDialog::getOpenFileName(this, caption, QString(), filter);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(bar);
    QStyle* st = style();
    QObject::connect(bar->addAction(st->standardIcon(QStyle::SP_DialogOpenButton), "Abrir plantilla"), &QAction::triggered,
                     this, [this] {
                         Guard([this] {
                             QString path = AskFileName("Abrir plantilla", "Plantilla (*.fr3)", false);
                             if (!path.isEmpty()) LoadTemplate(path);
                         });
                     });
    QObject::connect(bar->addAction(st->standardIcon(QStyle::SP_DialogSaveButton), "Guardar plantilla"), &QAction::triggered,
                     this, [this] {
                         Guard([this] {
                             QString path = AskFileName("Guardar plantilla", "Plantilla (*.fr3)", true);
                             if (path.isEmpty()) return;
                             // A name typed without the extension gets it: "ventas" becomes
                             // "ventas.fr3", while "ventas.FR3" stays as typed.
                             if (!path.endsWith(".fr3", Qt::CaseInsensitive)) path += ".fr3";
                             SaveTemplate(path);
                         });
                     });
    QObject::connect(bar->addAction(st->standardIcon(QStyle::SP_FileDialogNewFolder), "Nueva página"), &QAction::triggered,
                     this, [this] { AddPage(); });
    QObject::connect(bar->addAction(st->standardIcon(QStyle::SP_FileDialogContentsView), "Vista previa"),
                     &QAction::triggered, this, [this] { Guard([this] { Preview(); }); });

    auto* split = new QSplitter(this);
    layout->addWidget(split, 1);
    tree_ = new QTreeWidget(split);
    tree_->setHeaderLabels({"Objeto", "Tipo"});
    auto* scroll = new QScrollArea(split);
    // The argument is the window the view reads from, not its Qt parent; the scroll area takes
    // ownership in setWidget.
    view_ = new DesignView(this);
    scroll->setWidget(view_);

    auto* editor = new QWidget(split);
    auto* form = new QFormLayout(editor);
    text_ = new QPlainTextEdit(editor);
    text_->setMaximumHeight(90);
    // Two decimals of a millimetre are exactly one Coord unit, so the field can show any position
    // within its range without rounding. Negative values are accepted here; ApplyEdits raises a
    // negative width or height to 0.
    auto mm = [&](double max) {
        auto* s = new QDoubleSpinBox(editor);
        s->setRange(-max, max);
        s->setDecimals(2);
        s->setSuffix(" mm");
        return s;
    };
    left_ = mm(1000);
    top_ = mm(1000);
    width_ = mm(1000);
    height_ = mm(1000);
    fontName_ = new QLineEdit(editor);
    fontSize_ = new QDoubleSpinBox(editor);
    fontSize_->setRange(1, 200);
    fontSize_->setDecimals(2);
    bold_ = new QCheckBox("Negrita", editor);
    italic_ = new QCheckBox("Cursiva", editor);
    hAlign_ = new QComboBox(editor);
    // The index is cast to and from HAlign in LoadFields and ApplyEdits, so the entries must stay
    // in the order of that enum. The same holds for vAlign_ and VAlign.
    hAlign_->addItems({"Izquierda", "Centro", "Derecha"});
    vAlign_ = new QComboBox(editor);
    vAlign_->addItems({"Arriba", "Centro", "Abajo"});
    // This order fixes the meaning of frame_[0] to frame_[3], which LoadFields and ApplyEdits read
    // as left, top, right and bottom.
    const char* sides[] = {"Izquierda", "Arriba", "Derecha", "Abajo"};
    auto* frameRow = new QHBoxLayout();
    for (int i = 0; i < 4; ++i) {
        frame_[i] = new QCheckBox(sides[i], editor);
        frameRow->addWidget(frame_[i]);
    }
    frameWidth_ = new QDoubleSpinBox(editor);
    frameWidth_->setRange(0.1, 20);
    frameWidth_->setDecimals(2);
    auto* apply = new QPushButton("Aplicar", editor);
    form->addRow("Texto", text_);
    form->addRow("Izquierda", left_);
    form->addRow("Arriba", top_);
    form->addRow("Ancho", width_);
    form->addRow("Alto", height_);
    form->addRow("Fuente", fontName_);
    form->addRow("Tamaño", fontSize_);
    form->addRow(bold_);
    form->addRow(italic_);
    form->addRow("Alineación horizontal", hAlign_);
    form->addRow("Alineación vertical", vAlign_);
    form->addRow("Marco", frameRow);
    form->addRow("Grosor del marco", frameWidth_);
    form->addRow(apply);
    // Stays disabled until LoadFields finds a selected object.
    editor->setEnabled(false);
    // Gives the drawing, the middle pane, the extra width when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({260, 640, 300});

    QObject::connect(apply, &QPushButton::clicked, this, [this] { ApplyEdits(); });
    // Acts on what FillTree stored in the item: its kind under UserRole + 1 and its name under
    // UserRole. Band items are marked "band" and match neither case, so clicking one changes
    // nothing.
    QObject::connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        std::string kind = item->data(0, Qt::UserRole + 1).toString().toStdString();
        std::string name = item->data(0, Qt::UserRole).toString().toStdString();
        if (kind == "page") SelectPage(name);
        else if (kind == "object") SelectObject(name);
    });
    editor_ = editor;
    // Set before UpdateSize, which needs a page to size the view. A template without pages leaves
    // the name as it was.
    if (!report_->Design().Pages.empty()) page_ = report_->Design().Pages.front().Name;
    FillTree();
    view_->UpdateSize();
}

// Runs an action from the tool bar and shows the message of any std::exception it throws, so that
// none escapes into Qt's event loop, which is not made to carry exceptions. ShowError, when set,
// takes the message in place of the modal box. The action stops where it threw; nothing is rolled
// back.
template <class F>
void DesignerWindow::Guard(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        if (ShowError) ShowError(QString::fromUtf8(e.what()));
        else QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

// Rebuilds the tree from scratch, which also drops its highlighted item; page_ and object_ are not
// touched.
void DesignerWindow::FillTree() {
    tree_->clear();
    for (const auto& p : report_->Design().Pages) {
        auto* pi = new QTreeWidgetItem(QStringList{Q(p.Name), "Página"});
        pi->setData(0, Qt::UserRole, Q(p.Name));
        pi->setData(0, Qt::UserRole + 1, "page");
        tree_->addTopLevelItem(pi);
        for (const auto& b : p.Bands) {
            auto* bi = new QTreeWidgetItem(QStringList{Q(b.Name), BandKindName(b.Kind)});
            bi->setData(0, Qt::UserRole + 1, "band");
            pi->addChild(bi);
            for (const auto& o : b.Objects) {
                const char* kind = o.Kind == ObjectKind::Text      ? "Texto"
                                   : o.Kind == ObjectKind::Picture ? "Imagen"
                                   : o.Kind == ObjectKind::Line    ? "Línea"
                                                                   : "Subinforme";
                auto* oi = new QTreeWidgetItem(QStringList{Q(o.Name), kind});
                oi->setData(0, Qt::UserRole, Q(o.Name));
                oi->setData(0, Qt::UserRole + 1, "object");
                bi->addChild(oi);
            }
        }
    }
    tree_->expandAll();
}

// An unknown name leaves the current page in place. The selected object is kept too, so the form
// goes on showing it even when it lies on another page.
void DesignerWindow::SelectPage(const std::string& name) {
    if (!report_->Design().FindPage(name)) return;
    page_ = name;
    view_->UpdateSize();
}

// Looked up afresh on each call, because adding a page or loading a template can move or destroy
// the objects. Use the pointer at once and do not store it.
ReportObject* DesignerWindow::CurrentObject() { return object_.empty() ? nullptr : report_->Design().FindObject(object_); }

// Takes the first object of that name in page, band and object order, and returns false with
// nothing changed when there is none. The current page follows the object, so a tree click on an
// object of another page also switches the drawing.
bool DesignerWindow::SelectObject(const std::string& name) {
    Template& t = report_->Design();
    for (const auto& p : t.Pages)
        for (const auto& b : p.Bands)
            for (const auto& o : b.Objects)
                if (o.Name == name) {
                    page_ = p.Name;
                    object_ = name;
                    LoadFields();
                    view_->UpdateSize();
                    return true;
                }
    return false;
}

// Copies the selected object into the form, turning hundredths into millimetres or points: a Left
// of 1234 shows as 12.34. Without a selection the form is only disabled and keeps its old values.
void DesignerWindow::LoadFields() {
    ReportObject* o = CurrentObject();
    editor_->setEnabled(o != nullptr);
    if (!o) return;
    text_->setPlainText(Q(o->Text));
    // Matches ApplyEdits, which writes the text back for text objects only.
    text_->setEnabled(o->Kind == ObjectKind::Text);
    left_->setValue(o->Left / 100.0);
    top_->setValue(o->Top / 100.0);
    width_->setValue(o->Width / 100.0);
    height_->setValue(o->Height / 100.0);
    fontName_->setText(Q(o->Font.Name));
    fontSize_->setValue(o->Font.Size / 100.0);
    bold_->setChecked(o->Font.Bold);
    italic_->setChecked(o->Font.Italic);
    hAlign_->setCurrentIndex(static_cast<int>(o->HAlignment));
    vAlign_->setCurrentIndex(static_cast<int>(o->VAlignment));
    frame_[0]->setChecked(o->Frame.Left);
    frame_[1]->setChecked(o->Frame.Top);
    frame_[2]->setChecked(o->Frame.Right);
    frame_[3]->setChecked(o->Frame.Bottom);
    frameWidth_->setValue(o->Frame.Width / 100.0);
}

// Writes the whole form into the selected object, not just the fields that were touched. Name and
// kind are not editable here, so the tree needs no refill.
void DesignerWindow::ApplyEdits() {
    ReportObject* o = CurrentObject();
    if (!o) return;
    // A copy to compare with at the end, so that pressing the button without a change does not
    // mark the template as modified.
    ReportObject before = *o;
    if (o->Kind == ObjectKind::Text) o->Text = text_->toPlainText().toStdString();
    o->Left = Mm(left_->value());
    o->Top = Mm(top_->value());
    o->Width = std::max<Coord>(0, Mm(width_->value()));
    o->Height = std::max<Coord>(0, Mm(height_->value()));
    // A blank font name is ignored and the object keeps the one it had.
    if (!fontName_->text().trimmed().isEmpty()) o->Font.Name = fontName_->text().trimmed().toStdString();
    // Adding 0.5 before the cast rounds to the nearest hundredth, where truncation could lose one
    // when the product falls just short. 10.5 pt is stored as 1050.
    o->Font.Size = static_cast<int>(fontSize_->value() * 100 + 0.5);
    o->Font.Bold = bold_->isChecked();
    o->Font.Italic = italic_->isChecked();
    o->HAlignment = static_cast<HAlign>(hAlign_->currentIndex());
    o->VAlignment = static_cast<VAlign>(vAlign_->currentIndex());
    o->Frame.Left = frame_[0]->isChecked();
    o->Frame.Top = frame_[1]->isChecked();
    o->Frame.Right = frame_[2]->isChecked();
    o->Frame.Bottom = frame_[3]->isChecked();
    o->Frame.Width = static_cast<int>(frameWidth_->value() * 100 + 0.5);
    if (!(before == *o)) modified_ = true;
    // A repaint is enough: the size of the view depends on the paper and the band heights, which
    // the form does not change.
    view_->update();
}

std::string DesignerWindow::AddPage() {
    // New pages start as the designer's defaults: A4 portrait, margins of 10 mm.
    Template& t = report_->Design();
    // Starts from the page count and skips names in use: with Page1 and Page3 present, n starts at
    // 3, is taken, and the new page becomes Page4.
    int n = static_cast<int>(t.Pages.size()) + 1;
    while (t.FindPage("Page" + std::to_string(n))) ++n;
    ReportPage p;
    p.Name = "Page" + std::to_string(n);
    p.Paper.SetPaper(9);
    p.Paper.LeftMargin = p.Paper.TopMargin = p.Paper.RightMargin = p.Paper.BottomMargin = 1000;
    // Must come before SelectPage, which ignores names it cannot find. Growing the vector may move
    // the other pages, so no pointer to one may be held across this line.
    t.Pages.push_back(p);
    modified_ = true;
    FillTree();
    SelectPage(p.Name);
    return p.Name;
}

// When loading throws, the lines after it are skipped, so the selection and modified_ stay as they
// were.
void DesignerWindow::LoadTemplate(const QString& path) {
    report_->LoadFromFile(path.toStdString());
    // Cleared so that the old name cannot pick out an object in the new template; LoadFields then
    // disables the form.
    object_.clear();
    page_ = report_->Design().Pages.empty() ? std::string() : report_->Design().Pages.front().Name;
    modified_ = true;
    FillTree();
    LoadFields();
    view_->UpdateSize();
}

// Leaves modified_ set: the template in memory still differs from the one the window was opened
// with.
void DesignerWindow::SaveTemplate(const QString& path) { report_->SaveToFile(path.toStdString()); }

// Prepares the report before opening the window, so a failure there reaches Guard and no preview
// appears. Values typed in the form but not yet applied are not part of it.
void DesignerWindow::Preview() {
    report_->PrepareReport();
    PreviewWindow w(report_, this);
    w.OpenDesigner = nullptr;  // already in the designer
    w.exec();
}

// Blocks until the window closes, then returns what Modified reports. Edits go straight into the
// caller's report, and closing the window does not undo them. An unknown page name leaves the
// first page showing.
bool EditInDesigner(Report& report, const std::string& page, QWidget* parent) {
    DesignerWindow d(&report, parent);
    d.SelectPage(page);
    d.exec();
    return d.Modified();
}

}  // namespace reportengine
