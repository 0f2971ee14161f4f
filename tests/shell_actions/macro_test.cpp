/*
 * Runs whole macro files through the main window and checks what reaches the test frame: the
 * connection in use at each Read, the number of Special calls, the message boxes and the dialogs.
 * Run writes the text to a file and passes it to RunMacro; ExpectListRestored then compares the
 * connection list and selection with the snapshot taken in SetUp. Runs within one test share the
 * form and the frame, so ReadConnections and the range dialog's state carry over from one run to
 * the next.
 */
#include "main_window_fixture.h"

#include "clock.h"
#include "codepage.h"
#include "forconnection_form.h"
#include "ini_file.h"

#include <QAction>
#include <QListWidget>
#include <QComboBox>

namespace {

class MacroTest : public MainWindowTest {
 protected:
  QByteArray Connections() override { return "B=XPort(127.0.0.1,2,1000,0,2000)\r\nA=XPort(127.0.0.1,1,1000,0,2000)\r\n"; }
  // Runs the macro text; the exception's text, or empty.
  QString Run(const QByteArray& text) {
    WriteFile(QStringLiteral("t.vlq"), platform::ToAnsi(QString::fromUtf8(text)));
    // Only an exception that leaves RunMacro gives a text here. A failed action is reported in a
    // message box instead, and Run still returns an empty string.
    try {
      Form->RunMacro(QStringLiteral("t.vlq"));
    } catch (const std::exception& e) {
      return ExceptionText(e);
    }
    return QString();
  }
  void SetUp() override {
    // The base SetUp comes first, because the snapshot below needs the form to exist.
    MainWindowTest::SetUp();
    FItemsBefore = Form->ConnectionItems();
    FIndexBefore = Form->cbConnection->currentIndex();
  }
  void ExpectListRestored() {
    EXPECT_EQ(Form->ConnectionItems(), FItemsBefore);
    EXPECT_EQ(Form->cbConnection->currentIndex(), FIndexBefore);
    EXPECT_FALSE(Form->FMacroRunning);
  }
  QStringList FItemsBefore;
  int FIndexBefore = -1;
};

TEST_F(MacroTest, CommentsBlanksAndRepeatPasses) {
  bool running = false;
  // The flag is sampled while Read executes, since it is already cleared again when RunMacro
  // returns.
  Frame()->OnRead = [&] { running = Form->FMacroRunning; };
  EXPECT_EQ(Run("  // first\r\n\r\n   \r\nRead\r\nRepeat(3)\r\n"), QString());
  EXPECT_EQ(Frame()->ReadConnections.size(), 3);
  EXPECT_TRUE(running);
  ExpectListRestored();
}

TEST_F(MacroTest, ForConnectionTemplateLoopsOverGeneratedConnections) {
  // The argument splits at semicolons, so the commas of the port settings stay in the template.
  // Each of 1, 2 and 3 goes into both the name and the brackets. Special follows the loop and runs
  // once it is finished.
  EXPECT_EQ(Run("ForConnection(Сч%d=XPort[%d](127.0.0.1,1,1000,0,2000);1;3)\nRead\nNextConnection\nSpecial(x)\n"), QString());
  EXPECT_EQ(Frame()->ReadConnections,
            QStringList({"Сч1=XPort[1](127.0.0.1,1,1000,0,2000)", "Сч2=XPort[2](127.0.0.1,1,1000,0,2000)",
                         "Сч3=XPort[3](127.0.0.1,1,1000,0,2000)"}));
  ExpectListRestored();
  EXPECT_EQ(Form->FMacro.Arg, QStringLiteral("x"));  // the last argument stays
  // The selection was not written: only the user's choice goes to cur_connection.
  EXPECT_FALSE(TIniFile(FDir.filePath(QStringLiteral("velmar.cfg"))).ValueExists("common", "cur_connection"));
}

TEST_F(MacroTest, ForConnectionWithoutArgumentUsesTheList) {
  EXPECT_EQ(Run("ForConnection\nRead\nNextConnection\n"), QString());
  EXPECT_EQ(Frame()->ReadConnections, FItemsBefore);
}

TEST_F(MacroTest, ForConnectionSingleConnection) {
  // On the test's own transport: a real COM port is the machine's, busy while another run has it.
  QStringList specials;
  Frame()->OnSpecial = [&] { specials << MainForm->CurrentConnection(); };
  EXPECT_EQ(Run("ForConnection(XPort(127.0.0.1,3,1000,0,2000))\nSpecial\nNextConnection\n"), QString());
  EXPECT_EQ(specials, QStringList{QStringLiteral("XPort(127.0.0.1,3,1000,0,2000)")}) << BoxTexts().join('\n').toStdString();
  // NextConnection stepped past the only entry, number 0, and left the index at the count, 1.
  EXPECT_EQ(Form->FMacro.ConnIndex, 1);
}

TEST_F(MacroTest, ErrorsEndTheMacroAndRestoreTheList) {
  struct Case {
    const char* macro;
    const char* error;
  } cases[] = {
      {"ForConnection(x;5;3)\nRead\n", "Ошибка в аргументе команды 'ForConnection': x;5;3"},
      {"ForConnection(a%s;1;3)\n", "Ошибка в аргументе команды 'ForConnection': a%s;1;3"},
      {"NextConnection\n", "Команда: 'NextConnection' ошибка в логике макроса"},
      {"Read //x\n", "Команда Read //x не найдена !"},
      {"Read(1\n", "Неправильная команда: Read(1"},
      {"Repeat(two)\n", "Команда: 'Repeat' ошибка аргумента"},
  };
  // The cases run one after another on the same form, so each must leave it clean for the next.
  // The Read after the first bad ForConnection must not execute either, which the check after the
  // loop confirms for all runs.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.macro), QString::fromUtf8(c.error)) << c.macro;
    ExpectListRestored();
  }
  EXPECT_TRUE(Frame()->ReadConnections.isEmpty());
}

TEST_F(MacroTest, FailingActionStopsQuietly) {
  // The failure belongs to the Read action, which shows it in a box. The macro ends there: Special
  // is not reached, and no exception arrives in Run.
  Port->OpenError = QStringLiteral("Нет связи с электросчетчиком");
  int specials = 0;
  Frame()->OnSpecial = [&] { ++specials; };
  EXPECT_EQ(Run("Read\nSpecial\n"), QString());
  EXPECT_EQ(specials, 0);
  EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Нет связи с электросчетчиком")}));
  ExpectListRestored();
}

TEST_F(MacroTest, PauseWaitsOnlyWithinItsRange) {
  platform::FakeClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  EXPECT_EQ(Run("Pause(25)\nPause(0)\nPause(x)\n"), QString());
  EXPECT_EQ(clock.FSlept, 0);
  // One second by default plus 20 makes 21 seconds, 21000 ms. The total starts from 0 because the
  // three pauses before it slept not at all.
  EXPECT_EQ(Run("Pause\nPause(20)\n"), QString());
  EXPECT_EQ(clock.FSlept, 21000);
}

TEST_F(MacroTest, MissingFileRunsNothing) {
  Form->RunMacro(QStringLiteral("none.vlq"));
  EXPECT_FALSE(Form->FMacroRunning);
}

TEST_F(MacroTest, RangeDialogShownOnlyInTheFirstPass) {
  // Switches the range dialog on, and must be written before the macro runs.
  TIniFile(FDir.filePath(QStringLiteral("velmar.cfg"))).WriteBool("common", "forconnection_request", true);
  Prompter.dialogAnswers.push_back([](QDialog& d) {
    auto& form = static_cast<TForConnectionForm&>(d);
    EXPECT_EQ(form.ForConnectionLabel->text(), QStringLiteral("XPort[%d](h);1;3"));
    EXPECT_EQ(form.clbNumber->count(), 3);
    // Item 1 is number 2, so each pass reads 1 and 3. Repeat(2) goes through the loop twice with
    // this one choice, which gives four reads but a single dialog.
    form.clbNumber->item(1)->setCheckState(Qt::Unchecked);
    return QDialog::Accepted;
  });
  EXPECT_EQ(Run("ForConnection(XPort[%d](h);1;3)\nRead\nNextConnection\nRepeat(2)\n"), QString());
  EXPECT_EQ(Prompter.dialogTitles.size(), 1u);
  EXPECT_EQ(Frame()->ReadConnections,
            QStringList({"XPort[1](h)", "XPort[3](h)", "XPort[1](h)", "XPort[3](h)"}));

  // The dialog keeps its state from run to run; Cancel ends the macro.
  EXPECT_EQ(Run("ForConnection(XPort[%d](h);1;3)\nRead\n"), QStringLiteral("Отмена выполнения макрокоманды"));
  ExpectListRestored();

  // A descending range walks downwards.
  Prompter.dialogAnswers.push_back([](QDialog& d) {
    // The range set here replaces the macro's own 1;3. ChangeBtnClick rebuilds the list from it
    // with every item ticked, so the tick removed in the first run does not matter.
    auto& form = static_cast<TForConnectionForm&>(d);
    form.SetRange(5, 3);
    form.ChangeBtnClick();
    return QDialog::Accepted;
  });
  Frame()->ReadConnections.clear();
  EXPECT_EQ(Run("ForConnection(XPort[%d](h);1;3)\nRead\nNextConnection\n"), QString());
  EXPECT_EQ(Frame()->ReadConnections, QStringList({"XPort[5](h)", "XPort[4](h)", "XPort[3](h)"}));
}

TEST_F(MacroTest, ForConnectionVisitsInTheOrderGenerated) {
  // Sorted by name, 1..12 would run 1, 10, 11, 12, 2, ... and SetNetAdr would number them so.
  QStringList expected;
  for (int i = 1; i <= 12; ++i) expected << QStringLiteral("XPort[%1](h)").arg(i);
  EXPECT_EQ(Run("ForConnection(XPort[%d](h);1;12)\nRead\nNextConnection\n"), QString());
  EXPECT_EQ(Frame()->ReadConnections, expected);
  ExpectListRestored();
}

TEST_F(MacroTest, MacroLongerThanA16BitLineCounter) {
  QByteArray text;
  // 40000 lines exceed 32767, the largest signed 16-bit value, so a counter of that size would
  // never arrive at the Read behind them.
  for (int i = 0; i < 40000; ++i) text += "// filler\n";
  text += "Read\n";
  EXPECT_EQ(Run(text), QString());
  EXPECT_EQ(Frame()->ReadConnections.size(), 1);
}

TEST_F(MacroTest, UnicodeMacroFilesFromALinuxEditor) {
  const QByteArray utf8 = QStringLiteral("SelectPage(Архив 2)\n").toUtf8();
  // Written directly and not through Run, which would convert the text to the code page.
  for (const QByteArray& text : {utf8, QByteArray("\xEF\xBB\xBF") + utf8}) {
    WriteFile(QStringLiteral("u.vlq"), text);
    Form->RunMacro(QStringLiteral("u.vlq"));
    EXPECT_TRUE(Prompter.boxes.empty()) << BoxTexts().join(";").toStdString();
    EXPECT_EQ(Form->PageControl->tabText(Form->PageControl->currentIndex()), QStringLiteral("Архив 2"));
    // Back to the first page, so that the second file has to select its page itself and cannot
    // pass on the result of the first.
    Form->PageControl->setCurrentIndex(0);
  }
}

TEST_F(MacroTest, MacroMenuClickDuringAMacroIsSwallowed) {
  // The file really exists, so the click is not ignored for want of a macro. Had it run, its two
  // Special lines would raise the count above the outer macro's one.
  WriteFile(QStringLiteral("inner.vlq"), "Special\nSpecial\n");
  int specials = 0;
  Frame()->OnSpecial = [&] { ++specials; };
  QAction inner(QStringLiteral("inner"));
  Frame()->OnRead = [&] { Form->mnuMacrosClick(&inner); };
  EXPECT_EQ(Run("Read\nSpecial\n"), QString());
  // The outer macro went on to its own Special; the click started nothing.
  EXPECT_EQ(specials, 1);
  EXPECT_EQ(LastMacroItem, nullptr);
}

TEST_F(MacroTest, MacroMenuAndRepeatLastMacro) {
  WriteFile(QStringLiteral("m.vlq"), "Read\n");
  EXPECT_TRUE(ExecuteAction(QStringLiteral("RepeatLastMacro")));  // nothing clicked yet
  EXPECT_TRUE(Frame()->ReadConnections.isEmpty());
  QAction item(QStringLiteral("m"));
  // The item's text names the file: "m" runs m.vlq. The click also records the item, which is what
  // RepeatLastMacro runs again below.
  Form->mnuMacrosClick(&item);
  EXPECT_EQ(Frame()->ReadConnections.size(), 1);
  Form->RepeatLastMacro->trigger();
  EXPECT_EQ(Frame()->ReadConnections.size(), 2);
  // The item is local to this test, so the pointer to it is cleared before it goes out of scope.
  LastMacroItem = nullptr;
}

}  // namespace
