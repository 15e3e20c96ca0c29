#pragma once
// What every window of the suite's programs shares, whichever of them (the
// host, the module, the error display) makes it first: Qt's own texts in
// Spanish and a Spanish locale whatever the system's language, and message
// boxes wide enough for their titles. Header-only, so that the host and the
// suite's libraries, which link no vcl, share it; the first caller in a
// process installs, later ones find it done.
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTranslator>

namespace vcl {

// Spanish as the system writes it where the system speaks Spanish (its
// country's dates and numbers), Spain's otherwise.
inline QLocale SpanishLocale() {
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::Spanish) return QLocale(QLocale::Spanish, system.territory());
    return QLocale(QLocale::Spanish, QLocale::Spain);
}

// Installs Qt's Spanish catalogue and makes the Spanish locale the default.
// Returns whether the catalogue was found (without it Qt's texts stay
// English; the locale is set all the same). Needs the application object.
inline bool UseSpanishUi() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    static const char* const kDone = "zafrelSpanishUi";
    const QVariant done = app->property(kDone);
    if (done.isValid()) return done.toBool();
    QLocale::setDefault(SpanishLocale());
    auto* catalogue = new QTranslator(app);
    const bool found = catalogue->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found)
        QCoreApplication::installTranslator(catalogue);
    else
        delete catalogue;
    app->setProperty(kDone, found);
    return found;
}

// The width a window needs for its title not to be cut: the title in the
// (bold) caption font, plus the window manager's icon and buttons.
inline int TitleWidth(const QString& title, const QFont& font) {
    QFont caption = font;
    caption.setBold(true);
    return QFontMetrics(caption).horizontalAdvance(title) * 11 / 10 + 140;
}

// A message box sizes itself to its text and buttons only; a spacer across
// its grid makes it as wide as its title needs.
inline void FitToTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(TitleWidth(box.windowTitle(), box.font()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace vcl
