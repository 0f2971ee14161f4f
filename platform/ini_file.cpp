/*
 * Keeps an INI file in memory as a list of raw byte lines and answers each lookup by scanning that
 * list. The constructor fills the list; the readers find a line through FindSectionHeader and
 * FindKey, then decode and unquote it. The writers change the list and end in Save, which writes
 * the file out straight away or leaves that to UpdateFile. Lines that no write touches keep their
 * bytes, so unknown text and blank lines survive a save, though line ends become CR LF. A write
 * first calls RefuseUnread, since after a failed read the list is empty and saving it would wipe
 * the file.
 */
#include "ini_file.h"

#include "codepage.h"
#include "exception.h"
#include "file_read.h"
#include "file_write.h"

namespace {

QByteArray Trimmed(const QByteArray& s) { return s.trimmed(); }

// Text after the closing bracket is ignored: "[ Main ] x" gives the name "Main". A line with no
// "]" is not a header, so it stays part of the section above it.
bool IsHeader(const QByteArray& line, QByteArray* name) {
  const QByteArray t = line.trimmed();
  if (!t.startsWith('[')) return false;
  const int close = t.indexOf(']');
  if (close < 0) return false;
  if (name) *name = t.mid(1, close - 1).trimmed();
  return true;
}

// Splits at the first "=", so a value may hold more of them: "a = b=c" gives the key "a" and the
// value " b=c". The value is left untrimmed for Unquote.
bool SplitKey(const QByteArray& line, QByteArray* key, QByteArray* value) {
  const int eq = line.indexOf('=');
  if (eq < 0) return false;
  if (key) *key = line.left(eq).trimmed();
  if (value) *value = line.mid(eq + 1);
  return true;
}

// The profile functions strip one pair of matching quotes around a value.
QByteArray Unquote(QByteArray v) {
  v = v.trimmed();
  // The size test keeps a lone quote character from counting as both ends of a pair. Spaces inside
  // the quotes survive, because trimming came before.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.mid(1, v.size() - 2);
  return v;
}

// Leaves out untouched on failure, which ReadInteger relies on to keep its default.
bool ParseInt(const QString& text, int* out) {
  const QString t = text.trimmed();
  bool ok = false;
  qlonglong v = 0;
  if (t.startsWith('$'))
    v = t.mid(1).toLongLong(&ok, 16);
  else if (t.startsWith("0x", Qt::CaseInsensitive) || t.startsWith("-0x", Qt::CaseInsensitive))
    v = t.toLongLong(&ok, 16);
  else
    v = t.toLongLong(&ok, 10);
  // Unsigned 32-bit values are let through and wrap to negative: "$FFFFFFFF" parses as 4294967295
  // and comes out as -1.
  if (!ok || v < INT_MIN || v > 0xFFFFFFFFLL) return false;
  *out = static_cast<int>(v);
  return true;
}


}  // namespace

TIniFile::TIniFile(const QString& fileName, TWriteMode mode) : FFileName(fileName), FMode(mode) {
  const platform::TFileContent content = platform::ReadFileContent(fileName, platform::SettingsFileBound);
  if (!content.Read()) {
    FReadError = content.Error;
    return;
  }
  const QByteArray& data = content.Data;
  // A file from an editor that marks UTF-8 is UTF-8 throughout and keeps its mark.
  FUtf8 = data.startsWith(platform::Utf8Bom);
  qsizetype start = FUtf8 ? platform::Utf8Bom.size() : 0;
  // A line break at the very end of the file adds no empty line, so repeated loading and saving
  // does not make the file grow.
  while (start < data.size()) {
    qsizetype end = data.indexOf('\n', start);
    if (end < 0) end = data.size();
    QByteArray line = data.mid(start, end - start);
    if (line.endsWith('\r')) line.chop(1);
    FLines.push_back(line);
    start = end + 1;
  }
}

int TIniFile::FindSectionHeader(const QByteArray& section) const {
  QByteArray name;
  for (size_t i = 0; i < FLines.size(); ++i)
    if (IsHeader(FLines[i], &name) && SameName(name, section)) return static_cast<int>(i);
  return -1;
}

// The search stops at the next header, so the same key in a later section is not found. Of
// duplicate keys the first one counts.
int TIniFile::FindKey(const QByteArray& section, const QByteArray& key) const {
  const int h = FindSectionHeader(section);
  if (h < 0) return -1;
  QByteArray k;
  for (size_t i = h + 1; i < FLines.size(); ++i) {
    if (IsHeader(FLines[i], nullptr)) break;
    if (SplitKey(FLines[i], &k, nullptr) && SameName(k, key)) return static_cast<int>(i);
  }
  return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const int i = FindKey(Encode(section), Encode(key));
  if (i < 0) return def;
  QByteArray v;
  SplitKey(FLines[i], nullptr, &v);
  return Decode(Unquote(v));
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  int v = def;
  return ParseInt(ReadString(section, key, QString()), &v) ? v : def;
}

// A nonzero number is true; text that is not a number, such as "yes", gives the default.
bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const {
  QString s = ReadString(section, key, QString()).trimmed();
  // Accepts a decimal comma: "1,5" reads as 1.5.
  s.replace(',', '.');
  bool ok = false;
  const double v = s.toDouble(&ok);
  return ok ? v : def;
}

// Called before the line list is touched, so a refused write leaves memory unchanged too. When
// this object met no read error itself, the file is asked about by name.
void TIniFile::RefuseUnread() const {
  const QString error = FReadError.isEmpty() ? platform::UnreadFileError(FFileName) : FReadError;
  if (!error.isEmpty()) throw Exception(error);
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  RefuseUnread();
  const QByteArray sec = Encode(section), k = Encode(key), v = Encode(value);
  const QByteArray line = k + '=' + v;
  const int i = FindKey(sec, k);
  if (i >= 0) {
    FLines[i] = line;
  } else {
    int h = FindSectionHeader(sec);
    if (h < 0) {
      // A new section is set off by one blank line, unless the list is empty or already ends with
      // a blank.
      if (!FLines.empty() && !Trimmed(FLines.back()).isEmpty()) FLines.push_back(QByteArray());
      FLines.push_back('[' + sec + ']');
      FLines.push_back(line);
    } else {
      // After the section's last non-blank line, so blank separators stay before the next header.
      size_t last = h;
      // With the lines "[A]", "x=1", "" and "[B]", last stops at 1 and the new key goes in at
      // index 2, before the blank.
      for (size_t j = h + 1; j < FLines.size() && !IsHeader(FLines[j], nullptr); ++j)
        if (!Trimmed(FLines[j]).isEmpty()) last = j;
      FLines.insert(FLines.begin() + last + 1, line);
    }
  }
  Save();
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value) {
  // Fifteen significant digits keep 0.1 as "0.1"; seventeen would show the binary rounding.
  WriteString(section, key, QString::number(value, 'g', 15));
}

bool TIniFile::SectionExists(const QString& section) const {
  return FindSectionHeader(Encode(section)) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return FindKey(Encode(section), Encode(key)) >= 0;
}

void TIniFile::ReadSection(const QString& section, QStringList& keys) const {
  keys.clear();
  const int h = FindSectionHeader(Encode(section));
  if (h < 0) return;
  QByteArray k;
  for (size_t i = h + 1; i < FLines.size() && !IsHeader(FLines[i], nullptr); ++i)
    if (SplitKey(FLines[i], &k, nullptr) && !k.isEmpty()) keys << Decode(k);
}

void TIniFile::ReadSections(QStringList& sections) const {
  sections.clear();
  QByteArray name;
  for (const auto& l : FLines)
    if (IsHeader(l, &name)) sections << Decode(name);
}

void TIniFile::ReadSectionValues(const QString& section, QStringList& lines) const {
  lines.clear();
  const int h = FindSectionHeader(Encode(section));
  if (h < 0) return;
  QByteArray k, v;
  for (size_t i = h + 1; i < FLines.size() && !IsHeader(FLines[i], nullptr); ++i)
    if (SplitKey(FLines[i], &k, &v)) lines << Decode(k) + '=' + Decode(Unquote(v));
}

void TIniFile::EraseSection(const QString& section) {
  RefuseUnread();
  const int h = FindSectionHeader(Encode(section));
  if (h < 0) return;
  size_t end = h + 1;
  while (end < FLines.size() && !IsHeader(FLines[end], nullptr)) ++end;
  // Removes the header and everything up to the next header, blank lines included.
  FLines.erase(FLines.begin() + h, FLines.begin() + end);
  Save();
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
  RefuseUnread();
  const int i = FindKey(Encode(section), Encode(key));
  if (i < 0) return;
  FLines.erase(FLines.begin() + i);
  Save();
}

void TIniFile::UpdateFile() {
  if (!FChanged) return;
  RefuseUnread();
  QByteArray data = FUtf8 ? platform::Utf8Bom.toByteArray() : QByteArray();
  for (const auto& l : FLines) data += l + "\r\n";
  platform::WriteFileWhole(FFileName, data);
  // Cleared only after the write succeeded; if it throws, the change stays pending and a later
  // call tries again.
  FChanged = false;
}

void TIniFile::Save() {
  FChanged = true;
  if (FMode == WriteAtOnce) UpdateFile();
}

QString TIniFile::Decode(const QByteArray& bytes) const {
  return FUtf8 ? QString::fromUtf8(bytes) : platform::FromAnsi(bytes);
}

QByteArray TIniFile::Encode(const QString& text) const { return FUtf8 ? text.toUtf8() : platform::ToAnsi(text); }

// Compares decoded text, so that case is also ignored for letters outside ASCII.
bool TIniFile::SameName(const QByteArray& a, const QByteArray& b) const {
  return Decode(a).compare(Decode(b), Qt::CaseInsensitive) == 0;
}
