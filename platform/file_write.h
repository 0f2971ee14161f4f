#pragma once
// The one way the program writes a file (tables, workbooks, pictures, prints, settings, lists).
// The new content goes to a new file beside the old one, reaches the disk, and only then takes
// the old one's place. A symbolic link is followed (its target is replaced, the link stays); a
// file the user may not write is refused. In a folder the user may not write to, a file they may
// write is rewritten in place, its growth written first, so a full disk leaves it as it was.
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
  int FFd = -1;
  bool FInPlace = false;  // the new file is elsewhere; its content is copied in place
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
