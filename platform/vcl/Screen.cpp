/*
 * Translates cursor numbers into Qt cursors, shows one over the whole application and loads cursor
 * images from the resources. The single TScreen is made at the first call of Screen(). SetCursor
 * keeps at most one entry of its own on Qt's stack of override cursors, with overridden_ telling
 * whether it is there. LoadCursorResource registers nothing: its caller passes the result to
 * SetCursorShape.
 */
#include "platform/vcl/Screen.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

namespace vcl {

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

QCursor TScreen::CursorShape(TCursor number) const {
    // Cursors added by the program are looked up first, so they can also replace a built-in
    // number.
    auto it = cursors_.find(number);
    if (it != cursors_.end()) return it->second;
    switch (number) {
        case crNone: return QCursor(Qt::BlankCursor);
        case crCross: return QCursor(Qt::CrossCursor);
        case crIBeam: return QCursor(Qt::IBeamCursor);
        case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
        case crSizeNS: return QCursor(Qt::SizeVerCursor);
        case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
        case crSizeWE: return QCursor(Qt::SizeHorCursor);
        case crUpArrow: return QCursor(Qt::UpArrowCursor);
        case crHourGlass:
        case crSQLWait: return QCursor(Qt::WaitCursor);
        case crDrag:
        case crMultiDrag: return QCursor(Qt::DragMoveCursor);
        case crNoDrop:
        case crNo: return QCursor(Qt::ForbiddenCursor);
        case crHSplit: return QCursor(Qt::SplitHCursor);
        case crVSplit: return QCursor(Qt::SplitVCursor);
        case crAppStart: return QCursor(Qt::BusyCursor);
        case crHelp: return QCursor(Qt::WhatsThisCursor);
        case crHandPoint: return QCursor(Qt::PointingHandCursor);
        default: return QCursor(Qt::ArrowCursor);
    }
}

void TScreen::SetCursor(TCursor cursor) {
    // Stored before the application check, so Cursor() reports the number even when nothing can be
    // shown.
    cursor_ = cursor;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (cursor == crDefault) {
        // Restoring without an entry of our own could remove an override set elsewhere.
        if (overridden_) QGuiApplication::restoreOverrideCursor();
        overridden_ = false;
        return;
    }
    // Replaces the entry instead of stacking another: crHourGlass, then crSQLWait, then crDefault
    // needs just one restore.
    if (overridden_)
        QGuiApplication::changeOverrideCursor(CursorShape(cursor));
    else
        QGuiApplication::setOverrideCursor(CursorShape(cursor));
    overridden_ = true;
}

bool LoadCursorResource(const std::string& name, QCursor& out) {
    QDir d(QStringLiteral(":/cursors"));
    QString want = QString::fromStdString(name);
    for (const QString& entry : d.entryList(QDir::Files)) {
        // Compares the part before the first dot, so "Help.png" answers to "HELP".
        if (entry.section('.', 0, 0).compare(want, Qt::CaseInsensitive) != 0) continue;
        QImage img(d.filePath(entry));
        // The first matching name decides; if it cannot be read, the search ends and out is left
        // untouched.
        if (img.isNull()) return false;
        // The hot spot stays at the top left corner unless the text has exactly two parts; a part
        // that is not a number reads as 0.
        int hx = 0, hy = 0;
        QStringList hot = img.text(QStringLiteral("HotSpot")).split(',');
        if (hot.size() == 2) {
            hx = hot[0].toInt();
            hy = hot[1].toInt();
        }
        out = QCursor(QPixmap::fromImage(img), hx, hy);
        return true;
    }
    return false;
}

}  // namespace vcl
