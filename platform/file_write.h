#pragma once
// The one way the program writes a file (tables, workbooks, pictures, prints, settings, lists).
// A save leaves the file the same file, with new content. The new content goes to a new file
// beside the old one (under a short name of its own), reaches the disk, gets the old file's owner,
// group and mode, and only then takes the old one's place. A symbolic link is followed (its target
// is replaced, the link stays); a file the user may not write is refused. The old file is written
// in place, its growth written first so that a full disk leaves it as it was, where it cannot be
// replaced or replacing it would lose something: in a folder the user may not write to, when the
// user may not give the new file the old one's owner and group, and when the file has more than
// one name. A pipe or a device is opened and written into, never replaced; a pipe nobody reads is
// an error at once.
// Every failure leaves the old file as it was and throws Exception naming the file and the
// system's reason.
#include <QByteArray>
#include <QString>

namespace platform {

void WriteFileWhole(const QString& fileName, QByteArrayView data);

// For writers that write to a file name of their own (the workbook library): they write to
// TempName(), then Commit() puts that file in place by the rule above. Not committed, the new
// file is removed and the old one stays.
class TFileReplacement {
 public:
  explicit TFileReplacement(const QString& fileName);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  const QString& TempName() const { return FTempName; }
  void Commit();

 private:
  QString FFileName;    // as given, for the errors
  QByteArray FTarget;   // the file that is replaced, links followed
  QString FTempName;
  unsigned FMode = 0;   // the replacing file's permissions
  int FFd = -1;
  bool FInPlace = false;  // the new file is elsewhere; its content is written where the old one is
};

// A file in memory under a name other writers can open (a PDF printer): what they write there
// cannot fail on a full disk, and goes to WriteFileWhole afterwards.
class TMemoryFile {
 public:
  TMemoryFile();
  ~TMemoryFile();
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;

  QString Path() const;
  QByteArray ReadAll() const;

 private:
  int FFd = -1;
};

}  // namespace platform
