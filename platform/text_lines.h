#pragma once
// Line files of the program (connection lists, serial-number lists): Windows-1251, CR LF; a
// file from a Linux editor that is valid UTF-8 is read as UTF-8.
#include <QString>
#include <QStringList>

namespace platform {

// The lines of a file (CR LF, LF or CR), without a last empty line; a missing file: none.
QStringList ReadAnsiLines(const QString& fileName);
// Writes each line and CR LF through a new file that then replaces the old one (in place when
// the folder is not writable); raises CannotWriteFileText when it cannot be written.
void WriteAnsiLines(const QString& fileName, const QStringList& lines);

}  // namespace platform
