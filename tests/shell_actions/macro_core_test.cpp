/*
 * Checks the rules of macros on plain text and on a TMacroContext, for the most part without a
 * window: how a line splits into command and argument, how macro and connection files are decoded,
 * and how a ForConnection argument becomes a list of connections. ParseForConnectionArg validates
 * the argument first, and ForConnectionList then expands it. MacroNextConnection and MacroRepeat
 * steer a running macro only by changing the context, above all CurLine, which the caller's loop
 * increments after each command. Failures are compared by message through ErrorOf. The last two
 * tests cover the form that edits a loop's range and saving into a folder that cannot be written.
 */
#include "macro_core.h"
#include "codepage.h"
#include "main_core.h"

#include "exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns the message of the Exception that f throws. If f throws nothing, the marker text comes
// back, so a missing error shows up as a plain mismatch. Exceptions of other types pass through
// and fail the test.
QString ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no error>");
}

// The texts are UTF-8. name and arg are compared only when command is true; for blank and comment
// lines they are placeholders.
struct LineCase {
  const char* line;
  bool command;
  const char* name;
  const char* arg;
};

class MacroLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(MacroLineTest, SplitsNameAndArgument) {
  const LineCase& c = GetParam();
  // Seeded with a text that no case expects, so a command without an argument must really clear
  // arg: for "Read" a leftover "?" would fail.
  QString name = QStringLiteral("?"), arg = QStringLiteral("?");
  EXPECT_EQ(ParseMacroLine(QString::fromUtf8(c.line), name, arg), c.command);
  if (c.command) {
    EXPECT_EQ(name, QString::fromUtf8(c.name));
    EXPECT_EQ(arg, QString::fromUtf8(c.arg));
  }
}

// The argument runs from the first opening bracket to the last closing one, so
// "ForConnection(Opto(1))" yields "Opto(1)", and text after that last bracket is dropped. Blanks
// next to the brackets are kept, in the name as in "Read " and in the argument as in " 2 ". In
// "a)b(" the brackets are in the wrong order, which is no error but an empty argument.
INSTANTIATE_TEST_SUITE_P(
    Lines, MacroLineTest,
    ::testing::Values(LineCase{"", false, "", ""}, LineCase{" \t\r", false, "", ""},
                      LineCase{"   // Read", false, "", ""}, LineCase{"//", false, "", ""},
                      LineCase{"\tRead\r", true, "Read", ""},
                      // a comment after a command is no comment: the whole line is the name
                      LineCase{"Read //x", true, "Read //x", ""},
                      LineCase{"SaveToFile(C:\\data\\t1.txt)", true, "SaveToFile", "C:\\data\\t1.txt"},
                      LineCase{"Pause( 2 )", true, "Pause", " 2 "},
                      LineCase{"Read (1)", true, "Read ", "1"},
                      LineCase{"ForConnection(Opto(1))", true, "ForConnection", "Opto(1)"},
                      LineCase{"SetNetAdr(5) tail ignored", true, "SetNetAdr", "5"},
                      LineCase{"SelectPage()", true, "SelectPage", ""},
                      LineCase{"SelectPage(Архив 1)", true, "SelectPage", "Архив 1"},
                      LineCase{"a)b(", true, "a)b", ""}));

// Either bracket alone is an error. The message quotes the line without its outer blanks: "
// Read(1 " is reported as "Read(1".
TEST(MacroLine, BracketWithoutPairFails) {
  QString n, a;
  EXPECT_EQ(ErrorOf([&] { ParseMacroLine(QStringLiteral("  Read(1 "), n, a); }),
            QStringLiteral("Неправильная команда: Read(1"));
  EXPECT_EQ(ErrorOf([&] { ParseMacroLine(QStringLiteral("Read1)"), n, a); }),
            QStringLiteral("Неправильная команда: Read1)"));
}

TEST(MacroFile, Utf8FromALinuxEditorOrWindows1251) {
  // Valid UTF-8, with or without its mark, is UTF-8; anything else the old code page.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f"));
  const QString text = QStringLiteral("Сч1=RS485[1](2)");
  const QByteArray encodings[] = {platform::ToAnsi(text), text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8()};
  // All three encodings must give the same two lines from both loaders, with the mark stripped
  // from the third. The first falls back to the code page because its bytes for "Сч", D1 F7, are
  // not valid UTF-8: D1 opens a two-byte sequence that F7 cannot continue.
  for (const QByteArray& bytes : encodings) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes + "\r\nRead\r\n");
    f.close();
    QStringList lines;
    ASSERT_TRUE(LoadMacroLines(path, lines));
    EXPECT_EQ(lines, QStringList({text, QStringLiteral("Read")})) << bytes.toHex().toStdString();
    EXPECT_EQ(LoadConnectionFile(path), QStringList({text, QStringLiteral("Read")})) << bytes.toHex().toStdString();
  }
}

TEST(MacroFile, LoadsWindows1251LinesAndChecksCommandLine) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("m.vlq"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The line ends are mixed on purpose: CR LF and a bare LF both separate lines, and the one at
  // the end of the file adds no empty line.
  f.write("SelectPage(\xDD\xED\xE5\xF0\xE3\xE8\xFF)\r\nRead\nPause\r\n");
  f.close();
  QStringList lines;
  ASSERT_TRUE(LoadMacroLines(path, lines));
  EXPECT_EQ(lines, QStringList({QStringLiteral("SelectPage(Энергия)"), QStringLiteral("Read"), QStringLiteral("Pause")}));
  EXPECT_FALSE(LoadMacroLines(dir.filePath(QStringLiteral("none.vlq")), lines));

  // A real copy, so that M.VLQ is refused for the case of its extension and not because the file
  // is absent.
  QFile::copy(path, dir.filePath(QStringLiteral("M.VLQ")));
  EXPECT_TRUE(IsCommandLineMacro(path));
  EXPECT_FALSE(IsCommandLineMacro(dir.filePath(QStringLiteral("M.VLQ"))));
  EXPECT_FALSE(IsCommandLineMacro(dir.filePath(QStringLiteral("none.vlq"))));
  EXPECT_FALSE(IsCommandLineMacro(QLatin1Char('"') + path + QLatin1Char('"')));
  EXPECT_FALSE(IsCommandLineMacro(dir.path()));
  EXPECT_FALSE(IsCommandLineMacro(QString()));
}

// Blanks and semicolons both separate. Blanks around a semicolon add no items, so "x ; 5;3" gives
// three, while ";;" and a trailing ";" each give an empty one. Quotes keep separators inside an
// item, and a doubled quote within them stands for one.
TEST(SplitDelimited, SplitsLikeTheStringList) {
  EXPECT_EQ(SplitDelimited(QStringLiteral("a;b;c")), QStringList({"a", "b", "c"}));
  EXPECT_EQ(SplitDelimited(QStringLiteral("x ; 5;3")), QStringList({"x", "5", "3"}));
  EXPECT_EQ(SplitDelimited(QStringLiteral("a b")), QStringList({"a", "b"}));
  EXPECT_EQ(SplitDelimited(QStringLiteral("\"Сч 1=RS485[%d](3)\";1;3")),
            QStringList({"Сч 1=RS485[%d](3)", "1", "3"}));
  EXPECT_EQ(SplitDelimited(QStringLiteral("a;")), QStringList({"a", ""}));
  EXPECT_EQ(SplitDelimited(QStringLiteral("\"a\"\"b\"")), QStringList({"a\"b"}));
  EXPECT_EQ(SplitDelimited(QStringLiteral("a;;b")), QStringList({"a", "", "b"}));
}

// Both conversions of a template receive the same number: with 7, "%03d" gives 007 and "%d" gives
// 7. With 255, "a%%b%x%u" becomes "a%b", then ff, then 255. Three conversions, non-integer ones, a
// "*" width, a length modifier and a huge width are refused before any formatting.
TEST(ConnectionTemplate, FormatsIntegerConversionsOnly) {
  EXPECT_EQ(FormatConnectionTemplate(QStringLiteral("RS485[%d](3)"), 7), QStringLiteral("RS485[7](3)"));
  EXPECT_EQ(FormatConnectionTemplate(QStringLiteral("Сч_%03d=RS485[%d](3)"), 7), QStringLiteral("Сч_007=RS485[7](3)"));
  EXPECT_EQ(FormatConnectionTemplate(QStringLiteral("a%%b%x%u"), 255), QStringLiteral("a%bff255"));
  EXPECT_EQ(FormatConnectionTemplate(QStringLiteral("Opto"), 1), QStringLiteral("Opto"));
  for (const char* bad : {"a%s", "%d%d%d", "%", "a%5", "%f", "%n", "%*d", "%ld", "%99999d"})
    EXPECT_FALSE(ValidConnectionTemplate(QString::fromLatin1(bad))) << bad;
  EXPECT_TRUE(ValidConnectionTemplate(QStringLiteral("%i-%-3X%%")));
}

TEST(ForConnectionArg, FormsAndErrors) {
  EXPECT_TRUE(ParseForConnectionArg(QString()).Empty);
  // Without a range the argument is itself the connection, and the list holds just that one text.
  const TForConnectionArg single = ParseForConnectionArg(QStringLiteral("Opto(1)"));
  EXPECT_TRUE(single.Single);
  EXPECT_EQ(ForConnectionList(QStringLiteral("Opto(1)"), single), QStringList({"Opto(1)"}));

  const QString arg = QStringLiteral("RS485[%d](3);1;3");
  EXPECT_EQ(ForConnectionList(arg, ParseForConnectionArg(arg)),
            QStringList({"RS485[1](3)", "RS485[2](3)", "RS485[3](3)"}));

  const QString prefix = QStringLiteral("Ошибка в аргументе команды 'ForConnection': ");
  // In turn: a descending range, a missing bound, a field too many, a range one wider than the 0
  // to 255 accepted below, and two invalid templates. Each is reported with the whole argument
  // after the prefix.
  for (const char* bad : {"x;5;3", "x;1", "x;1;2;3", "x;0;256", "a%s;1;3", "%d%d%d;1;2"}) {
    const QString a = QString::fromLatin1(bad);
    EXPECT_EQ(ErrorOf([&] { ParseForConnectionArg(a); }), prefix + a) << bad;
  }
  // A bound that is not a number fails in the integer conversion, so its message comes through
  // without the ForConnection prefix.
  EXPECT_EQ(ErrorOf([&] { ParseForConnectionArg(QStringLiteral("t;a;3")); }),
            QStringLiteral("'a' is not a valid integer value"));
  EXPECT_EQ(ForConnectionList(QStringLiteral("%d;0;255"), ParseForConnectionArg(QStringLiteral("%d;0;255"))).size(), 256);
}

// The ticks belong to positions in the walk, not to numbers. For 3 down to 1, positions 0, 1 and 2
// are 3, 2 and 1, so {true, false, true} leaves A3 and A1. With a single tick for three positions,
// the read at position 1 fails.
TEST(ForConnectionWalk, UsesTickedPositionsInEitherDirection) {
  const QString t = QStringLiteral("A%d");
  EXPECT_EQ(ForConnectionWalk(t, t, 3, 1, {true, false, true}), QStringList({"A3", "A1"}));
  EXPECT_EQ(ForConnectionWalk(t, t, 1, 3, {true, true, false}), QStringList({"A1", "A2"}));
  EXPECT_EQ(ErrorOf([&] { ForConnectionWalk(t, t, 1, 3, {true}); }), QStringLiteral("List index out of bounds (1)"));
}

TEST(NextConnection, NeedsAnOpenLoop) {
  TMacroContext m;
  EXPECT_EQ(ErrorOf([&] { MacroNextConnection(m, 3); }),
            QStringLiteral("Команда: 'NextConnection' ошибка в логике макроса"));
  // Two connections, the first in use. The first call moves ConnIndex to 1 and CurLine back to
  // LoopStart. The second finds no more: it returns -1 and leaves CurLine at 5, so the macro runs
  // on, with ConnIndex resting at the count, 2.
  m.ConnIndex = 0;
  m.LoopStart = 2;
  m.CurLine = 5;
  EXPECT_EQ(MacroNextConnection(m, 2), 1);
  EXPECT_EQ(m.CurLine, 2);
  m.CurLine = 5;
  EXPECT_EQ(MacroNextConnection(m, 2), -1);
  EXPECT_EQ(m.CurLine, 5);
  EXPECT_EQ(m.ConnIndex, 2);
}

// Runs a macro of `lines` lines ending in Repeat(arg) and counts the passes.
int Passes(const QString& arg, int limit = 50) {
  TMacroContext m;
  m.Arg = arg;
  int passes = 0;
  // MacroRepeat restarts by setting CurLine to -1, which the increment turns into 0, counted as a
  // new pass. When it leaves CurLine at 2, the increment ends the loop. The limit stops macros
  // that would repeat forever.
  for (m.CurLine = 0; m.CurLine < 3 && passes < limit; ++m.CurLine) {
    if (m.CurLine == 0) ++passes;
    if (m.CurLine == 2) MacroRepeat(m);
  }
  return passes;
}

// The argument is the total number of passes, not of extra ones. Empty and 0 repeat without end,
// so they reach the limit of 50; a negative number gives a single pass.
TEST(Repeat, CountsPasses) {
  EXPECT_EQ(Passes(QStringLiteral("3")), 3);
  EXPECT_EQ(Passes(QStringLiteral("1")), 1);
  EXPECT_EQ(Passes(QStringLiteral("-2")), 1);
  EXPECT_EQ(Passes(QString()), 50);
  EXPECT_EQ(Passes(QStringLiteral("0")), 50);
  EXPECT_EQ(ErrorOf([] { Passes(QStringLiteral("x")); }), QStringLiteral("Команда: 'Repeat' ошибка аргумента"));

  TMacroContext m;
  // As if a ForConnection loop were still open. The restart resets ConnIndex to -1, so the next
  // pass does not resume in the middle of the old list.
  m.ConnIndex = 1;
  m.LoopStart = 1;
  m.Arg = QString();
  MacroRepeat(m);
  EXPECT_EQ(m.RepeatCount, 1u);
  EXPECT_EQ(m.CurLine, -1);
  EXPECT_EQ(m.ConnIndex, -1);
  MacroRepeat(m);
  EXPECT_EQ(m.RepeatCount, 1u);  // an endless loop keeps counting 1
}

// No argument means one second. Values out of range and text that is not a number give 0, that is
// no pause, rather than an error.
TEST(Pause, Seconds) {
  EXPECT_EQ(MacroPauseSeconds(QString()), 1);
  EXPECT_EQ(MacroPauseSeconds(QStringLiteral("20")), 20);
  EXPECT_EQ(MacroPauseSeconds(QStringLiteral("25")), 0);
  EXPECT_EQ(MacroPauseSeconds(QStringLiteral("0")), 0);
  EXPECT_EQ(MacroPauseSeconds(QStringLiteral("x")), 0);
}

// Leading blanks are accepted but trailing ones are not, and "$" introduces hexadecimal: $1F is 16
// + 15 = 31. A number too large for int yields the default instead of wrapping.
TEST(StrToInt, ReadsLikeTheConversion) {
  EXPECT_EQ(StrToInt(QStringLiteral(" 12")), 12);
  EXPECT_EQ(StrToInt(QStringLiteral("-3")), -3);
  EXPECT_EQ(StrToInt(QStringLiteral("$1F")), 31);
  EXPECT_EQ(StrToIntDef(QStringLiteral("12 "), -1), -1);
  EXPECT_EQ(StrToIntDef(QStringLiteral("99999999999"), -1), -1);
}

}  // namespace

#include "forconnection_form.h"

#include <QListWidget>

namespace {

TEST(ForConnectionForm, FillRecoverAndTicks) {
  TForConnectionForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор параметров цикла"));
  EXPECT_EQ(form.size(), QSize(392, 302));
  // A descending range is legal in the form, unlike in the macro argument: 7 to 5 lists 7, 6, 5,
  // all ticked at first.
  form.SetRange(7, 5);
  form.ChangeBtnClick();
  ASSERT_EQ(form.clbNumber->count(), 3);
  EXPECT_EQ(form.clbNumber->item(0)->text(), QStringLiteral("7"));
  EXPECT_EQ(form.clbNumber->item(2)->text(), QStringLiteral("5"));
  EXPECT_EQ(form.Ticks(), std::vector<bool>({true, true, true}));
  form.UnselectAllMenuClick();
  EXPECT_EQ(form.Ticks(), std::vector<bool>({false, false, false}));
  form.SelectAllMenuClick();
  EXPECT_EQ(form.Ticks(), std::vector<bool>({true, true, true}));

  // FormShow remembers the range current at that moment, 7 to 5, and RecoverBtnClick brings it
  // back after the later SetRange calls.
  form.FormShow();
  form.SetRange(1, 300);  // what the macro gave, not a clamped range
  EXPECT_EQ(form.Last(), 300);
  form.SetRange(-2, 3);
  EXPECT_EQ(form.First(), -2);
  form.RecoverBtnClick();
  EXPECT_EQ(form.First(), 7);
  EXPECT_EQ(form.Last(), 5);
  EXPECT_EQ(form.clbNumber->count(), 3);
}

}  // namespace

#include "unprivileged.h"

namespace {

TEST(ConnectionFile, FolderNotWritableFallsBackToTheFileItself) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("work"));
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString path = folder + QStringLiteral("/connection.cfg");
  SaveConnectionFile(path, {QStringLiteral("Opto(1)")});
  const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  const auto traverse = readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
  ASSERT_TRUE(QFile::setPermissions(path, readOnly | QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                              QFileDevice::WriteOther));
  // QTemporaryDir creates its folder for the owner alone, so another user needs read and traverse
  // rights here to reach the file at all.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), traverse | QFileDevice::WriteOwner));
  // Without write permission no file can be created or renamed in the folder, yet the existing
  // connection.cfg stays writable for everyone. The save therefore has to write into that file.
  // Root is not held back by these bits, hence the call through AsUnprivileged.
  ASSERT_TRUE(QFile::setPermissions(folder, traverse));
  EXPECT_TRUE(AsUnprivileged([&] {
    SaveConnectionFile(path, {QStringLiteral("Сч=RS485[3](2)"), QStringLiteral("Opto(1)")});
    return true;
  }));
  // Write permission returns so that QTemporaryDir can delete the folder's contents at the end.
  QFile::setPermissions(folder, traverse | QFileDevice::WriteOwner);
  EXPECT_EQ(LoadConnectionFile(path), QStringList({QStringLiteral("Сч=RS485[3](2)"), QStringLiteral("Opto(1)")}));
}

}  // namespace
