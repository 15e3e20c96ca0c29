#pragma once

#include <QString>

namespace vcl {

// Where a file dialog opens when its caller names no folder: the folder the
// user chose last (kept in the user's settings, shared by every dialog of
// the module), else the documents folder, else home; never the folder the
// program happens to run in.
QString FileDialogFolder();

// Keeps the folder of a file the user just chose for the next dialog.
void RememberFileDialogFolder(const QString& file);

}  // namespace vcl
