#pragma once
// Reading a file whole, telling a file that is not there (nothing to read) from one that is
// there and cannot be read (no permission, a folder, a read error).
#include <QByteArray>
#include <QString>

namespace platform {

struct TFileContent {
  QByteArray Data;
  bool Missing = false;  // no such file: empty, and no error
  QString Error;         // there but not read whole: CannotReadFileText, else empty
  bool Read() const { return Error.isEmpty(); }
};

// Reads the file whole. One that is there and cannot be read is noted for the run (see
// UnreadFileError).
TFileContent ReadFileContent(const QString& fileName);

// The read error of a file that could not be read in this run, empty otherwise. Such a file is
// never written until the program ends, even if a later read succeeds: what it held is unknown,
// and a save would replace it.
QString UnreadFileError(const QString& fileName);

// The system's text for an errno value.
QString SystemReason(int error);

}  // namespace platform
