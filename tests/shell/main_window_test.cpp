// The main window in a program folder and current directory of its own.
#include "codepage.h"
#include "configurator.h"
#include "device.h"
#include "family_configurator.h"
#include "frame_base.h"
#include "frame_main_base.h"
#include "metersim.h"
#include "ini_file.h"
#include "link.h"
#include "main.h"
#include "main_core.h"
#include "main_window_fixture.h"
#include "advanced_string_grid.h"
#include "scripted_prompter.h"
#include "small_disk.h"
#include "unprivileged.h"
#include "exception.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QChartView>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <map>
#include <memory>
#include <string>

namespace {

// A file that is missing or cannot be opened reads as empty, so a caller cannot tell it from an
// empty one. Relative names are resolved in the temporary folder, which is the current directory
// during a test.
QByteArray ReadFile(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content; the file is closed on return, so a window opened next sees the data.
// A failed assertion leaves only this helper, and the calling test goes on.
void WriteFile(const QString& name, const QByteArray& data) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

class MainWindowTest : public TMainWindowFixture {
 protected:
  // An editor set by a test may hold references to that test's locals, which are gone by now, so
  // it is removed before the next test can reach it. The base teardown resets `form` again, which
  // does nothing on an empty pointer.
  void TearDown() override {
    form.reset();
    SetConnectionEditor(nullptr);
    TMainWindowFixture::TearDown();
  }
  // The new window is constructed before the assignment destroys the old one, so a test that
  // reopens the window resets `form` first. The window is neither shown nor activated here; tests
  // that need that do it themselves.
  TMainForm& Open() {
    form = std::make_unique<TMainForm>();
    return *form;
  }
  // Writes the list in Windows-1251 with a line end after each item. Call it before Open(),
  // because the window takes its list from the file while it is being constructed.
  void WriteConnections(const QStringList& items) {
    QByteArray data;
    for (const QString& i : items) data += platform::ToAnsi(i) + "\r\n";
    WriteFile(QStringLiteral("connection.cfg"), data);
  }
  QStringList Items() { return form->ConnectionItems(); }
  QString Cfg(const QString& section, const QString& key) {
    return TIniFile(dir.path() + QStringLiteral("/velmar.cfg")).ReadString(section, key, QStringLiteral("<none>"));
  }

};

TEST_F(MainWindowTest, MissingOrEmptyListStartsWithOptoOne) {
  // The first pass has no file at all, the second one of zero length; both must lead to the same
  // default item.
  for (bool emptyFile : {false, true}) {
    if (emptyFile) WriteFile(QStringLiteral("connection.cfg"), QByteArray());
    TMainForm& f = Open();
    EXPECT_EQ(Items(), QStringList{QStringLiteral("Opto(1)")});
    EXPECT_EQ(f.cbConnection->currentIndex(), 0);
    EXPECT_EQ(f.CurrentConnection(), QStringLiteral("Opto(1)"));
    EXPECT_FALSE(f.DeleteConnection->isEnabled());
    // The global pointer follows the window's lifetime: set once the window is constructed, null
    // again after it is destroyed.
    EXPECT_EQ(MainForm, &f);
    form.reset();
    EXPECT_EQ(MainForm, nullptr);
  }
}

TEST_F(MainWindowTest, UnknownFrameIdStopsTheWindowsCreation) {
  TConfigurator base;  // knows no frames
  TConfigurator* family = Configurator;
  // The configurator is a global shared by the tests, so the family's own is put back below. The
  // exception is caught before that line, otherwise the swap would outlive the test and leave a
  // pointer to a dead local.
  Configurator = &base;
  try {
    Open();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Не могу создать Frame"));
  }
  Configurator = family;
  // The constructor threw, so `form` never received a window and no later reset can clear these
  // globals; they must be null already.
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_EQ(MainActionManager, nullptr);
}

// The saved index counts in the sorted list, not in the file. The file order is b, A, Opto, where
// index 1 would be A; sorted without regard to case it is A, b, Opto, so index 1 selects b.
TEST_F(MainWindowTest, ListIsSortedAndCurConnectionSelects) {
  WriteConnections({QStringLiteral("b=Opto(2)"), QStringLiteral("A=RS232(3)"), QStringLiteral("Opto(1)")});
  TIniFile(dir.path() + QStringLiteral("/velmar.cfg")).WriteInteger(QStringLiteral("common"), QStringLiteral("cur_connection"), 1);
  TMainForm& f = Open();
  EXPECT_EQ(Items(), (QStringList{QStringLiteral("A=RS232(3)"), QStringLiteral("b=Opto(2)"), QStringLiteral("Opto(1)")}));
  EXPECT_EQ(f.CurrentConnection(), QStringLiteral("b=Opto(2)"));
  EXPECT_TRUE(f.DeleteConnection->isEnabled());
  // The caption is the part before the equals sign, or the whole item when it has none.
  EXPECT_EQ(ConnectionCaption(Items()[1]), QStringLiteral("b"));
  EXPECT_EQ(ConnectionCaption(Items()[2]), QStringLiteral("Opto(1)"));
}

TEST_F(MainWindowTest, CurConnectionBeyondTheListSelectsNothing) {
  WriteConnections({QStringLiteral("Opto(1)"), QStringLiteral("Opto(2)")});
  TIniFile(dir.path() + QStringLiteral("/velmar.cfg")).WriteInteger(QStringLiteral("common"), QStringLiteral("cur_connection"), 2);
  TMainForm& f = Open();
  // Index 2 is one past the end of a list of two. The window does not fall back to the first item:
  // nothing is selected, the address box shows 0 and no message box appears.
  EXPECT_EQ(f.cbConnection->currentIndex(), -1);
  EXPECT_TRUE(f.CurrentConnection().isEmpty());
  EXPECT_EQ(f.eNetAdr->text(), QStringLiteral("0"));
  EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(MainWindowTest, AddProposesTheFirstFreeNameAndWritesTheList) {
  WriteConnections({QStringLiteral("Подключение_1=Opto(1)"), QStringLiteral("Подключение_3=RS485[7](2)")});
  TIniFile(dir.path() + QStringLiteral("/velmar.cfg")).WriteInteger(QStringLiteral("common"), QStringLiteral("cur_connection"), 1);
  QString proposed, title;
  // Takes the dialog's place: it receives the title and the proposed item, and what it returns
  // becomes the new item. An empty string stands for a cancelled dialog.
  SetConnectionEditor([&](const QString& t, const QString& c) {
    title = t;
    proposed = c;
    return QStringLiteral("Подключение_2=RS232[4](5)");
  });
  TMainForm& f = Open();
  f.AddConnection->trigger();
  EXPECT_EQ(title, QStringLiteral("Добавление нового подключения"));
  // Numbers 1 and 3 are taken, so 2 is the first free one. The part after the equals sign is
  // copied from the selected connection, here item 1 with address 7.
  EXPECT_EQ(proposed, QStringLiteral("Подключение_2=RS485[7](2)"));
  EXPECT_EQ(Items()[1], QStringLiteral("Подключение_2=RS232[4](5)"));
  // The new item sorts between the two old ones and is selected there. The address box takes the 4
  // from its brackets, and the new index is saved at once.
  EXPECT_EQ(f.cbConnection->currentIndex(), 1);
  EXPECT_EQ(f.eNetAdr->text(), QStringLiteral("4"));
  EXPECT_EQ(Cfg(QStringLiteral("common"), QStringLiteral("cur_connection")), QStringLiteral("1"));
  EXPECT_EQ(ReadFile(QStringLiteral("connection.cfg")),
            platform::ToAnsi(QStringLiteral("Подключение_1=Opto(1)\r\nПодключение_2=RS232[4](5)\r\nПодключение_3=RS485[7](2)\r\n")));

  // A cancelled dialog changes nothing.
  SetConnectionEditor([](const QString&, const QString&) { return QString(); });
  f.AddConnection->trigger();
  EXPECT_EQ(Items().size(), 3);
}

TEST_F(MainWindowTest, AddAndEditWorkThroughTheInputBox) {
  TMainForm& f = Open();
  // No editor is set in this test, so both actions ask through the prompter. The first answer goes
  // to Add and the second to Edit, which works on the item Add has just selected.
  prompter.inputAnswers = {QStringLiteral("Счетчик=Opto[3](1)"), QStringLiteral("Счетчик=Opto[9](2)")};
  f.AddConnection->trigger();
  EXPECT_EQ(Items(), (QStringList{QStringLiteral("Opto(1)"), QStringLiteral("Счетчик=Opto[3](1)")}));
  EXPECT_TRUE(f.DeleteConnection->isEnabled());
  f.EditConnection->trigger();
  EXPECT_EQ(Items(), (QStringList{QStringLiteral("Opto(1)"), QStringLiteral("Счетчик=Opto[9](2)")}));
  EXPECT_EQ(f.CurrentConnection(), QStringLiteral("Счетчик=Opto[9](2)"));
  EXPECT_EQ(f.eNetAdr->text(), QStringLiteral("9"));
  // The list file holds the edited item in place of the added one, not both.
  EXPECT_EQ(ReadFile(QStringLiteral("connection.cfg")), platform::ToAnsi(QStringLiteral("Opto(1)\r\nСчетчик=Opto[9](2)\r\n")));
}

// A folder in the list's place can be neither read nor written: it is told at start, the default
// list takes its place on the screen, and an added connection is refused with the same words.
TEST_F(MainWindowTest, AListThatCannotBeWrittenIsReportedAndLeftAsItWas) {
  ASSERT_TRUE(QDir().mkdir(QStringLiteral("connection.cfg")));  // in the way of the new file
  TMainForm& f = Open();
  const QString unread = QStringLiteral("Не удается прочитать файл \"connection.cfg\"");
  ASSERT_EQ(prompter.boxes.size(), 1u);
  // Only the beginning is compared, because the rest of the message is not fixed by this test.
  EXPECT_TRUE(prompter.boxes[0].text.startsWith(unread)) << prompter.boxes[0].text.toStdString();
  EXPECT_EQ(Items(), QStringList{QStringLiteral("Opto(1)")});
  prompter.inputAnswers = {QStringLiteral("Opto(2)")};
  f.AddConnection->trigger();
  ASSERT_EQ(prompter.boxes.size(), 2u);
  EXPECT_EQ(prompter.boxes[1].caption, QCoreApplication::applicationName());
  EXPECT_TRUE(prompter.boxes[1].text.startsWith(unread)) << prompter.boxes[1].text.toStdString();
  EXPECT_TRUE(QFileInfo(QStringLiteral("connection.cfg")).isDir());
  // The folder is still in the list's place, and the refused change has left no ordinary file
  // beside it.
  EXPECT_EQ(QDir::current().entryList(QDir::Files), QStringList{});  // no temporary file left behind
}

// A list kept in UTF-8 (with or without a byte-order mark) stays UTF-8 when it changes, so the
// characters Windows-1251 lacks survive; a Windows-1251 list stays Windows-1251.
TEST_F(MainWindowTest, ChangedListKeepsItsEncoding) {
  const QByteArray bom("\xEF\xBB\xBF");
  const QString added = QStringLiteral("Новый=Opto(2)");
  // The Kazakh letters and the check mark have no place in Windows-1251, so a list converted on
  // the way would not compare equal. Both lists are given in sorted order, which lets the loaded
  // items be compared with them directly.
  const QStringList kazakh{QStringLiteral("Қарағанды ТП-7=Opto(1)"), QStringLiteral("✓=Opto(3)")};
  const QStringList russian{QStringLiteral("Караганда ТП-7=Opto(1)"), QStringLiteral("Щит=Opto(3)")};
  const auto utf8 = [](const QString& t) { return t.toUtf8(); };
  const struct {
    const char* name;
    QStringList items;
    std::function<QByteArray(const QString&)> encode;
    QByteArray head;
    QStringList sorted;  // after the new item is added
  } cases[] = {
      {"UTF-8", kazakh, utf8, QByteArray(), {added, kazakh[0], kazakh[1]}},
      {"UTF-8 with a byte-order mark", kazakh, utf8, bom, {added, kazakh[0], kazakh[1]}},
      {"Windows-1251", russian, [](const QString& t) { return platform::ToAnsi(t); }, QByteArray(),
       {russian[0], added, russian[1]}},
  };
  // Each case writes the list in its encoding, adds an item through the window and compares the
  // file byte for byte, byte-order mark included.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(QStringLiteral("connection.cfg"), c.head + c.encode(c.items.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    TMainForm& f = Open();
    ASSERT_EQ(Items(), c.items);
    prompter.inputAnswers = {added};
    f.AddConnection->trigger();
    const QStringList& items = c.sorted;
    EXPECT_EQ(Items(), items);
    EXPECT_EQ(ReadFile(QStringLiteral("connection.cfg")), c.head + c.encode(items.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    form.reset();
    // A second window reads the file just written, which shows that the encoding is recognised
    // again after the change and not only on the first load.
    Open();
    EXPECT_EQ(Items(), items);
    form.reset();
  }
}

// velmar.cfg from an editor that marks UTF-8: its first section is read, and written once.
TEST_F(MainWindowTest, SettingsWithAByteOrderMarkKeepTheirFirstSection) {
  WriteConnections({QStringLiteral("Первый=Opto(1)"), QStringLiteral("Второй=Opto(2)"), QStringLiteral("Третий=Opto(3)")});
  const QString cfg = dir.path() + QStringLiteral("/velmar.cfg");
  WriteFile(cfg, "\xEF\xBB\xBF[common]\r\ncur_connection=2\r\n");
  TMainForm& f = Open();
  // Sorted, the list is Второй, Первый, Третий, so index 2 is the third. Were the mark taken as
  // part of the section's name, the saved index would not be found.
  EXPECT_EQ(f.CurrentConnection(), QStringLiteral("Третий=Opto(3)"));
  // Setting the index from code does not emit the combo box's activated signal, so the selection
  // handler is called by hand.
  f.cbConnection->setCurrentIndex(1);
  f.cbConnectionSelect();
  // The whole file is compared, so a second [common] section or a lost or doubled mark would show.
  EXPECT_EQ(ReadFile(cfg), "\xEF\xBB\xBF[common]\r\ncur_connection=1\r\n");
}

// connection.cfg and velmar.cfg in a folder the user may not write to are rewritten in place; on
// a full disk both stay as they were, and each box names the file and the system's reason.
TEST_F(MainWindowTest, ListAndSettingsWrittenInPlaceStayWholeOnAFullDisk) {
  TSmallDisk disk;
  REQUIRE_SMALL_DISK(disk);
  const QString folder = disk.FilePath(QStringLiteral("program"));
  ASSERT_TRUE(QDir().mkdir(folder));
  // Both the current directory and the program folder move to the small disk, since the list is
  // found through the first and the settings through the second. The fixture's teardown undoes
  // both.
  QDir::setCurrent(folder);
  qputenv("VELMAR_PROGRAM_DIR", folder.toUtf8());
  // Each file fills most of its page, so one more line needs a page the disk no longer has.
  const QByteArray list = platform::ToAnsi(QStringLiteral("Первый=Opto(1)\r\nСчетчик ") + QString(4060, QLatin1Char('x')) +
                                           QStringLiteral("=Opto(3)\r\n"));
  // Sizes against a page of 4096 bytes: the list has 4094, one per Windows-1251 character, and the
  // new item with its line end adds 15, which makes 4109. The settings have 4082, and a [common]
  // section with cur_connection and a one-digit value adds 28, which makes 4110.
  const QByteArray settings = "[MainForm]\r\nLeft=10\r\n[pad]\r\nx=" + QByteArray(4050, 'x') + "\r\n";
  WriteFile(QStringLiteral("connection.cfg"), list);
  WriteFile(QStringLiteral("velmar.cfg"), settings);
  const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  const auto writable = readOnly | QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
  ASSERT_TRUE(QFile::setPermissions(QStringLiteral("connection.cfg"), writable));
  ASSERT_TRUE(QFile::setPermissions(QStringLiteral("velmar.cfg"), writable));
  // The files may be written but the folder may not, so no new file can be created beside them and
  // the writer has to work in place. This comes after the files are created, and so does filling
  // the disk below.
  ASSERT_TRUE(QFile::setPermissions(folder, readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
  disk.Fill();
  // The expected reason is built from the system's own text, so the test does not depend on the
  // language of the messages.
  const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
  // Permission bits do not hold back a privileged user, hence the wrapper. The window is opened,
  // used and destroyed inside it, and the verdict comes out as the return value.
  EXPECT_TRUE(AsUnprivileged([&] {
    TMainForm& f = Open();
    prompter.inputAnswers = {QStringLiteral("Новый=Opto(2)")};
    f.AddConnection->trigger();
    // Emitting the signal stands for a user picking an item, which makes the window save its
    // selection; that is the second write to fail, after the list's.
    Q_EMIT f.cbConnection->activated(0);
    const bool told = prompter.boxes.size() == 2 &&
                      prompter.boxes[0].text == CannotWriteFileText(QStringLiteral("connection.cfg"), reason) &&
                      prompter.boxes[1].text == CannotWriteFileText(folder + QStringLiteral("/velmar.cfg"), reason);
    if (!told)
      for (const auto& box : prompter.boxes) std::fprintf(stderr, "%s\n", qPrintable(box.text));
    form.reset();
    return told;
  }));
  EXPECT_EQ(ReadFile(QStringLiteral("connection.cfg")), list);
  EXPECT_EQ(ReadFile(QStringLiteral("velmar.cfg")), settings);
}

TEST_F(MainWindowTest, DeletingDownToOneDisablesDelete) {
  WriteConnections({QStringLiteral("Первый=Opto(1)"), QStringLiteral("Второй=Opto(2)")});
  // Sorted, the list is Второй, Первый, so index 1 is the item written first.
  TIniFile(dir.path() + QStringLiteral("/velmar.cfg")).WriteInteger(QStringLiteral("common"), QStringLiteral("cur_connection"), 1);
  TMainForm& f = Open();
  ASSERT_EQ(f.CurrentConnection(), QStringLiteral("Первый=Opto(1)"));
  // Cancel leaves the list as it was; the same question answered with OK removes the item.
  prompter.boxAnswers = {platform::IDCANCEL};
  f.DeleteConnection->trigger();
  EXPECT_EQ(Items().size(), 2);
  prompter.boxAnswers = {platform::IDOK};
  f.DeleteConnection->trigger();
  ASSERT_EQ(prompter.boxes.size(), 2u);
  EXPECT_EQ(prompter.boxes[1].caption, QStringLiteral("Удаление подключения"));
  // The question names the connection by its caption, without the part after the equals sign.
  EXPECT_EQ(prompter.boxes[1].text, QStringLiteral("Вы уверены что хотите удалить соединение: 'Первый'"));
  EXPECT_EQ(prompter.boxes[1].flags, platform::MB_OKCANCEL);
  EXPECT_EQ(Items(), QStringList{QStringLiteral("Второй=Opto(2)")});
  // The deleted item was the last in the list, so the selection moves to the one that remains, and
  // the saved index goes from 1 to 0.
  EXPECT_EQ(f.cbConnection->currentIndex(), 0);
  EXPECT_FALSE(f.DeleteConnection->isEnabled());
  EXPECT_EQ(Cfg(QStringLiteral("common"), QStringLiteral("cur_connection")), QStringLiteral("0"));
  EXPECT_EQ(ReadFile(QStringLiteral("connection.cfg")), platform::ToAnsi(QStringLiteral("Второй=Opto(2)\r\n")));
  // The list cannot be emptied from the window.
  f.DeleteConnection->trigger();
  EXPECT_EQ(Items().size(), 1);
}

// A list the user may not write stops each action that changes it, with the writer's box, so a
// macro does not go on as if the list had changed; the file stays as it was.
TEST_F(MainWindowTest, ListActionsFailWhenTheListCannotBeWritten) {
  const QByteArray list = platform::ToAnsi(QStringLiteral("Первый=Opto(1)\r\nВторой=Opto(2)\r\n"));
  WriteFile(QStringLiteral("connection.cfg"), list);
  const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  ASSERT_TRUE(QFile::setPermissions(QStringLiteral("connection.cfg"), readOnly));
  // The folder is open to everybody and the file alone is read-only. A writer that put a new file
  // in the old one's place would succeed here, so the test also shows that the file's own
  // permission is respected.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOwner |
                                                    QFileDevice::ExeGroup | QFileDevice::ExeOther));
  const QString told = CannotWriteFileText(QStringLiteral("connection.cfg"), QString::fromLocal8Bit(std::strerror(EACCES)));
  for (const char* action : {"AddConnection", "EditConnection", "DeleteConnection"}) {
    SCOPED_TRACE(action);
    EXPECT_TRUE(AsUnprivileged([&] {
      Open();
      prompter.boxes.clear();
      // Answers are laid out for each of the three actions: the text serves Add and Edit, and OK
      // serves the question Delete asks first.
      prompter.inputAnswers = {QStringLiteral("Третий=Opto(3)")};
      prompter.boxAnswers = {platform::IDOK};
      const bool done = ExecuteAction(QString::fromLatin1(action));
      // Delete shows its question before the error, so the last box is the one to compare.
      const bool told1 = !prompter.boxes.empty() && prompter.boxes.back().text == told;
      form.reset();
      return !done && told1;
    }));
    EXPECT_EQ(ReadFile(QStringLiteral("connection.cfg")), list);
  }
}

// A macro file that is there but cannot be read is no empty macro: a box names it and the reason,
// and the macro counts as failed.
TEST_F(MainWindowTest, MacroThatCannotBeReadIsToldAndNotRun) {
  WriteConnections({QStringLiteral("Первый=Opto(1)"), QStringLiteral("Второй=Opto(2)")});
  // The macro holds an action that changes the list, so running it would show up either as another
  // box or as a missing item.
  WriteFile(QStringLiteral("job.vlq"), "DeleteConnection\r\n");
  const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                   QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                   QFileDevice::ExeOther;
  ASSERT_TRUE(QFile::setPermissions(dir.path(), all));
  // With write permission alone the file exists and is listed but cannot be opened for reading.
  // The folder is opened to everybody above, so the refusal comes from the file.
  ASSERT_TRUE(QFile::setPermissions(QStringLiteral("job.vlq"), QFileDevice::WriteOwner));
  const QString told = CannotReadFileText(QStringLiteral("job.vlq"), QString::fromLocal8Bit(std::strerror(EACCES)));
  EXPECT_TRUE(AsUnprivileged([&] {
    TMainForm& f = Open();
    const bool ran = f.RunMacro(QStringLiteral("job.vlq"));
    // A failed result, exactly one box with the system's reason and an untouched list are checked
    // together, because the verdict has to leave the wrapper as one value.
    const bool ok = !ran && prompter.boxes.size() == 1 && prompter.boxes[0].text == told && Items().size() == 2;
    form.reset();
    return ok;
  }));
}

// The list goes into its control in one insert, whatever its length (one insert per line made
// the start quadratic: 44 s for 30,000 lines), each line where a sorted insert puts it.
TEST(ConnectionListLoad, OneInsertForTheWholeListInTheSortedOrder) {
  // The lines mix upper and lower case, Latin and Cyrillic, and include an empty line and an exact
  // duplicate, which are the places where a bulk sort could differ from inserting one by one.
  const QStringList lines{QStringLiteral("щит 2=Opto(2)"),          QStringLiteral("Котельная=RS485[3](1)"),
                          QStringLiteral("Щит 2=Opto(3)"),          QStringLiteral("b=XPort(10.0.0.5,10001,200,0,2000)"),
                          QStringLiteral("Opto(1)"),                QStringLiteral("котельная=RS485[4](1)"),
                          QString(),                                QStringLiteral("A=RS232(3)"),
                          QStringLiteral("Щит 2=Opto(3)")};
  QStringList sorted;
  // The expected order is built the slow way, each line put where the sorted insert places it
  // among those before it.
  for (const QString& line : lines) sorted.insert(SortedInsertIndex(sorted, line), line);
  QComboBox small;
  LoadConnectionItems(&small, lines);
  QStringList loaded;
  for (int i = 0; i < small.count(); ++i) loaded << small.itemText(i);
  EXPECT_EQ(loaded, sorted);
  // A combo box selects its first item by itself when an empty one is filled, so no selection here
  // means that the loader takes care of it.
  EXPECT_EQ(small.currentIndex(), -1);

  QStringList big;
  // 7919 shares no factor with 30000, so the products modulo 30000 run through each number from 0
  // to 29999 once, in scattered order. The names are therefore distinct and far from sorted.
  for (int i = 0; i < 30000; ++i)
    big << QStringLiteral("ТП-%1 ввод %2=RS485[%3](%4,9600)").arg((i * 7919) % 30000).arg(i % 2 + 1).arg(i % 254 + 1).arg(i % 8 + 1);
  QComboBox combo;
  // The model emits this signal once per insert, whatever the number of rows, so the count tells
  // one bulk insert from 30,000 single ones without measuring time.
  QSignalSpy inserts(combo.model(), &QAbstractItemModel::rowsInserted);
  LoadConnectionItems(&combo, big);
  EXPECT_EQ(combo.count(), 30000);
  EXPECT_EQ(inserts.count(), 1);
}

TEST_F(MainWindowTest, AddressBoxKeepsToOneByteAndRewritesTheItem) {
  WriteConnections({QStringLiteral("Opto(1)")});
  TMainForm& f = Open();
  // A value above 255 is not cut to the nearest limit; like text that is no number, it turns into
  // 0.
  f.eNetAdr->setText(QStringLiteral("300"));
  EXPECT_EQ(f.eNetAdr->text(), QStringLiteral("0"));
  f.eNetAdr->setText(QStringLiteral("ab"));
  EXPECT_EQ(f.eNetAdr->text(), QStringLiteral("0"));
  EXPECT_EQ(Items(), QStringList{QStringLiteral("Opto(1)")});  // address 0 is what it holds

  f.eNetAdr->setText(QStringLiteral("25"));
  // An item without a name gets an empty one when its address is written: the equals sign appears
  // in front, and the address goes in brackets after the port type. The item keeps its place and
  // the file is rewritten at once.
  EXPECT_EQ(Items(), QStringList{QStringLiteral("=Opto[25](1)")});
  EXPECT_EQ(f.cbConnection->currentIndex(), 0);
  EXPECT_EQ(ReadFile(QStringLiteral("connection.cfg")), QByteArray("=Opto[25](1)\r\n"));

  // Typed letters never reach the box; digits do.
  f.eNetAdr->selectAll();
  for (const QString& key : {QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("7")}) {
    // The events carry a text and no key code, so the letter is turned away by what it would
    // insert. The selected 25 is replaced by the 1, the x is dropped and the 7 is appended, which
    // gives 17.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
    QApplication::sendEvent(f.eNetAdr, &press);
  }
  EXPECT_EQ(f.eNetAdr->text(), QStringLiteral("17"));
  EXPECT_EQ(f.CurrentConnection(), QStringLiteral("=Opto[17](1)"));
}

// Reopened maximised, the window keeps the bounds it had before it was maximised, and closed
// maximised it saves them again (restores are for a real window manager: main_window_x11_tests).
TEST_F(MainWindowTest, PlacementRoundTripKeepsRestoredBoundsOfAMaximisedWindow) {
  WriteFile(QStringLiteral("velmar.cfg"), "[MainForm]\r\nState=3\r\nLeft=0\r\nTop=100\r\nWidth=800\r\nHeight=640\r\n");
  // Joins the saved values into one string, so a single comparison covers the state and the bounds
  // and a failure shows them together.
  const auto saved = [&] {
    QStringList values;
    for (const char* key : {"State", "Left", "Top", "Width", "Height"})
      values << Cfg(QStringLiteral("MainForm"), QLatin1String(key));
    return values.join(QLatin1Char(' '));
  };
  const auto reopen = [&] {
    TMainForm& f = Open();
    f.ShowOnScreen();
    // The maximised state may arrive only after some events, so the loop runs them until it does,
    // for a minute at the longest.
    QDeadlineTimer deadline(60000);
    while (!(f.windowState() & Qt::WindowMaximized) && !deadline.hasExpired()) QApplication::processEvents();
    EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
    return &f;
  };
  // The second run starts from what the first one saved, so bounds that shift a little on each
  // closing would be caught.
  for (int run = 1; run <= 2; ++run) {
    reopen()->close();
    form.reset();
    EXPECT_EQ(saved(), QStringLiteral("3 0 100 800 640")) << "run " << run;
  }
}

TEST(StatisticsText, ZeroAndCountedExchanges) {
  // With no exchanges there is nothing to divide by; the share and the speed must both read 0,00.
  // The second argument is the decimal separator, a comma here and a point below.
  TExchangeStatistics s;
  const QString zero = StatisticsText(s, QLatin1Char(','));
  EXPECT_EQ(zero, QStringLiteral("\n\nОбщее количество транзакций:\t0"
                                 "\nТранзакции без ошибок:\t\t0"
                                 "\nТранзакции с ошибкой передачи:\t0"
                                 "\nТранзакции с ошибкой приема:\t0"
                                 "\nТранзакции с ошибкой CRC:\t\t0"
                                 "\nТранзакции с эхом:\t\t\t0"
                                 "\nКоличество переданных байт:\t0"
                                 "\nКоличество принятых байт:\t\t0"
                                 "\n% транзакций с ошибками:\t\t0,00"
                                 "\nСредняя скорость обмена(байт/с):\t0,00"
                                 "\n\nОбнулить счетчики ?"));
  s.Requests = 3;
  s.GoodAnswers = 2;
  s.NoAnswers = 1;
  s.BytesSent = 30;
  s.BytesReceived = 70;
  s.FirstExchange = QDateTime(QDate(2026, 12, 17), QTime(10, 0, 0));
  // One failed exchange out of three is 33.33 %. The speed counts bytes both ways over whole
  // seconds: (30 + 70) / 3 = 33.33, whereas 3.999 seconds would give 25.01.
  s.LastGoodAnswer = s.FirstExchange.addMSecs(3999);  // 3 whole seconds
  const QString counted = StatisticsText(s, QLatin1Char('.'));
  EXPECT_TRUE(counted.contains(QStringLiteral("\nОбщее количество транзакций:\t3\n")));
  EXPECT_TRUE(counted.contains(QStringLiteral("\n% транзакций с ошибками:\t\t33.33\n")));
  EXPECT_TRUE(counted.contains(QStringLiteral("\nСредняя скорость обмена(байт/с):\t33.33\n")));
  // Under a second between the first exchange and the last answer: no speed.
  s.LastGoodAnswer = s.FirstExchange.addMSecs(900);
  EXPECT_TRUE(StatisticsText(s, QLatin1Char('.')).contains(QStringLiteral("(байт/с):\t0.00\n")));
}

TEST_F(MainWindowTest, CtrlRightClickOnTheLabelShowsStatisticsAndYesResets) {
  TMainForm& f = Open();
  // The counters are set directly on the device's connection, so no exchange with a meter is
  // needed.
  Device.FConnection->FRequests = 4;
  Device.FConnection->FGoodAnswers = 4;
  // Sends the press straight to the label, which lets the button and the modifier be varied one at
  // a time; neither the right button alone nor Ctrl with the left one may open the box.
  const auto press = [&](Qt::MouseButton b, Qt::KeyboardModifiers m) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), b, b, m);
    QApplication::sendEvent(f.lbConnect, &e);
  };
  press(Qt::RightButton, Qt::NoModifier);
  press(Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(prompter.boxes.empty());
  press(Qt::RightButton, Qt::ControlModifier);  // default answer: No
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, QStringLiteral("Cтатистика обмена"));
  // The first letter of the caption is a Latin C and not the Cyrillic letter that looks the same.
  // Retyping the caption in one alphabet would break the comparison without any visible
  // difference.
  EXPECT_EQ(prompter.boxes[0].caption[0], QLatin1Char('C'));
  EXPECT_EQ(prompter.boxes[0].flags, platform::MB_YESNO | platform::MB_ICONINFORMATION | platform::MB_DEFBUTTON2);
  EXPECT_TRUE(prompter.boxes[0].text.contains(QStringLiteral("Транзакции без ошибок:\t\t4")));
  // Answered with No, the box leaves the counters alone; the Yes below sets them to zero.
  EXPECT_EQ(Device.FConnection->FRequests, 4u);
  prompter.boxAnswers = {platform::IDYES};
  press(Qt::RightButton, Qt::ControlModifier);
  EXPECT_EQ(Device.FConnection->FRequests, 0u);
}

TEST_F(MainWindowTest, TabsFollowTheFamilyTable) {
  TMainForm& f = Open();
  const char* const captions[] = {"Основные", "Энергия", "Потери", "Мощность", "Срезы", "Тарифы", "Календарь",
                                  "Мониторинг", "GSM-модем", "Архив 1", "Архив 2", "Архив 3", "Конфигурация", "Индикация"};
  ASSERT_EQ(f.PageControl->count(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(f.PageControl->tabText(i), QString::fromUtf8(captions[i]));
    QWidget* sheet = f.PageControl->widget(i);
    // The frame has to be a direct child of its sheet; one nested deeper would not be found.
    EXPECT_NE(sheet->findChild<TFrameBase*>(QString(), Qt::FindDirectChildrenOnly), nullptr) << i;
  }
  // Set with the tabs: a window restored minimised is never activated, and a command-line macro
  // still needs its tab.
  ASSERT_NE(f.FCurrentFrame, nullptr);
  EXPECT_STREQ(f.FCurrentFrame->metaObject()->className(), "TFrameMain_3");
  f.FormActivate();
  EXPECT_STREQ(f.FCurrentFrame->metaObject()->className(), "TFrameMain_3");
  // These actions exist as members whatever the family, so what is checked is that they are hidden
  // and not that they are absent.
  for (TAction* a : {f.Write, f.NewParol, f.ConfigLED, f.ControlLoad, f.SetTime, f.ClearComercArh}) EXPECT_FALSE(a->isVisible());
  EXPECT_TRUE(f.SyncTime->isVisible());
}

TEST_F(MainWindowTest, TabChangesSwitchTheFileActions) {
  TMainForm& f = Open();
  f.FormActivate();
  EXPECT_TRUE(f.Read->isEnabled());
  EXPECT_TRUE(f.Auto->isEnabled());

  // Changing the index is enough to switch the current frame, the file actions and their texts; no
  // further call is needed.
  f.PageControl->setCurrentIndex(1);  // energy
  EXPECT_STREQ(f.FCurrentFrame->metaObject()->className(), "TFrameEnergy_3");
  EXPECT_TRUE(f.SaveToXLS->isVisible());
  EXPECT_EQ(f.SaveToXLS->text(), QStringLiteral("Сохранить таблицу энергии в формате .xls"));
  EXPECT_FALSE(f.LoadFromFile->isVisible());
  EXPECT_FALSE(f.Auto->isEnabled());

  f.PageControl->setCurrentIndex(6);  // calendar
  EXPECT_FALSE(f.SaveToXLS->isVisible());
  EXPECT_TRUE(f.LoadFromFile->isVisible());
  EXPECT_EQ(f.LoadFromFile->text(), QStringLiteral("Загрузить календарь и сезоны из файла"));
  EXPECT_EQ(f.SaveToFile->text(), QStringLiteral("Сохранить календарь и сезоны в файле"));
  // Enabled and visible are separate: this tab offers Write, but the family hides it. The shortcut
  // test below relies on the same tab.
  EXPECT_TRUE(f.Write->isEnabled());
  EXPECT_FALSE(f.Write->isVisible());

  f.PageControl->setCurrentIndex(13);  // display mask: trailing and doubled blanks kept
  EXPECT_EQ(f.SaveToFile->text(), QStringLiteral("Сохранить настройку индикатора в файле "));
  EXPECT_EQ(f.LoadFromFile->text(), QStringLiteral("Загрузить настройку индикатора  из файла"));

  f.PageControl->setCurrentIndex(8);  // GSM: an empty table
  for (TAction* a : {f.SaveToFile, f.SaveToXLS, f.LoadFromFile, f.PrintChart, f.PrintTable}) EXPECT_FALSE(a->isVisible());

  f.PageControl->setCurrentIndex(9);  // archive: Read only
  // Here the tab itself does not offer Write, so it is disabled as well as hidden, unlike on the
  // calendar tab.
  EXPECT_TRUE(f.Read->isEnabled());
  EXPECT_FALSE(f.Write->isEnabled());
  EXPECT_FALSE(f.Write->isVisible());
  EXPECT_TRUE(f.PrintTable->isVisible());
  EXPECT_EQ(f.PrintTable->text(), QStringLiteral("Печать архива"));
  // The File menu shows what the tab offers.
  QStringList shown;
  // Collects the entries a user would see, in menu order; separators are left out because they
  // carry no text to compare.
  for (QAction* a : f.mnuFile->actions())
    if (a->isVisible() && !a->isSeparator()) shown << a->text();
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Чтение"), QStringLiteral("Сохранить архив в файле"),
                                QStringLiteral("Печать архива"), QStringLiteral("Выход")}));
}

TEST_F(MainWindowTest, CurrentValuesPopupLeavesTheWindowsActionsAlone) {
  TMainForm& f = Open();
  f.resize(1000, 700);
  f.show();
  f.FormActivate();
  QApplication::processEvents();
  auto* frame = qobject_cast<TFrameMainBase*>(f.FCurrentFrame);
  ASSERT_NE(frame, nullptr);
  // Lists the actions of the frame's pop-ups that are open right now. Two open at once would both
  // contribute, so the second pass also shows that the first pop-up has gone.
  const auto shownItems = [&] {
    QStringList names;
    for (QMenu* m : frame->findChildren<QMenu*>())
      if (m->isVisible())
        for (QAction* a : m->actions()) names << a->objectName();
    return names;
  };
  // The menu's entries are taken before the first click, as the state each pass must find
  // unchanged.
  const QStringList fileMenu = [&] {
    QStringList shown;
    for (QAction* a : f.mnuFile->actions())
      if (a->isVisible() && !a->isSeparator()) shown << a->text();
    return shown;
  }();
  ASSERT_TRUE(fileMenu.contains(QStringLiteral("Печать графика")));
  const struct {
    QWidget* Where;
    QStringList Items;
  } clicks[] = {{frame->asgMomentary, {QStringLiteral("SaveToFile"), QStringLiteral("PrintTable")}},
                {frame->Chart, {QStringLiteral("PrintChart")}}};
  for (const auto& c : clicks) {
    // A signal is an ordinary member function, so calling it emits the request without a real
    // mouse click.
    c.Where->customContextMenuRequested(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(shownItems(), c.Items) << c.Where->objectName().toStdString();
    // The pop-up offers fewer entries than the window, yet the window's own actions must stay
    // visible; hiding them to shorten the pop-up would take them out of the File menu too.
    for (TAction* a : {f.SaveToFile, f.PrintTable, f.PrintChart}) EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
    QStringList now;
    for (QAction* a : f.mnuFile->actions())
      if (a->isVisible() && !a->isSeparator()) now << a->text();
    EXPECT_EQ(now, fileMenu);
  }
}

// A meter of the current values tab whose total active power is `watts`.
std::string CurrentValuesMeter(int watts) {
  // Only the first number of read 8 varies; the other answers are the same for each meter, so two
  // meters differ in their trend by this value alone.
  return "serial 20014455\naddress 1\nversion 4.10\nread 0 = 01 01\n"
         "read 15 = dt:2026-01-02T03:04:05 00 00\nread 14 = dt:2026-01-02T03:04:05 07 00\n"
         "read 33 = 00 05 01 03\nanswer 4 33 = 00 00 00 00 00\n"
         "read 52 = f32:1 f32:1 01 02 00 01 03 00 00 01 00 03\n"
         "read 10 = f32:230 f32:231 f32:229\nread 11 = f32:5 f32:4.5 f32:5.25\n"
         "read 8 = f32:" + std::to_string(watts) + " f32:1 f32:1 f32:1\nread 9 = f32:0 f32:0 f32:0 f32:0\n"
         "read 12 = f32:1 f32:1 f32:1\nread 56 = f32:240 f32:120 f32:120\nread 13 = f32:50\n";
}

TEST_F(MainWindowTest, AnotherConnectionStartsTheCurrentValuesTrendAgain) {
  metersim::MeterSim first, second;
  std::string error;
  ASSERT_TRUE(first.LoadFixtureText(CurrentValuesMeter(1000), &error)) << error;
  ASSERT_TRUE(second.LoadFixtureText(CurrentValuesMeter(2000), &error)) << error;
  // The simulators choose their ports, and 0 would mean that none was opened. The ports go into
  // the connection list, so both have to be started before the window is.
  const uint16_t a = first.StartTcp(), b = second.StartTcp();
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  WriteConnections({QStringLiteral("A=XPort[1](127.0.0.1,%1,400,0,2000)").arg(a),
                    QStringLiteral("B=XPort[1](127.0.0.1,%1,400,0,2000)").arg(b)});
  TMainForm& f = Open();
  f.FormActivate();
  auto* frame = qobject_cast<TFrameMainBase*>(f.FCurrentFrame);
  ASSERT_NE(frame, nullptr);
  const auto sums = [&] {
    QList<double> ys;
    for (const auto& p : frame->Trend().Points(3)) ys << p.Y;
    return ys;
  };
  // A failed read prints the first message box, since the result alone would not tell why.
  ASSERT_TRUE(ExecuteAction(QStringLiteral("Read"))) << (prompter.boxes.empty() ? "" : prompter.boxes[0].text.toStdString());
  ASSERT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(sums(), (QList<double>{1.0, 1.0}));

  f.cbConnection->setCurrentIndex(1);
  f.cbConnectionSelect();
  ASSERT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(sums(), (QList<double>{2.0}));  // the other meter's line starts on its own
  // The chart's own series must start again together with the trend's data; one without the other
  // would leave the old line on the screen.
  EXPECT_EQ(frame->Series()[3]->count(), 1);
  ASSERT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(sums(), (QList<double>{2.0, 2.0}));

  f.cbConnection->setCurrentIndex(0);
  f.cbConnectionSelect();
  ASSERT_TRUE(ExecuteAction(QStringLiteral("Read")));
  // Returning to the first meter does not bring its earlier points back: one value is left after
  // one read, not three.
  EXPECT_EQ(sums(), (QList<double>{1.0}));
  first.Stop();
  second.Stop();
}

TEST_F(MainWindowTest, HoldCountdownFitsItsPanel) {
  TMainForm& f = Open();
  f.resize(1000, 700);
  f.show();
  QApplication::processEvents();
  const int widths[] = {25, 300, 170, 200};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.StatusBar->PanelLabel(i)->width(), widths[i]) << i;
  QLabel* panel = f.StatusBar->PanelLabel(3);
  // With no hold counting, the window's one-second tick empties panel 3 and could do so between
  // the write and the grab.
  f.ConnectTimer->stop();
  // The numbers differ in width, and the three-digit one is the longest text the panel is asked to
  // hold here.
  for (int seconds : {11, 88, 888}) {
    const QString text = QStringLiteral("До разрыва связи осталось %1 с").arg(seconds);
    f.SetStatusPanelText(3, text);
    QApplication::processEvents();
    // A framed label leaves half an "x" before left-aligned text.
    const int room = panel->contentsRect().width() - 2 * panel->margin() - panel->fontMetrics().horizontalAdvance('x') / 2;
    // The first check is by font metrics. The scan of the picture below confirms it on what is
    // really painted.
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(text), room) << seconds;
    // On screen: the last column of ink ends before the panel's inside does.
    const QImage image = panel->grab().toImage();
    ASSERT_EQ(panel->text(), text) << seconds;
    const QRect inside = panel->contentsRect();
    // The top right corner inside the frame is taken as the background, on the assumption that no
    // letter reaches it.
    const QColor background = image.pixelColor(inside.right(), inside.top());
    // The scan goes column by column from the left, so the last value stored is the rightmost
    // column with a pixel unlike the background. It stays -1 when nothing is painted.
    int lastInk = -1;
    for (int x = inside.left(); x <= inside.right(); ++x)
      for (int y = inside.top(); y <= inside.bottom(); ++y)
        if (image.pixelColor(x, y) != background) lastInk = x;
    EXPECT_GT(lastInk, inside.left()) << seconds;
    // A text cut off by the panel would have ink up to the edge, so the ink must end at least two
    // columns before the last one.
    EXPECT_LT(lastInk, inside.right() - 1) << seconds;
  }
}

// A frame with a ready answer: it records the widget it was asked about and returns `take`, which
// lets a test play both a frame that uses the key and one that declines it.
class KeyFrame : public TFrameBase {
 public:
  explicit KeyFrame(QWidget* owner) : TFrameBase(owner) {}
  bool DialogKey(QWidget* active) override {
    asked = active;
    ++calls;
    return take;
  }
  QWidget* asked = nullptr;
  int calls = 0;
  bool take = true;
};

TEST_F(MainWindowTest, TabKeyGoesToTheCurrentTabFirst) {
  TMainForm& f = Open();
  f.show();
  QApplication::setActiveWindow(&f);
  // The sheet becomes the frame's Qt parent and deletes it along with the window, so the plain
  // `new` needs no matching delete. The pointer to the current frame is then set by hand, without
  // a change of tab.
  auto* frame = new KeyFrame(f.PageControl->widget(0));
  f.FCurrentFrame = frame;
  // Escape is not passed on: the answer is false although the frame would accept whatever it is
  // asked about.
  EXPECT_FALSE(f.CMDialogKey(Qt::Key_Escape));
  EXPECT_TRUE(f.CMDialogKey(Qt::Key_Tab));
  f.eNetAdr->setFocus();
  QApplication::processEvents();
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  // This time the key takes the usual way of a key press. The frame must be asked with the focused
  // widget, and because it takes the key, the focus does not move on to the next control.
  QApplication::sendEvent(f.eNetAdr, &tab);
  EXPECT_EQ(frame->asked, f.eNetAdr);
  EXPECT_EQ(QApplication::focusWidget(), f.eNetAdr);
  frame->take = false;
  EXPECT_FALSE(f.CMDialogKey(Qt::Key_Tab));
  // Without a current frame there is nobody to ask, and the key is left to the usual handling.
  f.FCurrentFrame = nullptr;
  EXPECT_FALSE(f.CMDialogKey(Qt::Key_Tab));
}

TEST_F(MainWindowTest, KeysRunTheirActionsAlsoWhenHidden) {
  TMainForm& f = Open();
  f.show();
  QApplication::setActiveWindow(&f);
  f.FormActivate();
  QApplication::processEvents();
  std::map<std::string, int> runs;
  // Each action's work is replaced by a counter, so the keys can be tried without a meter or a
  // dialog. `runs` is captured by reference and `a` by value, because the loop variable changes.
  for (TAction* a : {f.Write, f.Read, f.RepeatLastMacro, f.AddConnection, f.EditConnection})
    a->OnExecute = [&runs, a] { ++runs[a->objectName().toStdString()]; };
  const auto key = [&](Qt::Key k) { QTest::keyClick(&f, k, Qt::ControlModifier); };

  f.PageControl->setCurrentIndex(6);  // calendar: Write offered, though the family hides it
  ASSERT_FALSE(f.Write->isVisible());
  key(Qt::Key_W);
  key(Qt::Key_R);
  key(Qt::Key_L);  // an action in no menu
  key(Qt::Key_N);  // actions of the connection list's pop-up
  key(Qt::Key_E);
  // Comparing the whole map shows that each of the five ran exactly once.
  EXPECT_EQ(runs, (std::map<std::string, int>{
                      {"Write", 1}, {"Read", 1}, {"RepeatLastMacro", 1}, {"AddConnection", 1}, {"EditConnection", 1}}));

  f.PageControl->setCurrentIndex(9);  // archive: Read only
  key(Qt::Key_W);
  // The count stays at 1 from the calendar tab: a key runs a hidden action but not a disabled one.
  EXPECT_EQ(runs["Write"], 1);
}

TEST_F(MainWindowTest, HintsGoToPanelOne) {
  TMainForm& f = Open();
  QStatusTipEvent tip(QStringLiteral("Прочитать | Прочитать с электросчетчика"));
  QApplication::sendEvent(&f, &tip);
  // The panel gets what follows the vertical bar, with the blank after it kept. A hint without a
  // bar, as below, is shown whole.
  EXPECT_EQ(f.StatusPanelText(1), QStringLiteral(" Прочитать с электросчетчика"));
  f.ShowHint(QStringLiteral("без черты"));
  EXPECT_EQ(f.StatusPanelText(1), QStringLiteral("без черты"));
  // The action itself keeps both parts of its hint; the split is made only when the hint is shown.
  EXPECT_EQ(f.Read->statusTip(), QStringLiteral("Прочитать | Прочитать с электросчетчика"));
  EXPECT_EQ(f.StatusBar->PanelCount(), 4);
  EXPECT_EQ(f.StatusBar->PanelLabel(1)->width(), 300);
}

TEST_F(MainWindowTest, MacroFilesFillTheMacroMenu) {
  {
    // Without macro files the menu is hidden. The window is destroyed before the files are
    // written, because the next one has to find them at its start.
    TMainForm& f = Open();
    EXPECT_FALSE(f.mnuMacros->menuAction()->isVisible());
    form.reset();
  }
  WriteFile(QStringLiteral("beta.vlq"), "Read\r\n");
  WriteFile(QStringLiteral("alpha.test.vlq"), "Read\r\n");
  WriteFile(QStringLiteral("other.txt"), "");
  TMainForm& f = Open();
  EXPECT_TRUE(f.mnuMacros->menuAction()->isVisible());
  QStringList captions;
  for (QAction* a : f.mnuMacros->actions()) captions << a->text();
  // Only the last extension is removed, so "alpha.test.vlq" keeps its inner dot. The entries are
  // sorted, not in the order the files were written, and the text file is left out.
  EXPECT_EQ(captions, (QStringList{QStringLiteral("alpha.test"), QStringLiteral("beta")}));
}

TEST_F(MainWindowTest, CommandLineMustNameAnExistingFile) {
  WriteFile(QStringLiteral("run.vlq"), "Read\r\n");
  // The quotes are part of the string and no file bears that name, so no macro is set to run. The
  // bare name below does match the file.
  CommandLine = QStringLiteral("\"run.vlq\"");
  Open();
  EXPECT_FALSE(CommandLineMacroPending);
  form.reset();
  CommandLine = QStringLiteral("run.vlq");
  Open();
  EXPECT_TRUE(CommandLineMacroPending);
}

TEST_F(MainWindowTest, ComponentsCarryTheirNames) {
  TMainForm& f = Open();
  // The names are looked up as Qt object names, so renaming a control or leaving its name unset
  // fails here, even if the member variable still works.
  for (const char* name : {"Panel", "sbRead", "sbAuto", "sbWrite", "lbConnect", "cbConnection", "NetAdrPanel", "eNetAdr",
                           "NetAdrUpDown", "ConnectBtnPanel", "sbConnect", "sbDisconnect", "StatusBar", "PageControl",
                           "Timer", "ConnectTimer", "AutoPopupMenu", "MainMenu", "mnuMacros", "popMenuConnection"})
    EXPECT_NE(f.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Сервис для электросчетчика "));
  EXPECT_FALSE(f.sbConnect->isEnabled());
  EXPECT_FALSE(f.sbDisconnect->isEnabled());
  EXPECT_EQ(f.ActionManager->Actions().size(), 38);
  // The global action manager must be the very one this window owns.
  EXPECT_EQ(MainActionManager, f.ActionManager);
  QStringList menus;
  for (QAction* a : f.MainMenu->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{QStringLiteral("Файл"), QStringLiteral("Макрокоманды"), QStringLiteral("Настройки"),
                                QStringLiteral("Сервис"), QStringLiteral("Помощь")}));
  EXPECT_EQ(f.mnuSettings->actions().front()->text(), QStringLiteral("Настройка основного порта..."));
  EXPECT_TRUE(f.AutoDelay[3]->isChecked());
  EXPECT_EQ(f.AutoDelay[9]->text(), QStringLiteral("10 с"));
  f.show();
  QApplication::processEvents();
  // The connection list ends 15 px left of the address panel.
  EXPECT_EQ(f.cbConnection->geometry().right() + 1 + 15, f.NetAdrPanel->x());
}

TEST_F(MainWindowTest, Screenshot) {
  WriteConnections({QStringLiteral("Тестовый счетчик=XPort[0,3,,0](127.0.0.1,18023)"), QStringLiteral("Opto(1)")});
  // Latin sorts before Cyrillic, so index 1 is the named connection although it stands first in
  // the file.
  TIniFile(dir.path() + QStringLiteral("/velmar.cfg")).WriteInteger(QStringLiteral("common"), QStringLiteral("cur_connection"), 1);
  TMainForm& f = Open();
  f.resize(1280, 720);
  f.show();
  f.FormActivate();
  // The part before the bar is empty, so only the text after it reaches the panel.
  f.ShowHint(QStringLiteral("|Прочитать с электросчетчика"));
  QApplication::processEvents();
  // Saving a picture does not create missing folders, so the path is made first.
  QDir().mkpath(QStringLiteral(VELMAR_SCREENSHOT_DIR));
  const QString path = QStringLiteral(VELMAR_SCREENSHOT_DIR "/main_window.png");
  ASSERT_TRUE(f.grab().save(path));
  // Every tab caption fits the bar.
  QTabBar* bar = f.PageControl->tabBar();
  // Tab 13 is the last of the fourteen, so if its right edge lies within the bar, the ones before
  // it fit as well.
  EXPECT_LE(bar->tabRect(13).right(), bar->width());
}

}  // namespace
