/*
 * Holds the text rules behind the connection dialog and the serial-number search, apart from any
 * widget. The functions share no state: each works on its arguments alone, apart from those that
 * build paths in the program folder or read and write list files. Checks return a message for the
 * user, with an empty string meaning that nothing was found wrong.
 */
#include "config_core.h"

#include "environment.h"
#include "text_lines.h"

// A valid text comes back as typed, not reformatted: "007" stays "007", while "256" becomes "0".
QString ByteEditText(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  return ok && v >= 0 && v <= 255 ? text : QStringLiteral("0");
}

// A number too big for an int also gives the fallback.
int NumberOr(const QString& text, int fallback) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? v : fallback;
}

QString PadBound(const QString& text, QChar fill) { return text.leftJustified(8, fill, true); }

QString PadMask(const QString& mask) { return PadBound(mask, QLatin1Char('?')); }

// Rules run in order and the first one broken gives the message. Mask, modem and TCP/IP fields
// count only when their flag is set, so leftovers in unused fields do not block the user.
QString ConnectionFieldsError(const TConnectionFields& f) {
  if (f.Name.contains(QLatin1Char('=')))
    return QStringLiteral("Название подключения не может содержать символ \"=\"");
  // "=" would be taken for the end of a connection name on the next parse.
  if (f.BySerial && (f.Mask.contains(QLatin1Char(',')) || f.Mask.contains(QLatin1Char(']')) ||
                     f.Mask.contains(QLatin1Char('='))))
    return QStringLiteral("Маска S/N не может содержать символы \",\", \"]\" и \"=\"");
  if (f.Modem) {
    for (const QString& field : {f.Phone, f.InitString})
      if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char(')')))
        return QStringLiteral("Номер телефона и строка инициализации не могут содержать символы \",\" и \")\"");
  }
  if (f.Tcp) {
    for (const QString& field : f.TcpTexts)
      if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char(')')))
        return QStringLiteral("Параметры TCP/IP не могут содержать символы \",\" и \")\"");
  }
  // Without a name the first "=" of the string would end a name.
  if (f.Name.isEmpty() && f.Settings.contains(QLatin1Char('=')))
    return QStringLiteral("Параметры порта содержат символ \"=\": задайте название подключения");
  return QString();
}

QString SerialSaveFileName() { return platform::ProgramDir() + QStringLiteral("sn_save.cfg"); }
QString SerialListDir() { return platform::ProgramDir() + QStringLiteral("LIST_SN"); }

platform::FileDialogRequest SerialListDialog(bool save) {
  platform::FileDialogRequest r;
  r.save = save;
  r.filter = QStringLiteral("Файлы с заводскими номерами|*.snlst");
  r.defaultExt = QStringLiteral("snlst");
  r.initialDir = SerialListDir();
  return r;
}

QStringList ReadSerialList(const QString& fileName) {
  QStringList list;
  for (const QString& line : platform::ReadAnsiLines(fileName))
    if (!line.trimmed().isEmpty()) list << line.trimmed();
  return list;
}

void WriteSerialList(const QString& fileName, const QStringList& serials) {
  platform::WriteAnsiLines(fileName, serials);
}

// An empty bound passes, as there is no character to refuse.
QString SearchBoundError(const QString& text, const QString& field) {
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return QStringLiteral("Поле \"%1\" должно содержать только цифры").arg(field);
  return QString();
}

// With bounds "0" and "B" a "?" turns into "0", then runs through "9", "A" and "B", after which
// the result is false. The mask is left untouched whenever false is returned, and a position
// outside the mask or either bound is refused too.
bool NextCandidate(QString& mask, int p, const QString& lo, const QString& hi) {
  const qsizetype i = p - 1;
  if (i < 0 || i >= mask.size() || i >= lo.size() || i >= hi.size()) return false;
  const QChar c = mask[i];
  if (c == QLatin1Char('?')) {
    // A bound holding "?" would give the same mask again: the position has nothing to try.
    if (lo[i] == QLatin1Char('?')) return false;
    // The upper bound is not looked at here, so with bounds "5" and "3" the "5" is still tried
    // once before the position ends.
    mask[i] = lo[i];
    return true;
  }
  // At or past the upper bound (bounds typed the wrong way round) the position is done.
  if (c >= hi[i]) return false;
  QChar next(c.unicode() + 1);
  // Skips the punctuation that lies between "9" and "A" in the character table.
  if (next > QLatin1Char('9') && next < QLatin1Char('A')) next = QLatin1Char('A');
  mask[i] = next;
  return true;
}

int MaskProgress(const QString& mask) {
  int v = 0;
  for (const QChar c : mask) {
    const int digit = c > QLatin1Char('9') ? 9 : c < QLatin1Char('0') ? 0 : c.unicode() - u'0';
    v = v * 10 + digit;
  }
  return v;
}
