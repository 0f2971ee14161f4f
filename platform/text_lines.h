#pragma once
// Line files of the program (connection lists, serial-number lists): Windows-1251, CR LF; a
// file from a Linux editor that is valid UTF-8 is read as UTF-8 and stays UTF-8.
#include <QString>
#include <QStringList>

namespace platform {

// The lines of a file (CR LF, LF or CR), without a last empty line; a missing file: none. A file
// that is there and cannot be read throws Exception with CannotReadFileText.
QStringList ReadAnsiLines(const QString& fileName);
// Writes each line and CR LF by WriteFileWhole, in the encoding the file has (a new file:
// Windows-1251). A file that could not be read in this run is refused with its read error: the
// lines written would replace what nobody saw.
void WriteAnsiLines(const QString& fileName, const QStringList& lines);

}  // namespace platform
