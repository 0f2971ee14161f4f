#pragma once
// Windows INI files, byte-compatible with what the Windows profile functions read and write:
// Windows-1251, CR LF, case-insensitive sections and keys, values trimmed and unquoted on read.
// A file that begins with a UTF-8 byte-order mark is read past it as UTF-8 and stays so.
// Every write reaches the disk at once, by platform::WriteFileWhole; opened WriteOnUpdate, the
// writes are kept until UpdateFile, which writes the file once, whole.
// A file that is there but cannot be read whole reads as empty and is never written in this run:
// every write throws its read error instead, so a save cannot replace what nobody could read.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class TIniFile {
 public:
  enum TWriteMode { WriteAtOnce, WriteOnUpdate };
  explicit TIniFile(const QString& fileName, TWriteMode mode = WriteAtOnce);
  virtual ~TIniFile() = default;

  const QString& FileName() const { return FFileName; }
  // Why the file could not be read whole (CannotReadFileText); empty when it was read or is
  // not there.
  const QString& ReadError() const { return FReadError; }

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  int ReadInteger(const QString& section, const QString& key, int def) const;
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  double ReadFloat(const QString& section, const QString& key, double def) const;

  // Throws Exception with the system's text when the file cannot be written, and with the read
  // error when the file could not be read in this run.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);
  void WriteFloat(const QString& section, const QString& key, double value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  void ReadSection(const QString& section, QStringList& keys) const;
  void ReadSections(QStringList& sections) const;
  void ReadSectionValues(const QString& section, QStringList& lines) const;
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);
  // Writes what WriteOnUpdate kept back, if anything; throws as the writes do.
  void UpdateFile();

 private:
  int FindSectionHeader(const QByteArray& section) const;
  int FindKey(const QByteArray& section, const QByteArray& key) const;
  void RefuseUnread() const;
  void Save();
  QString Decode(const QByteArray& bytes) const;
  QByteArray Encode(const QString& text) const;
  bool SameName(const QByteArray& a, const QByteArray& b) const;

  QString FFileName;
  std::vector<QByteArray> FLines;  // as stored, without line breaks
  bool FUtf8 = false;              // began with a UTF-8 byte-order mark
  QString FReadError;
  TWriteMode FMode;
  bool FChanged = false;
};
