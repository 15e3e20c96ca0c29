#include "platform/vcl/FileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vcl {
namespace {

const char* const kUltimaCarpeta = "Archivos/UltimaCarpeta";

QSettings UserSettings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Zafrel", "Zafrel"); }

}  // namespace

QString FileDialogFolder() {
    const QString last = UserSettings().value(kUltimaCarpeta).toString();
    if (!last.isEmpty() && QDir(last).exists()) return last;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QDir(docs).exists()) return docs;
    return QDir::homePath();
}

void RememberFileDialogFolder(const QString& file) {
    UserSettings().setValue(kUltimaCarpeta, QFileInfo(file).absolutePath());
}

}  // namespace vcl
