#pragma once
// The preview window: pages to scale, with print, load and save of the
// prepared report, export and quick export, zoom, find, outline, page setup,
// tools, edit in the template editor it is given and page navigation, as the template's preview
// buttons allow. Dialogs go through replaceable functions, so that owners and
// tests can answer them.
#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "platform/reportengine/core/PreparedReport.h"
#include "platform/reportengine/core/Report.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QStatusBar;
class QToolBar;
class QTreeWidget;

namespace reportengine {

class PageView;

// An editor of a report's template, opened by the preview's edit button on
// one page of the template, in a window of its own below parent; returns
// whether the template changed. The designer offers one (designer/Designer.h);
// the preview knows no editor of its own.
using TemplateEditor = std::function<bool(Report& report, const std::string& page, QWidget* parent)>;

struct PrintRequest {
    int FromPage = 1;  // 1-based
    int ToPage = 0;    // 0: the last page
    int Copies = 1;
};

class PreviewWindow : public QDialog {
public:
    // Shows the report's prepared pages; the report stays the owner's and
    // must outlive the window. Page setup and edit prepare it again.
    explicit PreviewWindow(Report* report, QWidget* parent = nullptr);
    // Shows prepared pages without a report (a loaded prepared report).
    explicit PreviewWindow(PreparedReport pages, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // ---- dialogs (defaults: the Qt dialogs) ----
    // `suggested`: the file name offered for a save (the report's title and
    // the extension). The default dialog opens in the folder the user chose
    // last (kept in the user's settings), else the user's documents folder.
    std::function<QString(const QString& caption, const QString& filter, bool save, const QString& suggested)>
        AskFileName;
    std::function<bool(QPrinter& printer, PrintRequest& request)> AskPrint;
    std::function<bool(PageSpec& paper)> AskPageSetup;
    std::function<void(const QString& message)> ShowError;
    // Opens the editor on a template page; returns whether the template changed.
    // Starts as the default editor; while empty the edit button stays hidden.
    std::function<bool(Report& report, const std::string& page)> OpenDesigner;

    // The editor that every preview created afterwards starts with (none
    // unless an owner sets one); an empty one takes it away again.
    static void SetDefaultEditor(TemplateEditor editor);

    // ---- what the buttons do ----
    const PreparedReport& Pages() const;
    int PageCount() const;
    int CurrentPage() const { return current_; }  // 0-based
    void ShowPage(int index);
    void FirstPage() { ShowPage(0); }
    void PriorPage() { ShowPage(current_ - 1); }
    void NextPage() { ShowPage(current_ + 1); }
    void LastPage() { ShowPage(PageCount() - 1); }

    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    void ZoomPageWidth();
    void ZoomWholePage();

    // Finds the text from the start, then each next occurrence; false when
    // none is left. The status line tells which occurrence, or that none is.
    bool Find(const QString& text);
    bool FindNext();
    const std::vector<int>& Highlights() const { return highlight_; }

    void Print();
    void PrintTo(QPrinter& printer, const PrintRequest& request);
    void SavePrepared(const QString& path);
    void LoadPrepared(const QString& path);
    void ExportPdfTo(const QString& path);
    void ExportXlsxTo(const QString& path);
    void SavePreparedDialog();
    void LoadPreparedDialog();
    void ExportDialog();
    void QuickExport();  // by the file name's extension: .pdf or .xlsx
    void PageSetup();
    void ApplyPageSetup(const PageSpec& paper);  // every page of the template; prepares again
    void Edit();
    void PrepareAgain();

    // The status line: where a save or an export wrote its file, why one
    // failed, what a search found.
    QString StatusText() const;

    // The file name offered for a file of this extension ("pdf").
    QString SuggestedFileName(const QString& extension) const;

    QAction* ButtonAction(PreviewButton button) const;
    QTreeWidget* OutlineTree() const { return outline_; }
    QToolBar* Toolbar() const { return toolbar_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build(uint32_t buttons);
    void UpdateEditButton();
    void Refresh();
    void FillOutline();
    void UpdateNavigator();
    void Fail(const std::exception& e);
    void SetStatus(const QString& text);
    void ZoomStep(int direction);
    // Writes a file through `write`, first telling in Spanish why the place
    // cannot take it; the status line then says where the file went.
    template <class F>
    void WriteFile(const QString& path, const QString& done, F&& write);
    template <class F>
    void Guard(F&& f);

    Report* report_ = nullptr;
    PreparedReport own_;
    bool ownPages_ = false;
    int current_ = 0;
    double zoom_ = 1.0;
    QString findText_;
    std::vector<PreparedReport::Hit> hits_;
    int hitIndex_ = -1;
    std::vector<int> highlight_;

    QToolBar* toolbar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PageView* view_ = nullptr;
    QTreeWidget* outline_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QStatusBar* status_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    QSpinBox* pageSpin_ = nullptr;
    QLabel* pageCountLabel_ = nullptr;
    std::map<PreviewButton, QAction*> actions_;
    bool editButton_ = false;  // the template offers the edit button
};

// The report's show operation: prepares the report (clearing the last
// prepared pages unless told otherwise), opens the preview, raises the
// report's OnPreview once the window exists, and, when modal, returns after
// the window closes (nullptr then; otherwise the open window, deleted on close).
PreviewWindow* ShowReport(Report& report, bool clearLastReport = true, bool modal = true, QWidget* parent = nullptr);

}  // namespace reportengine
