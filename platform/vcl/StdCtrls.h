#pragma once
// The platform's simple controls that the toolkit has no direct match for:
// a panel with a caption and a colour, a speed button with a glyph strip,
// an image, and the bitmap button's modal result.
#include <string>

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Events.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public QFrame, public IPublished {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    void SetBevelOuter(TBevelCut bevel);
    Qt::Alignment CaptionAlignment = Qt::AlignCenter;
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string caption_;
    TColor color_ = clBtnFace;
};

// A speed button: a glyph bitmap holding NumGlyphs images side by side (the
// normal one first, then the disabled one), flat or raised, with a hint.
class TSpeedButton : public QToolButton, public IPublished {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& strip);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool flat) { setAutoRaise(flat); }
    std::string Caption() const { return text().toStdString(); }
    void SetCaption(const std::string& caption);
    std::string Hint() const { return toolTip().toStdString(); }
    void SetHint(const std::string& hint) { setToolTip(QString::fromStdString(hint)); }
    // The image of the strip shown for a state (0 normal, 1 disabled).
    QPixmap GlyphImage(int index) const;

    TNotifyEvent OnClick;
    // What a click does: the component's own work, then OnClick. Called by
    // a user's click (exceptions go to the application) or by code (they
    // propagate).
    virtual void Click();

    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;
    TNotifyEvent* NotifyEventSlot(std::string_view name) override;

private:
    void UpdateIcon();
    QPixmap glyph_;
    int numGlyphs_ = 1;
};

class TImage : public QLabel, public IPublished {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    void SetPicture(const QPixmap& pixmap) { setPixmap(pixmap); }
    void SetStretch(bool stretch) { setScaledContents(stretch); }
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;
};

// A push button that ends its form's modal run with ModalResult.
class TBitBtn : public QPushButton, public IPublished {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr);
    int ModalResult = 0;
    bool Cancel = false;  // Escape presses it
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;
};

// Glyphs and cursors are read from the Qt resources under ":/glyphs" and
// ":/cursors" by name, without regard to case ("Fecha" finds fecha.png).
// Raises EResNotFound when there is none.
class EResNotFound : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};
QPixmap LoadBitmapResource(const std::string& name);
bool BitmapResourceExists(const std::string& name);

}  // namespace vcl
