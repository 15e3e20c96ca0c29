#pragma once
// The designer: a template's pages and bands to scale, the list of objects,
// and an editor for an object's text, position, size, font, alignment and
// frame; loads and saves templates and previews the report. It builds on the
// preview; the preview reaches it only as the editor an owner gives it.
#include <QDialog>
#include <functional>
#include <string>

#include "platform/reportengine/core/Report.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace reportengine {

class DesignView;

class DesignerWindow : public QDialog {
public:
    // Edits the report's template in place; the report must outlive the window.
    explicit DesignerWindow(Report* report, QWidget* parent = nullptr);

    std::function<QString(const QString& caption, const QString& filter, bool save)> AskFileName;
    std::function<void(const QString& message)> ShowError;

    void SelectPage(const std::string& name);
    bool SelectObject(const std::string& name);  // false when the template has none of that name
    const std::string& CurrentPage() const { return page_; }
    ReportObject* CurrentObject();
    // Writes the editor's fields into the selected object.
    void ApplyEdits();
    bool Modified() const { return modified_; }

    std::string AddPage();  // returns the new page's name
    void LoadTemplate(const QString& path);
    void SaveTemplate(const QString& path);
    void Preview();

    // The editor's fields, for owners that script the designer.
    QPlainTextEdit* TextEdit() const { return text_; }
    QDoubleSpinBox* LeftEdit() const { return left_; }
    QDoubleSpinBox* TopEdit() const { return top_; }
    QDoubleSpinBox* WidthEdit() const { return width_; }
    QDoubleSpinBox* HeightEdit() const { return height_; }
    QLineEdit* FontNameEdit() const { return fontName_; }
    QDoubleSpinBox* FontSizeEdit() const { return fontSize_; }
    QCheckBox* BoldEdit() const { return bold_; }
    QCheckBox* ItalicEdit() const { return italic_; }
    QComboBox* HAlignEdit() const { return hAlign_; }
    QComboBox* VAlignEdit() const { return vAlign_; }
    QCheckBox* FrameEdit(int side) const { return frame_[side]; }  // 0 left, 1 top, 2 right, 3 bottom
    QDoubleSpinBox* FrameWidthEdit() const { return frameWidth_; }
    QTreeWidget* ObjectTree() const { return tree_; }

private:
    void FillTree();
    void LoadFields();
    template <class F>
    void Guard(F&& f);

    Report* report_;
    std::string page_;
    std::string object_;
    bool modified_ = false;
    DesignView* view_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QDoubleSpinBox *left_ = nullptr, *top_ = nullptr, *width_ = nullptr, *height_ = nullptr;
    QLineEdit* fontName_ = nullptr;
    QDoubleSpinBox* fontSize_ = nullptr;
    QCheckBox *bold_ = nullptr, *italic_ = nullptr;
    QComboBox *hAlign_ = nullptr, *vAlign_ = nullptr;
    QCheckBox* frame_[4] = {};
    QDoubleSpinBox* frameWidth_ = nullptr;
    QWidget* editor_ = nullptr;
    friend class DesignView;
};

// The designer as the preview's template editor: edits the report's template
// modally, opened on the page; returns whether the template changed.
// PreviewWindow::SetDefaultEditor(EditInDesigner) gives it to every preview.
bool EditInDesigner(Report& report, const std::string& page, QWidget* parent);

}  // namespace reportengine
