// The configuration frame in-process: a read, edits committed in the list, the bold keys of a
// computed format.
#include "device.h"
#include "frame_config.h"
#include "meter_tab_test.h"
#include "qstring_print.h"
#include "slow_access_check.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

class ConfigFrame : public TMeterTabTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartMeter(CONFIG_FIXTURES "/config.meter")); }
  int Row(TFrameConfig_3* f, const char* name) { return f->FRows.IndexOf(QString::fromUtf8(name)) + 1; }
};

TEST_F(ConfigFrame, EditsAreCheckedWhenCommitted) {
  auto* frame = new TFrameConfig_3(&sheet);
  frame->Read();
  ASSERT_EQ(frame->vleConfig->rowCount(), 38);
  frame->vleConfig->item(Row(frame, "KI"), 1)->setText("600/5");
  EXPECT_EQ(frame->FRows.GetRowText("KI"), "120");
  EXPECT_EQ(frame->vleConfig->item(Row(frame, "KI"), 1)->text(), "120");
  frame->vleConfig->item(Row(frame, "Сетевой адрес"), 1)->setText("300");
  EXPECT_EQ(frame->FRows.GetRowText("Сетевой адрес"), "0");
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text, "Сетевой адрес должен быть в диапазоне 0...255");
  // Display-only rows cannot be edited or selected.
  EXPECT_FALSE(frame->vleConfig->item(Row(frame, "Тип интерфейса"), 1)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(frame->vleConfig->item(Row(frame, "Вид паритета"), 1)->flags() & Qt::ItemIsEditable);
}

// The meter grants the write access, but its answer is slow and the user gives up meanwhile:
// nothing is written and access does not stay open at the meter.
TEST_F(ConfigFrame, CancelWhileTheAccessCheckIsAnsweredEndsTheSession) {
  auto* frame = new TFrameConfig_3(&sheet);
  frame->Read();
  frame->vleConfig->item(Row(frame, "Сетевой адрес"), 1)->setText("7");
  const TStreamTimeout shorter(2000);
  const size_t from = sim.Requests().size();
  {
    TWait wait;
    CancelDuringTheNextAccessCheck(sim);
    EXPECT_THROW(frame->Write(), Exception);
  }
  QStringList written;
  for (const QString& r : RequestLog(from))
    if (!r.startsWith(QStringLiteral("3/"))) written << r.section(QLatin1Char(' '), 0, 0);
  EXPECT_EQ(written, (QStringList{"31/0", "32/0"}));
  EXPECT_EQ(sim.AccessLevel(), -1);
}

TEST_F(ConfigFrame, SpecialMakesTheChangedKeysBold) {
  auto* frame = new TFrameConfig_3(&sheet);
  frame->Read();
  frame->Special();
  // KI 123.45678 and 10 A: current with one decimal (was three); voltage 57.7 V keeps one.
  EXPECT_EQ(frame->FRows.GetRowText("Ток: формат числа"), "0000000.0");
  EXPECT_TRUE(frame->vleConfig->item(Row(frame, "Ток: формат числа"), 0)->font().bold());
  EXPECT_FALSE(frame->vleConfig->item(Row(frame, "Напряжение: формат числа"), 0)->font().bold());
  EXPECT_FALSE(frame->vleConfig->item(Row(frame, "KI"), 0)->font().bold());
}

// The keys are never cut: the key column is as wide as its longest key, bold ones included, and
// the value column takes the rest of the list.
TEST_F(ConfigFrame, TheKeyColumnHoldsEveryKeyAndTheValuesTakeTheRest) {
  auto* frame = new TFrameConfig_3(&sheet);
  sheet.resize(800, 600);
  frame->resize(800, 600);
  sheet.show();
  frame->Read();
  frame->Special();  // a few keys turn bold
  QApplication::processEvents();
  QTableWidget* list = frame->vleConfig;
  ASSERT_EQ(list->rowCount(), 38);
  const int keys = list->columnWidth(0);
  // What the list itself needs to show each key whole, in its own font.
  EXPECT_GE(keys, static_cast<QAbstractItemView*>(list)->sizeHintForColumn(0));
  for (int r = 0; r < list->rowCount(); ++r) {
    const QTableWidgetItem* key = list->item(r, 0);
    EXPECT_LE(QFontMetrics(key->font()).horizontalAdvance(key->text()), keys) << key->text().toStdString();
  }
  EXPECT_LT(keys, list->viewport()->width() / 2);
  EXPECT_EQ(keys + list->columnWidth(1), list->viewport()->width());
}

}  // namespace
