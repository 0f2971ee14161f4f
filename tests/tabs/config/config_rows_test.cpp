// The configuration rows without a meter: committed edits, the display-format rows and the two
// layouts of a saved file.
#include "config_rows.h"

#include "exception.h"
#include "grid_text.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

namespace {

// Callers get a new list each time, so values, change marks and extra rows set in one test block
// cannot reach the next.
TConfigRowList NewRows() { return TConfigRowList(config::Rows_3, config::FixedRowCount); }

// ValidateEdit takes the typed text by reference and leaves in it the text to keep: "600/5"
// becomes "120". A refused edit is replaced too, by "1" for the ratios and "0" for the address, so
// the kept text is checked in the error cases as well.
TEST(ConfigRowsTest, CommittedEdits) {
  const struct {
    const char* row;
    const char* typed;
    const char* kept;
    const char* error;  // nullptr: none
  } cases[] = {
      {"KI", "600/5", "120", nullptr},
      {"KU", "1/3", "0.33333334", nullptr},  // let through here, refused by the record
      {"KI", "0.5", "1", "KI и KU должны быть числами больше 1"},
      {"KU", "5/0", "1", "KI и KU должны быть числами больше 1"},
      {"KI", "abc", "1", "KI и KU должны быть числами больше 1"},
      {"Сетевой адрес", "255", "255", nullptr},
      {"Сетевой адрес", "256", "0", "Сетевой адрес должен быть в диапазоне 0...255"},
      {"Сетевой адрес", "", "0", "Сетевой адрес должен быть в диапазоне 0...255"},
  };
  // One const list serves all the cases because checking an edit does not store it in the list.
  const TConfigRowList rows = NewRows();
  for (const auto& c : cases) {
    QString value = QString::fromUtf8(c.typed), error;
    try {
      error = rows.ValidateEdit(QString::fromUtf8(c.row), value);
    } catch (const Exception& e) {
      // A refusal may come back as the returned text or as an exception. Both end up in the same
      // variable, and the table does not care which way was used.
      error = e.Message();
    }
    EXPECT_EQ(value, QString::fromUtf8(c.kept)) << c.typed;
    EXPECT_EQ(error, c.error ? QString::fromUtf8(c.error) : QString()) << c.typed;
  }
}

// The floats are compared exactly, so the text in a ratio row must carry enough digits to give the
// same float again: 123.45678f is shown as "123.45678" and read back unchanged.
TEST(ConfigRowsTest, RatiosReadBackAsShownAndFractionsResolve) {
  TConfigRowList rows = NewRows();
  TDisplayFormat f;
  f.KI = 123.45678f;
  f.KU = 1.1f;
  f.EnergyUnit = 1;
  f.PowerMultiplier = 9;
  rows.ShowDisplayFormat(f);
  EXPECT_EQ(rows.GetRowText("KI"), "123.45678");
  TDisplayFormat back = rows.ReadDisplayFormat();
  EXPECT_EQ(back.KI, f.KI);
  EXPECT_EQ(back.KU, f.KU);
  EXPECT_EQ(back.PowerMultiplier, 9);
  EXPECT_EQ(rows.GetRowText("Энергия: единица измерения"), "кВт·ч");

  // SetRowValue stores the fraction as typed. ReadDisplayFormat resolves it to 0.75 in the row
  // itself and then throws because the ratio is below 1, so the row keeps the resolved text after
  // the failure.
  rows.SetRowValue("KU", "3/4");
  EXPECT_THROW(rows.ReadDisplayFormat(), Exception);
  EXPECT_EQ(rows.GetRowText("KU"), "0.75");
  // KU must be valid again, or its own error would hide the one expected from the multiplier row.
  rows.SetRowValue("KU", "2");
  rows.SetRowValue("Мощность: множитель", "256");
  try {
    rows.ReadDisplayFormat();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ошибка в строке: Мощность: множитель");
  }
}

// The first ShowDisplayFormat runs before marking is turned on and only sets the texts to compare
// with. The second differs in one field, and the marks it leaves must outlast turning FMarkChanges
// off.
TEST(ConfigRowsTest, MarkedUpdatesSetTheFlagOnlyWhereTheTextChanged) {
  TConfigRowList rows = NewRows();
  TDisplayFormat f;
  rows.ShowDisplayFormat(f);
  f.CurrentFormat = 1;
  rows.FMarkChanges = true;
  rows.ShowDisplayFormat(f);
  rows.FMarkChanges = false;
  for (const auto& r : rows.Rows())
    EXPECT_EQ(r.Changed, QString::fromUtf8(r.Def->Name) == "Ток: формат числа") << r.Def->Name;
}

// A saved table: the title row, then `values` in order, then named extra rows.
TStringTable File(const QStringList& values, const QList<QPair<QString, QString>>& extra = {}) {
  // Two columns, name and value, with one more row for the title: 24 values and 2 extras make 27
  // rows.
  TStringTable t(2, int(values.size() + extra.size()) + 1);
  t.SetCell(0, 0, "Параметр");
  t.SetCell(1, 0, "Значение");
  for (int i = 0; i < values.size(); ++i) {
    // Names are given by position, so a list with a value left out needs its later names corrected
    // by the caller.
    t.SetCell(0, i + 1, QString::fromUtf8(config::Rows_3[i].Name));
    t.SetCell(1, i + 1, values[i]);
  }
  for (int i = 0; i < extra.size(); ++i) {
    t.SetCell(0, int(values.size()) + 1 + i, extra[i].first);
    t.SetCell(1, int(values.size()) + 1 + i, extra[i].second);
  }
  return t;
}

TEST(ConfigRowsTest, BothFileLayoutsMapToTheirRows) {
  QStringList current;
  // Each value carries its row number in the file, so a check such as KI being "v14" shows which
  // file row was used.
  for (int i = 1; i <= 24; ++i) current << QStringLiteral("v%1").arg(i);
  current[4] = "  ID0042";
  {
    TConfigRowList rows = NewRows();
    rows.LoadTable(File(current, {{"Ответ на запрос несуществующего среза", "нулевой срез"},
                                  {"Функция учета потерь I2,U2", "разрешена"}}),
                   24);
    EXPECT_EQ(rows.GetRowText("ID пользователя"), "  ID0042");
    EXPECT_EQ(rows.GetRowText("KI"), "v14");
    EXPECT_EQ(rows.GetRowText("Ответ на запрос несуществующего среза"), "нулевой срез");
    EXPECT_EQ(rows.Rows().size(), 37u);
    // A row that the list has but the file lacks shows "?" after loading.
    EXPECT_EQ(rows.GetRowText("Модуль расширения"), "?");
  }
  {
    // The older layout has no row 12: 23 values after the title.
    QStringList older = current;
    // Index 11 is row 12, so "v12" goes and row 12 of the file now holds "v13".
    older.removeAt(11);
    TStringTable t = File(older);
    // File() named these rows as if nothing were missing. From row 12 on each takes the next name,
    // Rows_3[12] for row 12, to match its shifted value.
    for (int i = 12; i <= 23; ++i) t.SetCell(0, i, QString::fromUtf8(config::Rows_3[i].Name));
    TConfigRowList rows = NewRows();
    // This extra row exists before loading and is not in the file, so loading must remove it.
    rows.EnsureRow("Функция учета потерь I2,U2");
    rows.LoadTable(t, 24);
    EXPECT_EQ(rows.GetRowText("Число стоп-бит"), "v11");
    EXPECT_EQ(rows.GetRowText("Формат коэф. тока и напряжения"), "только целое число");
    EXPECT_EQ(rows.GetRowText("KU"), "v13");
    EXPECT_EQ(rows.GetRowText("Ток: единица измерения"), "v24");
    EXPECT_EQ(rows.GetRowText("Ответ на запрос несуществующего среза"), "?");
    EXPECT_FALSE(rows.Has("Функция учета потерь I2,U2"));
  }
  // The older layout has 24 rows with its title, so 23 is one too few; the other table has a
  // column too many.
  for (const TStringTable& bad : {TStringTable(2, 23), TStringTable(3, 30)}) {
    TConfigRowList rows = NewRows();
    try {
      rows.LoadTable(bad, 24);
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Cчитанный файл не таблица конфигурации");
    }
  }
}

}  // namespace
