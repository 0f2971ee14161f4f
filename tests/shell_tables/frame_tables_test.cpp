// The tab frame base's table services: the identity read first, the dialogs, and the files.
#include "action.h"
#include "frame_base.h"
#include "grid_text.h"

#include "clock.h"
#include "codepage.h"
#include "scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The smallest concrete frame: the prefix ends up at the front of proposed file names and in the
// dialog masks, and the title becomes the first line of a saved text.
class TTestFrame : public TFrameBase {
 public:
  TTestFrame() : TFrameBase(nullptr) { FFilePrefix = "ENR"; }
  QString GetReportTitle() override { return QStringLiteral("Энергия"); }
};

// A main action list with a ReadHash that fills the identity and counts its runs.
class FrameTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainActionManager = &FManager;
    FReadHash = new TAction("ReadHash", "Special", &FManager);
    // Takes the place of a real meter read by writing the global identity texts directly. The
    // counter lets a test tell whether an operation ran the read at all.
    FReadHash->OnExecute = [this] {
      ++FReadHashRuns;
      MeterType = QStringLiteral("CE-3 ВМ 5-100A  ");
      MeterSerial = "0012345678";
      MeterUserNumber = "00000001";
    };
    // The identity texts are globals, so they are cleared here; otherwise values left by an
    // earlier test could satisfy a check.
    MeterType = MeterSerial = MeterUserNumber = QString();
    FGrid.setItem(0, 0, new QTableWidgetItem("A"));
    FGrid.setItem(0, 1, new QTableWidgetItem("Bcd"));
    FGrid.setItem(1, 0, new QTableWidgetItem("1"));
    FGrid.setItem(1, 1, new QTableWidgetItem("22"));
  }
  // The global points at a member of this fixture and would dangle once the fixture is destroyed.
  void TearDown() override { MainActionManager = nullptr; }

  TActionManager FManager{nullptr};
  TAction* FReadHash = nullptr;
  int FReadHashRuns = 0;
  QTableWidget FGrid{2, 2};
  QTemporaryDir FDir;
  platform::FakeClock FClock{QDateTime(QDate(2026, 12, 7), QTime(9, 5))};
};

}  // namespace

TEST_F(FrameTablesTest, SaveAsksWithTheDialogAndWritesTheFreshIdentity) {
  platform::ScriptedPrompter prompter;
  // Answers are used up in order, one per dialog: the first save is cancelled, the second gets a
  // path.
  prompter.fileAnswers.push_back(std::nullopt);  // Cancel
  prompter.fileAnswers.push_back(FDir.filePath("ENR0012345678.txt"));
  TTestFrame frame;

  frame.SaveGridsToText("", &FGrid, nullptr);
  EXPECT_TRUE(QDir(FDir.path()).isEmpty());
  frame.SaveGridsToText("", &FGrid, nullptr);

  // Two runs for two saves, so the cancelled one read the identity as well: the read comes before
  // the dialog, which needs the serial number for its proposed name.
  EXPECT_EQ(FReadHashRuns, 2);
  ASSERT_EQ(prompter.fileRequests.size(), 2u);
  // The proposed name carries the serial number the identity read has just given.
  EXPECT_EQ(prompter.fileRequests[1].fileName, "ENR0012345678");
  EXPECT_EQ(prompter.fileRequests[1].title, QStringLiteral("Сохранение таблицы"));
  QFile f(FDir.filePath("ENR0012345678.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = platform::FromAnsi(f.readAll());
  EXPECT_TRUE(text.startsWith(QStringLiteral("Энергия\r\n\r\nТип прибора:         CE-3 ВМ 5-100A  \r\n")));
  EXPECT_TRUE(text.endsWith("+--+----+\r\n|1 |22  |\r\n+--+----+\r\n\r\n"));
}

TEST_F(FrameTablesTest, FailedIdentityReadKeepsTheTextsReadBefore) {
  FReadHash->OnExecute = [this] {
    ++FReadHashRuns;
    // The action reports failure through its Tag, not by an exception, and leaves the identity
    // texts alone.
    FReadHash->Tag = -1;
  };
  MeterSerial = "7777777777";
  TTestFrame frame;
  // A path given by the caller is used as it is, without asking for a name.
  frame.SaveGridsToText(FDir.filePath("x.txt"), &FGrid, nullptr);
  EXPECT_EQ(FReadHashRuns, 1);
  QFile f(FDir.filePath("x.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("7777777777"));
}

TEST_F(FrameTablesTest, LoadCancelledGivesFalseAndLoadsNothing) {
  platform::ScriptedPrompter prompter;
  TTestFrame frame;
  // No answer was queued, and the dialog then counts as cancelled.
  EXPECT_FALSE(frame.LoadGridsFromText("", &FGrid, nullptr));
  ASSERT_EQ(prompter.fileRequests.size(), 1u);
  EXPECT_EQ(prompter.fileRequests[0].filter, QStringLiteral("Таблица электросчетчика|ENR*.TXT;ENR*.VLZ"));
  EXPECT_EQ(FGrid.rowCount(), 2);
  EXPECT_EQ(FReadHashRuns, 0);

  const QString path = FDir.filePath("t.txt");
  // The same grid is passed twice, so the file holds two tables and the load below can fill both
  // targets.
  frame.SaveGridsToText(path, &FGrid, &FGrid);
  QTableWidget a, b;
  EXPECT_TRUE(frame.LoadGridsFromText(path, &a, &b));
  // GridCell takes the column before the row, the reverse of QTableWidget::setItem.
  EXPECT_EQ(GridCell(&b, 1, 1), "22");
}

TEST_F(FrameTablesTest, WorkbookAndPrintoutRunTheIdentityRead) {
  platform::ScriptedPrompter prompter;
  const QString xls = FDir.filePath("ENR0012345678.xls");
  {  // an earlier export the user agreed to overwrite in the dialog
    QFile old(xls);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  prompter.fileAnswers.push_back(xls);
  TTestFrame frame;
  frame.SaveGridToXLS("", &FGrid);
  EXPECT_EQ(prompter.fileRequests.at(0).title, QStringLiteral("Сохранение таблицы в формате XLS"));
  QFile written(xls);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // "PK" opens every ordinary zip container, so the workbook is a zip-based one although its name
  // ends in .xls.
  EXPECT_EQ(written.read(2), "PK");  // the new workbook, under the name that was asked about
  // One file in the directory shows that the export left no temporary file and added no second
  // extension.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{"ENR0012345678.xls"});

  const QString pdf = FDir.filePath("p.pdf");
  qputenv("VELMAR_PRINT_PDF", pdf.toLocal8Bit());
  frame.PrintGrids(&FGrid, nullptr);
  // The environment belongs to the whole process, so the variable must not outlive this call.
  qunsetenv("VELMAR_PRINT_PDF");
  // One run for the workbook and one for the printout.
  EXPECT_EQ(FReadHashRuns, 2);
  EXPECT_TRUE(QFile::exists(pdf));
}
