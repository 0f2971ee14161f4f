// The losses tab: decoding, factors and settings, the read against a meter in memory, the frame.
#include "frame_loss.h"
#include "loss_read.h"

#include "advanced_string_grid.h"
#include "clock.h"
#include "clock_check.h"
#include "display_format.h"
#include "fake_meter.h"
#include "ini_file.h"
#include "qstring_print.h"
#include "scripted_prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>


#include <gtest/gtest.h>

namespace {

using Request = std::tuple<int, int, int, int>;

// Expected numbers are written with a point, while the cells use the display separator. The
// parameter is a copy, so replace() leaves the caller's text alone. Every point in the text
// changes, so pass only numbers.
QString Sep(QString text) { return text.replace(QLatin1Char('.'), DisplayDecimalSeparator()); }

TEST(Loss, RecordsFactorsAndTexts) {
  const TLossRecord r = DecodeLossRecord(AnswerOf(Le32({1, 2, 3, 4, 5, 4294967295})), 63);
  // Six 32-bit words, 24 bytes in all: the first three are I2, the last three U2. The last word is
  // the largest unsigned value, so a signed decode would show here.
  EXPECT_EQ(r.I2, (std::array<uint32_t, 3>{1, 2, 3}));
  EXPECT_EQ(r.U2, (std::array<uint32_t, 3>{4, 5, 4294967295u}));
  // Five words are 20 of the 24 bytes and one float is half a scale; both must throw instead of
  // being filled up from elsewhere.
  EXPECT_THROW(DecodeLossRecord(AnswerOf(Le32({1, 2, 3, 4, 5})), 63), Exception);
  EXPECT_THROW(DecodeLossScale(AnswerOf(F32({1}))), Exception);
  EXPECT_FLOAT_EQ(DecodeLossScale(AnswerOf(F32({2, 0.5f}))).U2, 0.5f);

  const struct {
    int unit;
    double factor;
  } units[] = {{0, 1}, {1, 1 / 3600.0}, {2, 1e-6}, {3, 1 / 3.6e9}, {4, 1}};
  // Unit 1 divides by 3600 (seconds to hours), unit 2 by 1000² because the quantity is squared,
  // unit 3 by both: 3600 × 10⁶ = 3.6e9. Index 4 lies past the units and leaves the sums unscaled.
  for (const auto& u : units) EXPECT_DOUBLE_EQ(LossUnitFactor(u.unit), u.factor) << u.unit;
  // KI 10 in А·А·ч with multipliers off: an I2 sum of 36 000 is 1000.
  const TLossFactors f = LossFactors(10, 2, 1, false, 7, 7);
  // The ratio enters squared: 10² ÷ 3600 × 36000 = 1000. With the flag false both sevens are
  // ignored.
  EXPECT_EQ(FormatFixed(36000 * f.FI, 0), "1000");
  EXPECT_DOUBLE_EQ(f.FU, 4 / 3600.0);
  // With ratios of 1 and unit 0 the factor is the multiplier itself, which is therefore applied
  // once and not squared.
  const TLossFactors m = LossFactors(1, 1, 0, true, 2.5, 0.5);
  EXPECT_DOUBLE_EQ(m.FI, 2.5);
  EXPECT_DOUBLE_EQ(m.FU, 0.5);

  EXPECT_EQ(LossHeader(LossUnitItems()[3]), "Потери I2,U2 (кА·кА·ч, кВ·кВ·ч)");
  EXPECT_EQ(LossRowLabel(1, QDateTime(QDate(2026, 3, 4), QTime())), "за 03-2026");
  // 0x3D is 61, the parameter that RefusalsEndTheRead refuses for group 2.
  EXPECT_EQ(LossGroup(2).Param, 0x3D);
}

TEST(Loss, MultiplierTexts) {
  const QString sep = DisplayDecimalSeparator();
  const struct {
    QString text;
    bool number;
    double value;
  } cases[] = {{"2", true, 2}, {"2" + sep + "5", true, 2.5}, {" 3 ", true, 3}, {"", false, 1},
               {"-", false, 1}, {"abc", false, 1},          {"inf", false, 1}};
  // Whatever is not a finite number must act as 1, so that a half-typed field leaves the sums
  // unchanged instead of zeroing them. Blanks around a number are accepted.
  for (const auto& c : cases) {
    double v = 1;
    EXPECT_EQ(ParseMultiplier(c.text, v), c.number) << c.text.toStdString();
    EXPECT_DOUBLE_EQ(MultiplierOf(c.text), c.value) << c.text.toStdString();
  }
  EXPECT_EQ(MultiplierText(1), "1");
  EXPECT_EQ(MultiplierText(1.5), "1" + sep + "5");
}

TEST(Loss, SettingsRanges) {
  QTemporaryDir dir;
  TIniFile ini(dir.filePath("velmar.cfg"));
  // Nothing has been written to this folder yet, so these are the values used when a key is
  // absent.
  EXPECT_EQ(LoadLossSettings(ini).Frmt, 0);
  EXPECT_DOUBLE_EQ(LoadLossSettings(ini).MulU2, 1);
  TLossSettings s;
  s.Msur = 3;
  s.Group = 2;
  s.Frmt = 6;
  s.KiKu = true;
  s.MulI2 = 2.5;
  SaveLossSettings(ini, s);
  const TLossSettings back = LoadLossSettings(ini);
  EXPECT_EQ(back.Msur, 3);
  EXPECT_EQ(back.Group, 2);
  EXPECT_EQ(back.Frmt, 6);
  EXPECT_TRUE(back.KiKu);
  EXPECT_FALSE(back.Koef);
  EXPECT_DOUBLE_EQ(back.MulI2, 2.5);
  // Each value is one above what was just saved and restored (3, 2 and 6). Out of range reads as 0
  // and is not clamped to the highest.
  ini.WriteInteger("loss", "msur", 4);
  ini.WriteInteger("loss", "group", 3);
  ini.WriteInteger("loss", "frmt", 7);
  EXPECT_EQ(LoadLossSettings(ini).Msur, 0);
  EXPECT_EQ(LoadLossSettings(ini).Group, 0);
  EXPECT_EQ(LoadLossSettings(ini).Frmt, 0);
}

// A table in memory that behaves as the read needs: resizing keeps the text of the rows that stay,
// so leftovers of an earlier read remain visible to the tests. SetCell checks no bounds; the row
// must exist before it is written.
class TTestGrid : public TReadGrid {
 public:
  std::vector<QStringList> rows{QStringList(7), QStringList(7)};
  int starts = 0;
  int ColCount() const override { return 7; }
  void SetColCount(int) override {}
  int RowCount() const override { return int(rows.size()); }
  void SetRowCount(int n) override { rows.resize(n, QStringList(7)); }
  void SetCell(int c, int r, const QString& t) override { rows[r][c] = t; }
};

const QDateTime PcNow(QDate(2026, 3, 15), QTime(10, 0, 0));

// The meter and choices for ReadLossTable. Tests change single answers or choices and then call
// Read(); the grid and the state carry over between calls within one test.
class LossRead : public ::testing::Test {
 protected:
  platform::FakeClock clock{PcNow};
  TFakeMeter meter;
  TTestGrid grid;
  TLossState state;
  TLossChoices choices;

  void SetUp() override {
    // With this clock group 0 must skip the comparison and group 1 must fail it. Tests that need
    // another group to go through set parameter 32 to PcNow.
    meter.Set(32, 0, 0, 0, MeterTime(PcNow.addDays(-2)));  // another day
    meter.Set(15, 0, 0, 0, ArhivBytes(PcNow, 0, 0));
    meter.Set(19, 0, 0, 0, MeterTime(QDateTime(QDate(2024, 6, 1), QTime())));
    // Ratios 10 and 100 differ from 1 on purpose: squared to 100 and 10000, they show in the cells
    // as soon as they are applied.
    meter.Set(52, 0, 0, 0, DisplayRecord(true, 10, 100, {1, 3, 9, 1, 3, 0, 0, 1, 0, 2}));
    meter.Set(64, 0, 0, 0, F32({1, 0.5f}));
    meter.SetAny(63, Le32({36000, 0, 0, 7200, 0, 0}));
    choices.Frmt = 3;
  }
  // The callback counts how often the read announces its start, which the tests check through
  // grid.starts.
  TLossOutcome Read() {
    return ReadLossTable(meter, choices, grid, [this] { ++grid.starts; }, state);
  }
};

TEST_F(LossRead, YearsBackWithoutTheClockComparison) {
  choices.Group = 0;
  choices.Msur = 1;
  choices.KiKu = true;
  EXPECT_EQ(Read(), TLossOutcome::Done);
  EXPECT_EQ(clock.FSlept, 0);
  // Labels 2026, 2025, 2024; 2024 lies before the release date (1 June 2024): the last row.
  EXPECT_EQ(meter.log, (std::vector<Request>{{32, 0, 0, 0}, {15, 0, 0, 0}, {19, 0, 0, 0}, {52, 0, 0, 0},
                                             {64, 0, 0, 0}, {63, 0, 0, 0}, {63, 255, 0, 0}, {63, 254, 0, 0}}));
  // Going back a year lowers the index by one modulo 256: 0, 255, 254. Three years and the title
  // row make four.
  ASSERT_EQ(grid.rows.size(), 4u);
  EXPECT_EQ(grid.rows[3][0], "за 2024");
  // 36000 × 100 ÷ 3600 × 1; 7200 × 10000 ÷ 3600 × 0.5.
  EXPECT_EQ(grid.rows[1], QStringList({"за 2026", Sep("1000.000"), Sep("0.000"), Sep("0.000"), Sep("10000.000"),
                                       Sep("0.000"), Sep("0.000")}));
  // Once per read, not once per row.
  EXPECT_EQ(grid.starts, 1);
}

TEST_F(LossRead, RatiosOnlyWhenTickedAndMultipliersOnlyWithKoef) {
  choices.Group = 0;
  choices.MulI2 = 3;
  Read();
  // The display record can be asked for through 52 or 34; a sum of zero rules out both.
  EXPECT_EQ(meter.Count(52) + meter.Count(34), 0);
  // MulI2 is already 3 but Koef is off, so 36000 stays. Ticking Koef gives 36000 × 3 = 108000.
  EXPECT_EQ(grid.rows[1][1], Sep("36000.000"));
  choices.Koef = true;
  Read();
  EXPECT_EQ(grid.rows[1][1], Sep("108000.000"));
}

TEST_F(LossRead, OtherGroupsCompareTheClock) {
  choices.Group = 1;
  EXPECT_EQ(Read(), TLossOutcome::ClockMismatch);
  EXPECT_EQ(clock.FSlept, 5000);
  // The read stops at the mismatch, before it asks for the release date.
  EXPECT_EQ(meter.Count(19), 0);
}

TEST_F(LossRead, RefusalsEndTheRead) {
  meter.Set(32, 0, 0, 0, MeterTime(PcNow));
  // Codes 3 and 5 mean no data and code 2 means not counted. On the first record they give NoData
  // or NotCounted; on a later one code 3 just ends the table as Done, and the day already read
  // stays.
  const struct {
    int param, index, code;
    TLossOutcome outcome;
    size_t rows;
  } cases[] = {
      {64, 0, 3, TLossOutcome::Done, 2},    {64, 0, 5, TLossOutcome::Done, 2},
      {64, 0, 2, TLossOutcome::NotCounted, 2}, {61, 0, 3, TLossOutcome::NoData, 2},
      {61, 0, 5, TLossOutcome::NoData, 2},  {61, 0, 2, TLossOutcome::NotCounted, 2},
      {61, 255, 3, TLossOutcome::Done, 2},  {61, 255, 2, TLossOutcome::NotCounted, 2},
  };
  for (const auto& c : cases) {
    // Entries for exact indexes left by the previous case would otherwise decide this one.
    meter.answers.erase({64, 0, 0, 0});
    meter.answers.erase({61, 0, 0, 0});
    meter.answers.erase({61, 255, 0, 0});
    meter.Set(64, 0, 0, 0, F32({1, 1}));
    meter.SetAny(61, Le32({1, 2, 3, 4, 5, 6}));
    meter.Refuse(c.param, c.index, 0, 0, c.code);
    // Stands for a longer earlier read: the table must shrink from five rows to two and lose its
    // old text.
    grid.rows.assign(5, QStringList(7, "old"));
    choices.Group = 2;
    EXPECT_EQ(Read(), c.outcome) << c.param << " " << c.code;
    EXPECT_EQ(grid.rows.size(), c.rows) << c.param << " " << c.code;
    // Row 1 holds this read's values or nothing, never the earlier read's.
    EXPECT_NE(grid.rows[1][1], "old");
    // Only the cases that refuse index 255 have already written a first day, so only they have a
    // label in row 1.
    EXPECT_EQ(grid.rows[1][0].isEmpty(), c.index == 0) << c.param << " " << c.code;
  }
  // Code 4 is not an outcome of the read; it reaches the caller as an exception.
  meter.Refuse(61, 0, 0, 0, 4);
  EXPECT_THROW(Read(), TDeviceException);
}

TEST_F(LossRead, ShortAnswerIsRefused) {
  meter.Set(32, 0, 0, 0, MeterTime(PcNow));
  // Two words are 8 of the 24 bytes a record needs.
  meter.SetAny(62, Le32({1, 2}));
  choices.Group = 1;
  EXPECT_THROW(Read(), Exception);
  EXPECT_EQ(grid.rows[1][1], QString());
}

class LossFrame : public ::testing::Test {
 protected:
  // Must be set before a frame is created, because the frame takes its settings from velmar.cfg in
  // this folder.
  void SetUp() override { qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8()); }
  void TearDown() override {
    // Destroying a frame writes its settings, so the frames go while the variable still points to
    // the test's folder.
    qDeleteAll(sheet.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  TIniFile Ini() { return TIniFile(dir.filePath(QStringLiteral("velmar.cfg"))); }
  QTemporaryDir dir;
  platform::ScriptedPrompter prompter;
  QWidget sheet;
};

TEST_F(LossFrame, TitleFollowsTheUnitList) {
  auto* f = new TFrameLoss(&sheet);
  EXPECT_EQ(f->FFilePrefix, "LOS");
  EXPECT_EQ(f->lbHeader->text(), "Потери I2,U2 (А·А·с, В·В·с)");
  EXPECT_EQ(f->GetReportTitle(), "Потери I2,U2 (А·А·с, В·В·с) приращение за год");
  f->cbMsur->setCurrentIndex(1);
  EXPECT_EQ(f->lbHeader->text(), "Потери I2,U2 (А·А·ч, В·В·ч)");
  EXPECT_EQ(f->adLossGrid->Cell(1, 0), "Ia2");
  EXPECT_EQ(f->adLossGrid->Cell(6, 0), "Uc2");
  EXPECT_FALSE(f->eMulI2->isEnabled());
  f->cbKoef->setChecked(true);
  EXPECT_TRUE(f->eMulI2->isEnabled());
  EXPECT_TRUE(f->LabelU2->isEnabled());
}

TEST_F(LossFrame, MultiplierEditsLetTheUserType) {
  auto* f = new TFrameLoss(&sheet);
  const QString sep = DisplayDecimalSeparator();
  const struct {
    QString typed;
    // Unfinished input has to give a usable factor at each keystroke: an empty field or a lone
    // minus counts as 1, a zero with its separator already as 0.
    double used;
  } steps[] = {{"", 1}, {"-", 1}, {"0" + sep, 0}, {"0" + sep + "5", 0.5}, {"abc", 1}, {"12", 12}};
  for (const auto& s : steps) {
    f->eMulI2->setText(s.typed);
    EXPECT_EQ(f->eMulI2->text(), s.typed);  // never reset under the user's hands
    EXPECT_DOUBLE_EQ(f->MulI2(), s.used) << s.typed.toStdString();
  }
  f->eMulU2->setText("2" + sep + "5");
  f->cbMsur->setCurrentIndex(3);
  // The destructor saves the settings, so the file can be read only after this. The last typed
  // value, 12, is the one stored.
  delete f;
  const TIniFile ini = Ini();
  EXPECT_DOUBLE_EQ(ini.ReadFloat("loss", "muli2", 0), 12);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("loss", "mulu2", 0), 2.5);
  EXPECT_EQ(ini.ReadInteger("loss", "msur", -1), 3);

  auto* again = new TFrameLoss(&sheet);
  EXPECT_EQ(again->eMulU2->text(), "2" + sep + "5");
  EXPECT_EQ(again->cbMsur->currentIndex(), 3);
}

}  // namespace
