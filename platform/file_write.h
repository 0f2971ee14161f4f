#pragma once
// The one way the program writes a file (tables, workbooks, pictures, prints, settings, lists).
// A save leaves the file the same file, with new content. The new content goes to a new file
// beside the old one (under a short name of its own), reaches the disk, gets the old file's owner,
// group and mode, and only then takes the old one's place. A symbolic link is followed (its target
// is replaced, the link stays); a file the user may not write is refused. The old file is written
// in place, its growth written first so that a full disk leaves it as it was, where it cannot be
// replaced or replacing it would lose something: in a folder the user may not write to, when the
// user may not give the new file the old one's owner and group, and when the file has more than
// one name. Until such a write is complete on the disk the old content is kept whole in a copy.
// A pipe or a device is opened and written into, never replaced; a pipe nobody reads is an error
// at once, one that stops taking data is waited for under the wait window (unattended, for a
// bounded time).
// In a folder every user may write to that has the sticky bit (as /tmp), a name (a link, a file,
// a pipe) is used only when it is the saver's or the folder owner's, and a file with more than
// one name there is replaced, never written in place.
// Names are bytes; the work is done relative to the file's folder, so a name as long as the
// system takes can be saved over.
// Every failure leaves the old file as it was and throws Exception naming the file and the
// reason.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

void WriteFileWhole(const QString& fileName, QByteArrayView data);

// While one lives, a reader that quits a pipe (SIGPIPE) and a file size limit (SIGXFSZ) make the
// write fail (EPIPE, EFBIG) on this thread instead of ending the program. They may end in any
// order: the last one on the thread gives the signals back.
class THeldWriteSignals {
 public:
  THeldWriteSignals();
  ~THeldWriteSignals();
  THeldWriteSignals(const THeldWriteSignals&) = delete;
  THeldWriteSignals& operator=(const THeldWriteSignals&) = delete;
};

struct TSaveTarget;

// For writers that write to a file name of their own (the workbook library): they write to
// TempName(), then Commit() puts that file in place by the rule above. Not committed, the new
// file is removed and the old one stays. TempName() is short whatever the file's name.
class TFileReplacement {
 public:
  explicit TFileReplacement(const QString& fileName);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  const QString& TempName() const { return FTempName; }
  void Commit();

 private:
  THeldWriteSignals FSignals;
  QString FFileName;  // as given, for the errors
  std::unique_ptr<TSaveTarget> FTarget;
  QByteArray FTemp;  // the new file's name beside the target; empty when it is in memory
  QString FTempName;
  unsigned FMode = 0;  // the replacing file's permissions
  int FFd = -1;
  bool FInPlace = false;  // the new content is in memory; it is written where the old one is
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
  // Fails (EFBIG) when the writers were stopped by a file size limit.
  QByteArray ReadAll() const;

 private:
  THeldWriteSignals FSignals;
  int FFd = -1;
};

// Test seam: the steps of an in-place write. The hook runs after each; a test stops the process
// there as a crash would, or returns an errno to fail the step (0 goes on).
enum class TInPlaceStep { Copied, Grown, HeadWritten, PutBack };
void SetInPlaceStepHook(std::function<int(TInPlaceStep)> hook);

}  // namespace platform
