#pragma once
// Reading a file whole, telling a file that is not there (nothing to read) from one that is
// there and cannot be read (no permission, a folder, a read error, a pipe that sends nothing, a
// file larger than any of its kind).
#include <QByteArray>
#include <QString>

namespace platform {

struct TFileContent {
  QByteArray Data;
  bool Missing = false;  // no such file: empty, and no error
  QString Error;         // there but not read whole: CannotReadFileText, else empty
  bool Read() const { return Error.isEmpty(); }
};

// The most a file of each kind may hold, far above any real one: a file that never ends (a
// device like the zero device) is refused before memory runs out.
constexpr qint64 SettingsFileBound = 16 << 20;  // velmar.cfg, .mod files
constexpr qint64 ListFileBound = 64 << 20;      // connection.cfg, sn_save.cfg, .snlst lists
constexpr qint64 MacroFileBound = 16 << 20;
constexpr qint64 TableFileBound = 64 << 20;

// Reads the file whole, at most `bound` bytes. It never waits without end: a pipe with no writer,
// or a pipe or device that sends nothing for FileReadWaitMs(), cannot be read; such a file is not
// waited for again in the run. One that is there and cannot be read is noted for the run (see
// UnreadFileError).
TFileContent ReadFileContent(const QString& fileName, qint64 bound);

// How long a read waits for the next data of a pipe or device: VELMAR_READ_WAIT_MS when set
// (tests), otherwise 5 seconds.
int FileReadWaitMs();

// The read error of a file that could not be read in this run, empty otherwise. Such a file is
// never written until the program ends, even if a later read succeeds: what it held is unknown,
// and a save would replace it.
QString UnreadFileError(const QString& fileName);

// The system's text for an errno value.
QString SystemReason(int error);

// The reasons of the reads this module refuses itself.
QString NoDataReason();
QString TooLargeReason();

}  // namespace platform
