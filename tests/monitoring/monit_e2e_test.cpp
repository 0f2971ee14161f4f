// The monitoring tab against the test meter over TCP through Device: tasks, outputs and the
// archive read and written, with the requests checked in the meter's log.
#include "codepage.h"
#include "device.h"
#include "exception.h"
#include "frame_mon_base.h"
#include "grid_text.h"
#include "metersim.h"
#include "mon_outputs.h"
#include "qstring_print.h"
#include "scripted_prompter.h"
#include "slow_access_check.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using metersim::Bytes;

class MonEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    Load("monit.meter");
    port = sim.StartTcp();
    ASSERT_NE(port, 0);
    Device.Connect(QStringLiteral("XPort[1](127.0.0.1,%1,400,0,2000)").arg(port));
    frame = std::make_unique<TFrameMonBase>(&sheet);
  }
  void TearDown() override {
    frame.reset();
    Device.Disconnect();
    sim.Stop();
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  void Load(const char* name) {
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureFile(std::string(MON_FIXTURES "/") + name, &error)) << error;
  }
  // Command, parameter and the bytes after it of every request since the last clear.
  std::vector<Bytes> Log() const {
    std::vector<Bytes> out;
    for (const auto& r : sim.Requests()) {
      Bytes b{r.command, r.parameter};
      b.insert(b.end(), r.args.begin(), r.args.end());
      out.push_back(b);
    }
    return out;
  }
  QString Cell(QTableWidget* grid, int col, int row) const { return GridCell(grid, col, row); }

  QTemporaryDir dir;
  metersim::MeterSim sim;
  uint16_t port = 0;
  platform::ScriptedPrompter prompter;
  QWidget sheet;
  std::unique_ptr<TFrameMonBase> frame;
};

TEST_F(MonEndToEnd, ReadsTheTasksOneByOne) {
  sim.ClearRequests();
  frame->Read();
  const auto log = Log();
  ASSERT_EQ(log.size(), 63u);
  for (int n = 1; n <= 63; ++n) EXPECT_EQ(log[n - 1], Bytes({3, 0x41, uint8_t(n), 0, 0})) << n;
  const QStringList row1 = {"1.", "-", "Напряжение", ">", "250 В", "10 с", "фаза A/B/C", " ", " ", "-", "-", "да", "RL1", "'1'"};
  for (int c = 0; c < MonGridCols; ++c) EXPECT_EQ(Cell(frame->sgMonGrid, c, 1), row1[c]) << c;
  EXPECT_EQ(Cell(frame->sgMonGrid, 4, 3), "XX-XX-XXXX  08:00:00");
  EXPECT_EQ(Cell(frame->sgMonGrid, 7, 5), "P±");
  EXPECT_EQ(Cell(frame->sgMonGrid, 9, 7), "ИЛИ выкл.");
  EXPECT_EQ(frame->FTasks[1].Status, 0x01);  // the busy mark is gone, the state stays
  EXPECT_EQ(Cell(frame->sgMonGrid, 2, 8), "-");
  EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(MonEndToEnd, AnEditedTableIsWrittenWithAccessOpenedAndClosed) {
  frame->Read();
  ASSERT_TRUE(frame->OpenEditor(11, 4));  // "Архив": "да" to "нет"
  frame->Combo->setCurrentIndex(0);
  frame->CloseEditor(true);
  sim.ClearRequests();
  frame->Write();
  const auto log = Log();
  ASSERT_EQ(log.size(), 65u);
  EXPECT_EQ(log.front()[0], 31);  // the password
  EXPECT_EQ(log.back(), Bytes({32, 0, 0}));
  for (int n = 1; n <= 63; ++n) {
    TMonTask sent = frame->FTasks[n];
    sent.Status = 0x80;
    Bytes expected{16, 0x41, uint8_t(n)};
    const auto* p = reinterpret_cast<const uint8_t*>(&sent);
    expected.insert(expected.end(), p, p + 16);
    EXPECT_EQ(log[n], expected) << n;
    EXPECT_EQ(frame->FTasks[n].Status, 0) << n;
  }
  EXPECT_EQ(log[4][2 + 12], 0x00);  // task 4's flags: the archive bit cleared
  frame->Read();
  EXPECT_EQ(Cell(frame->sgMonGrid, 11, 4), "нет");
}

// The meter grants the write access, but its answer is slow and the user gives up meanwhile:
// access must not stay open at the meter.
TEST_F(MonEndToEnd, CancelWhileTheAccessCheckIsAnsweredEndsTheSession) {
  const TStreamTimeout shorter(2000);
  sim.ClearRequests();
  {
    TWait wait;
    CancelDuringTheNextAccessCheck(sim);
    EXPECT_THROW(frame->Write(), Exception);
  }
  const auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.front()[0], 31);
  EXPECT_EQ(log.back(), Bytes({32, 0, 0}));
  EXPECT_EQ(sim.AccessLevel(), -1);
}

// A new tab's table is whole: 63 empty tasks, as a cleared one.
TEST_F(MonEndToEnd, ANewTabWritesItsEmptyTasks) {
  sim.ClearRequests();
  frame->Write();
  const auto log = Log();
  ASSERT_EQ(log.size(), 65u);
  EXPECT_EQ(log.front()[0], 31);
  EXPECT_EQ(log.back(), Bytes({32, 0, 0}));
  for (int n = 1; n <= 63; ++n) {
    Bytes expected{16, 0x41, uint8_t(n)};
    expected.resize(expected.size() + 15, 0);
    expected.push_back(0x80);
    EXPECT_EQ(log[n], expected) << n;
  }
}

TEST_F(MonEndToEnd, ATableThatWasNotReadWholeIsNotWritten) {
  const QString saved = dir.filePath("tasks.txt");
  frame->Read();
  frame->SaveToFile(saved);
  sim.SetAnswer(3, 0x41, {10}, {}, 3);
  EXPECT_THROW(frame->Read(), TDeviceException);
  EXPECT_EQ(Cell(frame->sgMonGrid, 2, 9), "-");
  EXPECT_EQ(Cell(frame->sgMonGrid, 0, 10), "10 ");
  sim.ClearRequests();
  try {
    frame->Write();
    ADD_FAILURE() << "written";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Таблица мониторинга прочитана не полностью. Прочитайте ее из счетчика или загрузите из файла.");
  }
  EXPECT_TRUE(Log().empty());
  // A cleared or loaded table may be written: that is the user's choice.
  for (const auto& makeWhole : std::vector<std::function<void()>>{[&] { frame->ClickButton(QString()); },
                                                                 [&] { frame->LoadFromFile(saved); }}) {
    sim.SetAnswer(3, 0x41, {10}, {}, 3);  // the writes below replace it
    ASSERT_THROW(frame->Read(), TDeviceException);
    makeWhole();
    sim.ClearRequests();
    frame->Write();
    EXPECT_EQ(Log().size(), 65u);
  }
}

TEST_F(MonEndToEnd, DamagedTasksStayEmptyAndAMeterWithoutMonitoringIsToldOnce) {
  sim.SetAnswer(3, 0x41, {2}, {}, 5);
  frame->Read();
  EXPECT_EQ(frame->FTasks[2], TMonTask{});
  EXPECT_EQ(Cell(frame->sgMonGrid, 2, 3), "Дата и Время");
  EXPECT_TRUE(prompter.boxes.empty());

  sim.SetAnswer(3, 0x41, {}, {}, 2);
  sim.SetAnswer(3, 0x41, {1}, {}, 2);
  sim.ClearRequests();
  frame->Read();
  EXPECT_EQ(Log().size(), 1u);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Предупреждение");
  EXPECT_EQ(prompter.boxes[0].text, "Счетчик не поддерживает мониторинг параметров сети!");
}

TEST_F(MonEndToEnd, TheWriteAccessIsClosedWhenTheMeterRefusesATask) {
  Load("monit_refusing.meter");
  frame->Read();
  sim.ClearRequests();
  EXPECT_THROW(frame->Write(), TDeviceException);
  const auto log = Log();
  ASSERT_EQ(log.size(), 5u);  // password, tasks 1 to 3, end of session
  EXPECT_EQ(log.back(), Bytes({32, 0, 0}));
}

TEST_F(MonEndToEnd, AMeterRefusingTheWriteIsToldOnceAndTheAccessEnds) {
  Load("monit_nowrite.meter");
  frame->Read();
  sim.ClearRequests();
  frame->Write();
  const auto log = Log();
  ASSERT_EQ(log.size(), 3u);  // password, task 1, end of session
  EXPECT_EQ(log[1][0], 16);
  EXPECT_EQ(log.back(), Bytes({32, 0, 0}));
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text, "Счетчик не поддерживает мониторинг параметров сети!");
}

TEST_F(MonEndToEnd, InnerTabsChooseTheActionsAndTheAutoPoll) {
  frame->SetupPage->setCurrentWidget(frame->ReleSheet);  // as the user picks it
  EXPECT_TRUE(frame->FActions == TFrameActionSet({faRead, faAuto, faWrite}));
  frame->SetupPage->setCurrentWidget(frame->ArchiveSheet);
  EXPECT_TRUE(frame->FActions == TFrameActionSet({faRead}));
  sim.ClearRequests();
  frame->AutoRead();  // nothing on "Архив"
  frame->Write();
  EXPECT_TRUE(Log().empty());
  frame->SetupPage->setCurrentWidget(frame->SetupSheet);
  EXPECT_TRUE(frame->FActions == TFrameActionSet({faRead, faWrite}));
  frame->SelectTab(QStringLiteral("Нет такой"));
  EXPECT_EQ(frame->SetupPage->currentWidget(), frame->SetupSheet);

  // The auto-poll on "Реле" drops pending requests.
  frame->SelectTab(QStringLiteral("Реле"));
  frame->AutoRead();
  frame->sgReleGridMouseDown(3, 6);
  frame->AutoRead();
  EXPECT_EQ(GridCell(frame->sgReleGrid, 3, 6), "");
  EXPECT_FALSE(frame->FOutputs[5] & 0x30);
}

TEST_F(MonEndToEnd, TheArchiveIsPrintedFromItsMenuAndAFailedExportRestoresTheTaskKey) {
  frame->SelectTab(QStringLiteral("Архив"));
  frame->Read();
  const QString pdf = dir.filePath("archive.pdf");
  qputenv("VELMAR_PRINT_PDF", pdf.toUtf8());
  frame->PrintTable();  // prints nothing on this tab
  EXPECT_FALSE(QFile::exists(pdf));
  frame->PrintArc->trigger();
  qunsetenv("VELMAR_PRINT_PDF");
  ASSERT_TRUE(QFile::exists(pdf));
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(printed.contains(QStringLiteral("Архив мониторинга параметров"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Изменение конфигурации мониторинга"))) << printed.toStdString();
  EXPECT_TRUE(prompter.boxes.empty());

  EXPECT_THROW(frame->SaveToXLS(dir.filePath("no/such/folder/archive.xls")), std::exception);
  EXPECT_EQ(frame->FFilePrefix, "MON");
  EXPECT_EQ(frame->GetReportTitle(), "Таблица мониторинга параметров");
  // From the menu the failure is shown in a box.
  prompter.fileAnswers.push_back(dir.filePath("no/such/folder/archive.txt"));
  frame->SaveArcTxt->trigger();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Ошибка");
  ASSERT_EQ(prompter.fileRequests.size(), 1u);
  EXPECT_TRUE(prompter.fileRequests[0].fileName.startsWith("MONA")) << prompter.fileRequests[0].fileName.toStdString();
  EXPECT_EQ(frame->FFilePrefix, "MON");
}

TEST_F(MonEndToEnd, ShortAnswersAreRefused) {
  sim.SetAnswer(3, 0x41, {1}, {1, 2, 3});
  try {
    frame->Read();
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), ShortAnswerText(0x41, 3, 16));
  }
  frame->SelectTab(QStringLiteral("Реле"));
  sim.SetAnswer(3, 0x43, {1}, {0x48});
  EXPECT_THROW(frame->Read(), Exception);
  frame->SelectTab(QStringLiteral("Архив"));
  sim.SetAnswer(3, 0x42, {255}, Bytes(23, 0));
  EXPECT_THROW(frame->Read(), Exception);
}

TEST_F(MonEndToEnd, OutputsAreReadAndSwitchedByHand) {
  frame->SelectTab(QStringLiteral("Реле"));
  EXPECT_TRUE(frame->FActions.Contains(faWrite));  // the actions of "Настройка" stay
  EXPECT_FALSE(frame->FActions.Contains(faAuto));
  sim.ClearRequests();
  frame->AutoRead();
  ASSERT_EQ(Log().size(), 8u);
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(Log()[n - 1], Bytes({3, 0x43, uint8_t(n), 0, 0}));
  const QStringList rows[] = {{"LED", "выключено", "'1'", "", ""}, {"LP+", "", "", "", ""},
                              {"LP-", "включено", "'0'", "", ""},  {"LQ+", "-", "", "", ""},
                              {"LQ-", "-", "", "", ""},           {"RL1", "включено", "'1'", "", ""},
                              {"RL2", "вручную", "'0'", "", "30"}, {"RL3", "выключено", "'0'", "", ""}};
  for (int n = 1; n <= 8; ++n)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(Cell(frame->sgReleGrid, c, n), rows[n - 1][c]) << n << "," << c;

  // RL1 to '1' for 3 s; LED to '0' with the time typed as 300; LP- three clicks: no request.
  frame->sgReleGridMouseDown(3, 6);
  EXPECT_EQ(Cell(frame->sgReleGrid, 3, 6), "'1'");
  EXPECT_EQ(Cell(frame->sgReleGrid, 4, 6), "3");
  frame->sgReleGridMouseDown(3, 1);
  frame->sgReleGridMouseDown(3, 1);
  EXPECT_EQ(Cell(frame->sgReleGrid, 3, 1), "'0'");
  frame->sgReleGridMouseDown(4, 1);
  ASSERT_FALSE(frame->DelayEdit->isHidden());
  frame->DelayEdit->setText(QStringLiteral("300"));
  EXPECT_TRUE(frame->DelayEditKeyDown(Qt::Key_Return));
  EXPECT_EQ(Cell(frame->sgReleGrid, 4, 1), "255");
  for (int i = 0; i < 3; ++i) frame->sgReleGridMouseDown(3, 3);
  EXPECT_EQ(Cell(frame->sgReleGrid, 3, 3), "");
  frame->sgReleGridMouseDown(3, 2);  // an output that does not exist is not clickable
  EXPECT_EQ(Cell(frame->sgReleGrid, 3, 2), "");

  sim.ClearRequests();
  frame->Write();
  const auto log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0][0], 31);
  EXPECT_EQ(log[1], Bytes({16, 0x43, 1, 0x10, 255}));
  EXPECT_EQ(log[2], Bytes({16, 0x43, 6, 0x30, 3}));
  EXPECT_EQ(log[3], Bytes({32, 0, 0}));

  frame->Read();
  EXPECT_EQ(Cell(frame->sgReleGrid, 1, 6), "вручную");
  EXPECT_EQ(Cell(frame->sgReleGrid, 2, 6), "'1'");
  EXPECT_EQ(Cell(frame->sgReleGrid, 4, 6), "3");
  EXPECT_EQ(Cell(frame->sgReleGrid, 1, 1), "вручную");
  EXPECT_EQ(Cell(frame->sgReleGrid, 3, 1), "");
}

// The meter keeps its archive at indexes 255 down to 193 and refuses index 0; index 250 is damaged.
TEST_F(MonEndToEnd, TheArchiveIsReadFrom255DownAndDescribed) {
  frame->SelectTab(QStringLiteral("Архив"));
  sim.ClearRequests();
  frame->Read();
  const auto log = Log();
  ASSERT_EQ(log.size(), 63u);
  for (int k = 0; k < 63; ++k) EXPECT_EQ(log[k], Bytes({3, 0x42, uint8_t(255 - k), 0, 0})) << k;
  const QStringList rows[] = {
      {"16-12-26 18:42:07", "*", "1", "-", "Напряжение фазы A/B/C больше 250 В в течение 10 с", "RL1 = '1'"},
      {"16-12-26 12:00:00", "*", "", "-", "Ручное управление реле RL2 в течение 30 с", "RL2 = '1'"},
      {"15-12-26 09:30:00", "", "", "-", "Изменение конфигурации мониторинга", ""},
      {"14-12-26 23:05:10", "", "2", "-", "Ток фазы A больше 5 А в течение 5 с  И активно Задание 1", ""},
      {"14-12-26 08:00:00", "*", "5", "AB",
       "Мощность активная P± 30 мин. усреднения больше 5 кВт в течение 60 с", "RL3 = '1'"},
      {"01-01-01 00:00:00", "", "", "", "", ""},  // index 250: a damaged block
      {"13-12-26 07:15:00", "", "9", "-", "Неизвестное событие (40)  И включено Реле RL3", ""},
      {"12-12-26 06:00:00", "*", "12", "-", "Задание 5 активно  ИЛИ неактивно Задание 12", ""},
  };
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Cell(frame->sgArcGrid, c, r + 1), rows[r][c]) << r << "," << c;
  EXPECT_EQ(Cell(frame->sgArcGrid, 0, 63), "01-01-01 00:00:00");
  EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(MonEndToEnd, ATableSavedAndLoadedBackIsTheSameAndABadFileChangesNothing) {
  frame->Read();
  const QString path = dir.filePath("tasks.txt");
  frame->SaveToFile(path);
  const TStringTable before = TableFromGrid(frame->sgMonGrid);
  frame->ClickButton(QStringLiteral("Очистить"));
  EXPECT_EQ(GridCell(frame->sgMonGrid, 2, 1), "-");
  frame->LoadFromFile(path);
  const TStringTable after = TableFromGrid(frame->sgMonGrid);
  for (int r = 0; r < MonGridRows; ++r) EXPECT_EQ(after.Row(r), before.Row(r)) << r;

  // One bad cell: refused with the one text, the table as it was.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray bytes = f.readAll();
  f.close();
  bytes.replace(platform::ToAnsi(QStringLiteral("|фаза A/B/C ")), platform::ToAnsi(QStringLiteral("|фаза A/B/D ")));
  const QString bad = dir.filePath("bad.txt");
  QFile b(bad);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.write(bytes);
  b.close();
  const TMonTasks tasks = frame->FTasks;
  try {
    frame->LoadFromFile(bad);
    ADD_FAILURE() << "loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Указанный файл не таблица мониторинга параметров");
  }
  EXPECT_EQ(frame->FTasks, tasks);
  EXPECT_EQ(TableFromGrid(frame->sgMonGrid).Row(1), before.Row(1));

  // A saved archive has six columns: not a task table.
  frame->SelectTab(QStringLiteral("Архив"));
  const QString archive = dir.filePath("archive.txt");
  frame->SaveToFile(archive);
  EXPECT_EQ(frame->FFilePrefix, "MON");
  frame->LoadFromFile(archive);  // nothing on this tab
  frame->SelectTab(QStringLiteral("Настройка"));
  EXPECT_THROW(frame->LoadFromFile(archive), Exception);
  EXPECT_EQ(frame->GetReportTitle(), "Таблица мониторинга параметров");
}

}  // namespace
