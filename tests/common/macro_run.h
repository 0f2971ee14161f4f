#pragma once
// Runs velmar as users run it unattended: `velmar job.vlq` in a program folder of its own,
// with every box written to standard error. Shared by the command-line macro tests.
#include "codepage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace macro_run {

struct Result {
  int exitCode = -1;
  QString boxes;  // standard error: one "caption: text" line per box
};

inline QString ReadUtf8(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return QString::fromUtf8(f.readAll());
}

inline void WriteAnsi(const QString& path, const QString& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(platform::ToAnsi(text));
}

// Writes connection.cfg with one TCP connection to the test meter on loopback.
inline void WriteTcpConnection(const QString& dir, uint16_t port, int address = 1,
                               const QString& name = QStringLiteral("Тест")) {
  WriteAnsi(QDir(dir).filePath("connection.cfg"),
            QStringLiteral("%1=XPort[%2](127.0.0.1,%3,400,0,2000)\r\n").arg(name).arg(address).arg(port));
}

// Runs velmar with the arguments `args` in `dir` as users run it unattended. `env` adds
// NAME=VALUE pairs, e.g. VELMAR_PRINT_PDF=<file> for PrintTable. `ordinaryUser` runs it as
// "nobody" when the tests run as root (root reads and writes even protected files); `dir` then
// becomes everyone's.
inline Result RunVelmar(const QString& exe, const QString& dir, const QStringList& args,
                        const QStringList& env = {}, int timeoutMs = 120000, bool ordinaryUser = false) {
  QProcess velmar;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("VELMAR_PROGRAM_DIR", dir);
  e.insert("VELMAR_NONINTERACTIVE", "1");
  e.insert("QT_QPA_PLATFORM", "offscreen");
  e.insert("XDG_RUNTIME_DIR", dir);  // else Qt warns on standard error, where the boxes go
  if (ordinaryUser && ::geteuid() == 0) {
    const QString runtime = QDir(dir).filePath("runtime");
    QDir().mkpath(runtime);
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(runtime, all);
    EXPECT_EQ(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
    QFile::setPermissions(dir, all | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    e.insert("XDG_RUNTIME_DIR", runtime);
    e.insert("HOME", runtime);
    velmar.setChildProcessModifier([] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    });
  }
  for (const QString& kv : env) e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
  velmar.setProcessEnvironment(e);
  velmar.setWorkingDirectory(dir);
  velmar.start(exe, args);
  Result r;
  if (!velmar.waitForFinished(timeoutMs)) {
    velmar.kill();
    velmar.waitForFinished();
    ADD_FAILURE() << "velmar did not finish";
    return r;
  }
  r.exitCode = velmar.exitStatus() == QProcess::NormalExit ? velmar.exitCode() : -1;
  r.boxes = QString::fromUtf8(velmar.readAllStandardError());
  return r;
}

// Writes the macro (lines joined with CR LF) and runs velmar on it in `dir` (see RunVelmar).
inline Result RunMacro(const QString& exe, const QString& dir, const QStringList& macroLines,
                  const QStringList& env = {}, int timeoutMs = 120000, bool ordinaryUser = false) {
  const QString job = QDir(dir).filePath("job.vlq");
  WriteAnsi(job, macroLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  if (ordinaryUser && ::geteuid() == 0)
    QFile::setPermissions(job, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  return RunVelmar(exe, dir, {job}, env, timeoutMs, ordinaryUser);
}

// A saved table text as text with LF line ends; every line must end in CR LF and the line of
// the date of writing is checked and blanked.
inline QString Normalized(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  const QByteArray bytes = f.readAll();
  EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << path.toStdString();
  QString text = platform::FromAnsi(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  static const QRegularExpression date(
      QStringLiteral("^Дата и время записи: \\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d$"),
      QRegularExpression::MultilineOption);
  EXPECT_TRUE(date.match(text).hasMatch()) << path.toStdString();
  return text.replace(date, QStringLiteral("Дата и время записи: -"));
}

// An expected table (UTF-8, LF) with its date of writing blanked like Normalized's.
inline QString Blanked(QString expected) {
  static const QRegularExpression date(QStringLiteral("^Дата и время записи: .*$"),
                                       QRegularExpression::MultilineOption);
  return expected.replace(date, QStringLiteral("Дата и время записи: -"));
}

// Cells of sheet "Отчет" of a saved workbook, one line per cell reference asked for.
inline QString WorkbookCells(const QString& path, const QStringList& cells) {
  QProcess py;
  QStringList args{QStringLiteral("-c"),
                   QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(open(sys.argv[1],'rb'))['Отчет']\n"
                                  "for c in sys.argv[2:]: print(ws[c].value)"),
                   path};
  py.start(QStringLiteral("/usr/bin/python3"), args + cells);
  EXPECT_TRUE(py.waitForFinished(30000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  return QString::fromUtf8(py.readAllStandardOutput());
}

// The text of a PDF (pdftotext -layout).
inline QString PdfText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  EXPECT_TRUE(p.waitForFinished(30000));
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace macro_run
