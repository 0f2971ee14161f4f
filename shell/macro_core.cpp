/*
 * Turns macro text into command names, arguments and connection strings, and keeps the loop and
 * repeat counters. LoadMacroLines splits a file and ParseMacroLine cuts one line into name and
 * argument. A ForConnection argument passes through SplitDelimited and StrToInt into a
 * TForConnectionArg; ForConnectionList expands that, while ForConnectionWalk takes the range and
 * ticks directly. Checking and formatting a template share one parser, so they agree on what a
 * conversion is. MacroNextConnection and MacroRepeat steer the run by changing CurLine in the
 * caller's context.
 */
#include "macro_core.h"

#include "codepage.h"
#include "exception.h"
#include "file_read.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>

// Everything up to U+0020 counts as blank, tabs included; a no-break space (U+00A0) stays. An
// all-blank line comes back empty.
QString MacroTrim(const QString& line) {
  qsizetype b = 0;
  qsizetype e = line.size();
  while (b < e && line[b].unicode() <= ' ') ++b;
  while (e > b && line[e - 1].unicode() <= ' ') --e;
  return line.mid(b, e - b);
}

bool ParseMacroLine(const QString& rawLine, QString& name, QString& arg) {
  const QString line = MacroTrim(rawLine);
  if (line.isEmpty() || line.startsWith(QLatin1String("//"))) return false;
  // The first '(' pairs with the last ')', so an argument may hold brackets itself: "Cmd(a(1);b)"
  // gives "Cmd" and "a(1);b".
  const qsizetype open = line.indexOf(QLatin1Char('('));
  const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
  if ((open < 0) != (close < 0)) throw Exception(QStringLiteral("Неправильная команда: ") + line);
  if (open < 0) {
    name = line;
    arg.clear();
  } else {
    name = line.left(open);
    arg = close > open ? line.mid(open + 1, close - open - 1) : QString();
  }
  return true;
}

bool LoadMacroLines(const QString& fileName, QStringList& lines, QString* error) {
  const platform::TFileContent content = platform::ReadFileContent(fileName, platform::MacroFileBound);
  if (content.Missing || !content.Read()) {
    if (error)
      *error = content.Missing ? CannotReadFileText(fileName, platform::SystemReason(ENOENT)) : content.Error;
    return false;
  }
  const QString text = platform::FromFileText(content.Data);
  // Cleared only after the read has succeeded, which is what keeps the caller's list on failure.
  lines.clear();
  // Lines end in CR LF, LF or a lone CR, as the string list's loader takes them.
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n')) continue;
    lines << text.mid(start, i - start);
    // The LF of a CR LF pair is skipped here, or "a\r\nb" would gain an empty line in the middle.
    if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  // Only an unfinished last line is added: "a\n" is one line, not two.
  if (start < text.size()) lines << text.mid(start);
  return true;
}

namespace {
// The extension from the name's last '.' is ".vlq" exactly.
bool HasMacroExtension(const QString& name) {
  // The comparison is case-sensitive: "job.VLQ" and "job.vlq.bak" both fail.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && name.mid(dot) == QLatin1String(".vlq");
}
}  // namespace

QString CommandLineMacroError(const QString& commandLine) {
  if (commandLine.isEmpty()) return QStringLiteral("Не задан файл макрокоманд (*.vlq)");
  const QString notMacro = QStringLiteral("Файл \"%1\" не является файлом макрокоманд (*.vlq)").arg(commandLine);
  if (!HasMacroExtension(commandLine)) return notMacro;
  // A missing file or a folder gets past the next check on purpose of the message: LoadMacroLines
  // then supplies the system's reason.
  const QFileInfo info(commandLine);
  // A pipe or a device is no macro file.
  if (info.exists() && !info.isFile() && !info.isDir()) return notMacro;
  // The file is read in full only to learn whether it can be; the lines are dropped.
  QStringList lines;
  QString error;
  return LoadMacroLines(commandLine, lines, &error) ? QString() : error;
}

// The file is not opened here, so one without read permission still counts, unlike in
// CommandLineMacroError.
bool IsCommandLineMacro(const QString& commandLine) {
  if (commandLine.isEmpty()) return false;
  const QFileInfo info(commandLine);
  return info.exists() && info.isFile() && HasMacroExtension(commandLine);
}

QStringList SplitDelimited(const QString& text, QChar delimiter, QChar quote) {
  QStringList out;
  const qsizetype n = text.size();
  qsizetype p = 0;
  auto blank = [&](qsizetype i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= ' '; };
  while (blank(p)) ++p;
  while (p < n) {
    QString s;
    if (text[p] == quote) {
      // Inside quotes blanks and delimiters are plain text. A quote that is never closed runs to
      // the end of the text.
      ++p;
      while (p < n) {
        if (text[p] == quote) {
          if (p + 1 < n && text[p + 1] == quote) {
            s += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += text[p++];
      }
    } else {
      // An unquoted part ends at a blank as well as at the delimiter, so "a b;c" gives three
      // parts. It may be empty: "a;;b" gives "a", "" and "b".
      const qsizetype b = p;
      while (p < n && text[p].unicode() > ' ' && text[p] != delimiter) ++p;
      s = text.mid(b, p - b);
    }
    out << s;
    while (blank(p)) ++p;
    if (p < n && text[p] == delimiter) {
      // A delimiter as the very last character leaves one more empty part, as in "a;"; the loop
      // would otherwise end without adding it.
      if (p + 1 == n) out << QString();
      do {
        ++p;
      } while (blank(p));
    }
  }
  return out;
}

int StrToInt(const QString& text) {
  // Leading blanks, a sign, decimal digits or '$'/0x hex; nothing after them.
  const QString t = text;
  qsizetype p = 0;
  while (p < t.size() && t[p] == QLatin1Char(' ')) ++p;
  bool neg = false;
  if (p < t.size() && (t[p] == QLatin1Char('-') || t[p] == QLatin1Char('+'))) neg = t[p++] == QLatin1Char('-');
  int base = 10;
  if (p < t.size() && t[p] == QLatin1Char('$')) {
    base = 16;
    ++p;
  } else if (p + 1 < t.size() && t[p] == QLatin1Char('0') && (t[p + 1] == QLatin1Char('x') || t[p + 1] == QLatin1Char('X'))) {
    base = 16;
    p += 2;
  }
  const QString digits = t.mid(p);
  bool ok = !digits.isEmpty();
  for (QChar c : digits) {
    // Checked by hand because toLongLong would also take a second sign or blanks, as in "--5". The
    // bound of 128 keeps out digits of other scripts, which isDigit accepts.
    if (!(c.isDigit() && c.unicode() < 128) && !(base == 16 && QStringLiteral("abcdefABCDEF").contains(c))) ok = false;
  }
  qlonglong v = 0;
  if (ok) v = digits.toLongLong(&ok, base);
  if (ok) {
    // Negated in 64 bits, since 2147483648 fits an int only once it is negative. "-$1F" gives -31,
    // while "$FFFFFFFF" is out of range and throws.
    if (neg) v = -v;
    ok = v >= INT32_MIN && v <= INT32_MAX;
  }
  if (!ok) throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return static_cast<int>(v);
}

int StrToIntDef(const QString& text, int def) {
  try {
    return StrToInt(text);
  } catch (const Exception&) {
    return def;
  }
}

namespace {

// One conversion of a template: its printf spec, already checked.
struct TSpec {
  qsizetype Begin, End;  // in the template, End past the conversion character
  QByteArray Format;
};

// Parses the template; false when a conversion is not an integer one or there are more than two.
bool ParseTemplate(const QString& tmpl, std::vector<TSpec>& specs) {
  specs.clear();
  const qsizetype n = tmpl.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (tmpl[i] != QLatin1Char('%')) continue;
    if (i + 1 < n && tmpl[i + 1] == QLatin1Char('%')) {
      ++i;
      continue;
    }
    // The spec is rebuilt from accepted characters only: flags, digits, a dot and one integer
    // conversion. A '*', a length modifier or "%s" is refused, so a single int argument always
    // suits the format.
    TSpec s{i, 0, "%"};
    qsizetype p = i + 1;
    while (p < n && QStringLiteral("-+ #0").contains(tmpl[p])) s.Format += char(tmpl[p++].unicode());
    int digits = 0;
    while (p < n && tmpl[p].isDigit() && tmpl[p].unicode() < 128) {
      s.Format += char(tmpl[p++].unicode());
      // Width and precision stop at three digits each, which bounds the output for the buffer in
      // FormatConnectionTemplate.
      if (++digits > 3) return false;
    }
    if (p < n && tmpl[p] == QLatin1Char('.')) {
      s.Format += '.';
      ++p;
      digits = 0;
      while (p < n && tmpl[p].isDigit() && tmpl[p].unicode() < 128) {
        s.Format += char(tmpl[p++].unicode());
        if (++digits > 3) return false;
      }
    }
    if (p >= n || !QStringLiteral("diuxXo").contains(tmpl[p])) return false;
    s.Format += char(tmpl[p].unicode());
    s.End = p + 1;
    specs.push_back(s);
    if (specs.size() > 2) return false;
    // The scan goes on after the conversion character, which the loop's own increment steps over.
    i = p;
  }
  return true;
}

}  // namespace

bool ValidConnectionTemplate(const QString& tmpl) {
  std::vector<TSpec> specs;
  return ParseTemplate(tmpl, specs);
}

// Copies the text between conversions and prints v for each one: "T%02d 5%%" with 7 gives "T07
// 5%". A template that does not parse comes back unchanged.
QString FormatConnectionTemplate(const QString& tmpl, int v) {
  std::vector<TSpec> specs;
  if (!ParseTemplate(tmpl, specs)) return tmpl;
  QString out;
  qsizetype from = 0;
  for (const TSpec& s : specs) {
    out += QString(tmpl.mid(from, s.Begin - from)).replace(QStringLiteral("%%"), QStringLiteral("%"));
    // Holds the longest result, 999 characters of width or precision plus a sign or "0x" and the
    // terminator.
    char buf[1100];
    // The u, x, X and o conversions expect an unsigned argument; -1 with "%x" prints as
    // "ffffffff".
    const char conv = s.Format.back();
    if (conv == 'd' || conv == 'i')
      std::snprintf(buf, sizeof buf, s.Format.constData(), v);
    else
      std::snprintf(buf, sizeof buf, s.Format.constData(), static_cast<unsigned>(v));
    out += QString::fromLatin1(buf);
    from = s.End;
  }
  out += QString(tmpl.mid(from)).replace(QStringLiteral("%%"), QStringLiteral("%"));
  return out;
}

QString ForConnectionArgumentError(const QString& arg) {
  return QStringLiteral("Ошибка в аргументе команды 'ForConnection': ") + arg;
}

TForConnectionArg ParseForConnectionArg(const QString& arg) {
  TForConnectionArg r;
  if (arg.isEmpty()) {
    r.Empty = true;
    return r;
  }
  const QStringList parts = SplitDelimited(arg);
  // value(0) gives an empty string when an argument of blanks alone splits into no parts; the
  // count check below then throws.
  r.Template = parts.value(0);
  if (parts.size() == 1) {
    // The template check is skipped, since a single connection is used as written and never
    // formatted.
    r.Single = true;
    return r;
  }
  if (parts.size() != 3) throw Exception(ForConnectionArgumentError(arg));
  r.From = StrToInt(parts[1]);
  r.To = StrToInt(parts[2]);
  // Subtracted in 64 bits because the distance between two ints can overflow an int. A difference
  // of 255 allows 256 connections.
  if (r.To < r.From || static_cast<qint64>(r.To) - r.From > 255) throw Exception(ForConnectionArgumentError(arg));
  if (!ValidConnectionTemplate(r.Template)) throw Exception(ForConnectionArgumentError(arg));
  return r;
}

QStringList ForConnectionList(const QString& arg, const TForConnectionArg& parsed) {
  if (parsed.Empty) return {};
  if (parsed.Single) return {parsed.Template};
  // Checked again for a struct not filled by the parser: formatting a bad template would just
  // repeat it unchanged. The raw argument serves only the message.
  if (!ValidConnectionTemplate(parsed.Template)) throw Exception(ForConnectionArgumentError(arg));
  QStringList out;
  for (int v = parsed.From; v <= parsed.To; ++v) out << FormatConnectionTemplate(parsed.Template, v);
  return out;
}

// Ticks go by position in the walk, not by value: first 5, last 3 and ticks yes, no, yes give the
// connections for 5 and 3.
QStringList ForConnectionWalk(const QString& arg, const QString& tmpl, int first, int last,
                              const std::vector<bool>& ticked) {
  if (std::abs(static_cast<qint64>(last) - first) > 255) throw Exception(ForConnectionArgumentError(arg));
  if (!ValidConnectionTemplate(tmpl)) throw Exception(ForConnectionArgumentError(arg));
  const int step = last < first ? -1 : 1;
  QStringList out;
  int k = 0;
  // The end is tested before stepping, so both ends are included and v never moves past last.
  for (int v = first;; v += step, ++k) {
    if (k >= static_cast<int>(ticked.size()))
      throw Exception(QStringLiteral("List index out of bounds (%1)").arg(k));
    if (ticked[k]) out << FormatConnectionTemplate(tmpl, v);
    if (v == last) break;
  }
  return out;
}

int MacroNextConnection(TMacroContext& macro, int connectionCount) {
  if (macro.ConnIndex == -1 || macro.LoopStart == -1)
    throw Exception(QStringLiteral("Команда: 'NextConnection' ошибка в логике макроса"));
  // With three connections and ConnIndex 0, successive calls return 1, 2 and then -1. Only the
  // first two send CurLine back to LoopStart.
  ++macro.ConnIndex;
  if (macro.ConnIndex < connectionCount) {
    macro.CurLine = macro.LoopStart;
    return macro.ConnIndex;
  }
  return -1;
}

void MacroRepeat(TMacroContext& macro) {
  int n = 0;
  if (!macro.Arg.isEmpty()) {
    try {
      n = StrToInt(macro.Arg);
    } catch (const Exception&) {
      throw Exception(QStringLiteral("Команда: 'Repeat' ошибка аргумента"));
    }
  }
  // Counts finished passes, this one included. With an argument of 3 the first two calls restart
  // and the third returns, so the macro runs three times.
  qint64 passes = macro.RepeatCount;
  if (n == 0) {
    // No argument or 0 means no limit: each call restarts, and the count is held at 1 instead of
    // growing.
    passes = 1;
  } else {
    ++passes;
    if (passes >= n) return;
  }
  macro.Reset();
  // Written back after Reset, which clears the count along with the loop state.
  macro.RepeatCount = static_cast<uint32_t>(passes);
  // One before the first line, whose index is 0.
  macro.CurLine = -1;
}

// No argument waits one second. Anything outside 1 to 20 gives 0, as does text that is no integer.
int MacroPauseSeconds(const QString& arg) {
  const int n = arg.isEmpty() ? 1 : StrToIntDef(arg, 0);
  return n >= 1 && n <= 20 ? n : 0;
}
