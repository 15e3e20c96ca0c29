/*
 * Implements the panel, speed button, image and bitmap button as Qt widgets whose properties can
 * be set by name. Each SetPublishedProperty converts the value, applies it and returns true, or
 * returns false for a name it does not know. Click handling differs: a speed button runs its
 * OnClick handler, while a bitmap button hands its ModalResult to the form around it. Glyphs and
 * pictures given by name come from the bitmap resources, found by the helpers at the end.
 */
#include "platform/vcl/StdCtrls.h"

#include <QDir>
#include <QPainter>
#include <QStyle>

#include "platform/vcl/Form.h"

namespace vcl {

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    // A child widget does not paint its own background by default; without this the colour from
    // SetColor would not show.
    setAutoFillBackground(true);
    SetColor(clBtnFace);
}

void TPanel::SetCaption(const std::string& caption) {
    caption_ = caption;
    update();
}

void TPanel::SetColor(TColor color) {
    color_ = color;
    // Changes a copy of the current palette, so the other roles, such as the text colour, are
    // kept.
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(color));
    setPalette(p);
    update();
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
    switch (bevel) {
        case bvNone: setFrameShape(QFrame::NoFrame); break;
        case bvLowered: setFrameShape(QFrame::Panel); setFrameShadow(QFrame::Sunken); break;
        case bvRaised: setFrameShape(QFrame::Panel); setFrameShadow(QFrame::Raised); break;
    }
}

bool TPanel::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "Caption") { SetCaption(value.toString().toStdString()); return true; }
    // Text that is not a colour makes StringToColor raise rtl::EConvertError, and the panel keeps
    // its old colour.
    if (name == "Color") { SetColor(StringToColor(value.toString().toStdString())); return true; }
    if (name == "BevelOuter") {
        QString v = value.toString();
        // Any text other than "bvNone" and "bvLowered" gives the raised bevel.
        SetBevelOuter(v == "bvNone" ? bvNone : v == "bvLowered" ? bvLowered : bvRaised);
        return true;
    }
    if (name == "Alignment") {
        QString v = value.toString();
        // Any text other than the two named here centres the caption.
        CaptionAlignment = v == "taLeftJustify"    ? (Qt::AlignLeft | Qt::AlignVCenter)
                           : v == "taRightJustify" ? (Qt::AlignRight | Qt::AlignVCenter)
                                                   : Qt::Alignment(Qt::AlignCenter);
        // CaptionAlignment is a bare field with no setter, so the repaint has to be requested
        // here.
        update();
        return true;
    }
    return false;
}

void TPanel::paintEvent(QPaintEvent* event) {
    // The frame is painted first and the caption goes over it.
    QFrame::paintEvent(event);
    if (caption_.empty()) return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // contentsRect already leaves out the frame; the 4 pixels keep the text off its left and right
    // edges.
    p.drawText(contentsRect().adjusted(4, 0, -4, 0), static_cast<int>(CaptionAlignment),
               QString::fromStdString(caption_));
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);  // a speed button never takes the focus
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] { Guarded(this, [this] { Click(); }); });
}

// The strip holds numGlyphs_ images of equal width side by side. It is kept whole and cut on
// demand, so the glyph and the count may be set in either order.
void TSpeedButton::SetGlyph(const QPixmap& strip) {
    glyph_ = strip;
    UpdateIcon();
}

void TSpeedButton::SetNumGlyphs(int n) {
    // At least 1, because GlyphImage divides by this count.
    numGlyphs_ = n < 1 ? 1 : n;
    UpdateIcon();
}

void TSpeedButton::SetCaption(const std::string& caption) {
    setText(QString::fromStdString(caption));
    UpdateIcon();
}

// A strip 64 pixels wide with 4 glyphs gives w = 16, so index 1 copies the columns 16 to 31. An
// index out of range falls back to the first image, and an empty strip gives a null pixmap.
QPixmap TSpeedButton::GlyphImage(int index) const {
    if (glyph_.isNull()) return {};
    int w = glyph_.width() / numGlyphs_;
    if (index < 0 || index >= numGlyphs_) index = 0;
    return glyph_.copy(index * w, 0, w, glyph_.height());
}

// Rebuilds the icon and button style from the glyph, count and caption together, so each setter of
// one of them must call it.
void TSpeedButton::UpdateIcon() {
    if (glyph_.isNull()) {
        setIcon(QIcon());
    } else {
        QIcon icon;
        icon.addPixmap(GlyphImage(0), QIcon::Normal);
        // The second image is the disabled look; with a single image Qt derives one itself. Images
        // after the second are not used for the icon.
        if (numGlyphs_ >= 2) icon.addPixmap(GlyphImage(1), QIcon::Disabled);
        setIcon(icon);
        // The icon size follows the image; otherwise the style's default size would apply and
        // could shrink a larger glyph.
        setIconSize(GlyphImage(0).size());
    }
    bool hasText = !text().isEmpty();
    setToolButtonStyle(glyph_.isNull() ? Qt::ToolButtonTextOnly
                       : hasText       ? Qt::ToolButtonTextBesideIcon
                                       : Qt::ToolButtonIconOnly);
}

void TSpeedButton::Click() {
    if (OnClick) {
        // Calls a copy, so that a handler which replaces or clears OnClick does not destroy the
        // function while it runs.
        auto fn = OnClick;
        fn(this);
    }
}

bool TSpeedButton::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "Caption") { SetCaption(value.toString().toStdString()); return true; }
    if (name == "Hint") { setToolTip(value.toString()); return true; }
    if (name == "Flat") { SetFlat(value.toBool()); return true; }
    if (name == "NumGlyphs") { SetNumGlyphs(value.toInt()); return true; }
    if (name == "Glyph") {
        QString v = value.toString();
        // A value starting with ':' is a full Qt resource path, and a bad one gives a null pixmap
        // without an error. Anything else is a resource name, which raises EResNotFound when it is
        // missing.
        SetGlyph(v.startsWith(':') ? QPixmap(v) : LoadBitmapResource(v.toStdString()));
        return true;
    }
    return false;
}

// Hands out the address of the field itself, so an assignment through it takes effect at the next
// click. The pointer is good only while the button exists.
TNotifyEvent* TSpeedButton::NotifyEventSlot(std::string_view name) {
    return name == "OnClick" ? &OnClick : nullptr;
}

TImage::TImage(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

bool TImage::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "Stretch") { SetStretch(value.toBool()); return true; }
    if (name == "Picture") {
        QString v = value.toString();
        SetPicture(v.startsWith(':') ? QPixmap(v) : LoadBitmapResource(v.toStdString()));
        return true;
    }
    return false;
}

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {
    // ModalResult is read at the moment of the click, so later changes count. Zero, or a button
    // outside any form, does nothing.
    connect(this, &QPushButton::clicked, this, [this] {
        if (ModalResult == 0) return;
        if (TForm* f = GetParentForm(this)) f->SetModalResult(ModalResult);
    });
}

bool TBitBtn::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "ModalResult") {
        bool ok = false;
        int v = value.toInt(&ok);
        // Takes a number or a name: "2" is used as it is, while "mrOk" fails to convert and is
        // looked up, with regard to case. An unknown name leaves the 0 that the failed conversion
        // returned, so the button sets no result.
        if (!ok) {
            QString s = value.toString();
            static const std::pair<const char*, int> kNames[] = {
                {"mrNone", mrNone}, {"mrOk", mrOk},   {"mrCancel", mrCancel}, {"mrAbort", mrAbort},
                {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore}, {"mrYes", mrYes}, {"mrNo", mrNo}};
            for (auto& [n, r] : kNames)
                if (s == n) v = r;
        }
        ModalResult = v;
        return true;
    }
    // Both are set together because in a dialog a button with autoDefault on can become the
    // default just by getting the focus.
    if (name == "Default") { setDefault(value.toBool()); setAutoDefault(value.toBool()); return true; }
    if (name == "Cancel") { Cancel = value.toBool(); return true; }
    if (name == "Caption") { setText(value.toString()); return true; }
    if (name == "Hint") { setToolTip(value.toString()); return true; }
    return false;
}

namespace {

// Returns the path of the first file whose name before the first dot matches, ignoring case, or an
// empty string.
QString FindResource(const QString& dir, const std::string& name) {
    QDir d(dir);
    QString want = QString::fromStdString(name);
    for (const QString& entry : d.entryList(QDir::Files)) {
        QString base = entry.section('.', 0, 0);
        if (base.compare(want, Qt::CaseInsensitive) == 0) return d.filePath(entry);
    }
    return {};
}

}  // namespace

QPixmap LoadBitmapResource(const std::string& name) {
    QString path = FindResource(QStringLiteral(":/glyphs"), name);
    if (path.isEmpty()) throw EResNotFound("Resource " + name + " not found");
    QPixmap pm(path);
    // With this check a caller never receives a null pixmap: a file that is found but cannot be
    // decoded raises as well.
    if (pm.isNull()) throw EResNotFound("Resource " + name + " could not be read");
    return pm;
}

// Looks only for the name and does not decode the image, so LoadBitmapResource can still raise
// after a true result.
bool BitmapResourceExists(const std::string& name) {
    return !FindResource(QStringLiteral(":/glyphs"), name).isEmpty();
}

}  // namespace vcl
