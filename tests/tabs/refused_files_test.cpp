// A refused file changes nothing: every tab that loads a table shows (and would write) what it
// held before. The files are what the program saved from the test meter's demo data, each broken
// in one place after data a partial load would already have taken.
#include "clock.h"
#include "codepage.h"
#include "configurator.h"
#include "exception.h"
#include "family_configurator.h"
#include "frame_base.h"
#include "qstring_print.h"
#include "scripted_prompter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

// The saved table as text, to compare line by line.
QStringList Saved(const QString& path) { return platform::FromAnsi(ReadBytes(path)).split(QStringLiteral("\r\n")); }

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

TEST(RefusedFiles, LeaveTheTabAsItWas) {
  const struct {
    const char* what;
    int frameId;
    const char* selectTab;  // the schedule or page the file is loaded into
    const char* file;
    const char* cell;  // the last place it occurs is broken
    const char* broken;
    const char* error;
  } cases[] = {
      {"tariffs: valid zones, a calendar cell SX", 4, "", "TAR10523467.txt", "|S1  ", "|SX  ",
       "Указанный файл не таблица тарифов"},
      {"tariffs: reserve date 31-02-27", 4, "Резервные", "TAR10523467_reserve.txt", "|01-01-27", "|31-02-27",
       "Указанный файл не таблица тарифов"},
      {"calendar: a season date that is none", 5, "", "CAL10523467.txt", "|25.10.2026", "|2X.10.2026",
       "Cчитанный файл не таблицы календаря и сезонов"},
      {"display mask: a cut manual table", 10, "", "IND10523467.txt", "|Накопленная энергия   ",
       "+Накопленная энергия   ", "Cчитанный файл не конфигурация индикации"},
      {"configuration: a cut table", 9, "", "CFG10523467.txt", "|Сетевой адрес", "+Сетевой адрес",
       "Cчитанный файл не таблица конфигурации"},
      {"monitoring: a threshold 25O", 17, "", "MON10523467.txt", "|250 В", "|25O В",
       "Указанный файл не таблица мониторинга параметров"},
      {"monitoring: a duration 1O", 17, "", "MON10523467.txt", "|10 с", "|1O с",
       "Указанный файл не таблица мониторинга параметров"},
      {"monitoring: a task number out of its row", 17, "", "MON10523467.txt", "|63 ", "|64 ",
       "Указанный файл не таблица мониторинга параметров"},
  };
  InstallFamilyConfigurator();
  platform::FakeClock clock{QDateTime(QDate(2026, 12, 17), QTime(9, 0, 0))};
  platform::ScriptedPrompter prompter;
  for (const auto& c : cases) {
    QTemporaryDir dir;
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    QWidget sheet;
    std::unique_ptr<TFrameBase> frame(Configurator->CreateFrame(c.frameId, &sheet));
    frame->resize(1000, 700);
    if (*c.selectTab) frame->SelectTab(QString::fromUtf8(c.selectTab));
    const QString before = dir.filePath("before.txt"), after = dir.filePath("after.txt");
    frame->SaveToFile(before);

    const QString original = QStringLiteral(TABS_FILES "/") + c.file;
    QByteArray bytes = ReadBytes(original);
    const QByteArray cell = platform::ToAnsi(QString::fromUtf8(c.cell));
    const qsizetype at = bytes.lastIndexOf(cell);
    ASSERT_GE(at, 0) << c.what;
    bytes.replace(at, cell.size(), platform::ToAnsi(QString::fromUtf8(c.broken)));
    const QString broken = dir.filePath("broken.txt");
    WriteBytes(broken, bytes);
    try {
      frame->LoadFromFile(broken);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.error)) << c.what;
    }
    frame->SaveToFile(after);
    EXPECT_EQ(Saved(after), Saved(before)) << c.what;

    // The whole file loads and changes the tab: the refusal above is what kept it.
    frame->LoadFromFile(original);
    frame->SaveToFile(after);
    EXPECT_NE(Saved(after), Saved(before)) << c.what;
    frame.reset();
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  EXPECT_TRUE(prompter.boxes.empty());
}

}  // namespace
