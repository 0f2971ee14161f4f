#pragma once
// The configuration tab's rows as values (no widgets): row access by name, the display-format
// rows, the checks of a committed edit, the loaded file, and the meter's Read and Write.
#include "config_core.h"
#include "display_format.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TStringTable;
class TTabMeter;

class TConfigRowList {
 public:
  struct TRow {
    const TConfigParamDef* Def;
    QString Value;
    bool Changed = false;
    bool PickStyle = false;
  };

  TConfigRowList(const TConfigParamDef* table, int initialRows);

  const std::vector<TRow>& Rows() const { return FRows; }
  int IndexOf(const QString& name) const;
  bool Has(const QString& name) const { return IndexOf(name) >= 0; }
  // Display-only: read-only with the plain style.
  static bool DisplayOnly(const TRow& row) { return row.Def->ReadOnly && !row.PickStyle; }
  static QStringList PickList(const TRow& row);

  void SetRowValue(const QString& name, const QString& text);
  void SetRowPick(const QString& name, int index);
  void SetRowStyle(const QString& name, bool pickList);
  QString GetRowText(const QString& name) const;
  qint64 GetRowInt(const QString& name, qint64 fallback) const;
  double GetRowFloat(const QString& name, double fallback) const;
  int GetRowPickIndex(const QString& name) const;
  void EnsureRow(const QString& name);
  void RemoveRow(const QString& name);
  void ClearValues();
  void ClearChanged();

  // KI and KU: a fraction is resolved in its row first; a ratio whose text is still the one shown
  // keeps the exact value shown.
  TDisplayFormat ReadDisplayFormat();
  void ShowDisplayFormat(const TDisplayFormat& format);

  // A committed edit of the row: returns the error to show (empty when none) and may replace the
  // value. A bad KI or KU throws.
  QString ValidateEdit(const QString& name, QString& value) const;

  // A loaded table (title row included); throws when it is not a configuration table.
  void LoadTable(const TStringTable& table, int fileRowCount);

  bool FMarkChanges = false;

 private:
  TRow* Find(const QString& name);
  const TRow* Find(const QString& name) const;
  float ResolveRatio(const QString& name);

  const TConfigParamDef* FTable;
  std::vector<TRow> FRows;
  QString FShownText[2];  // KI, KU as last shown
  float FShownValue[2] = {1, 1};
};

namespace config {

extern const char* const SliceRow;   // "Ответ на запрос несуществующего среза"
extern const char* const LossesRow;  // "Функция учета потерь I2,U2"

void ReadConfig(TConfigRowList& rows, TTabMeter& meter);
// `checkFormat` turns a refused display format (status 2) into its reason; the refusal itself is
// raised when it returns.
void WriteConfig(TConfigRowList& rows, TTabMeter& meter, const std::function<void(const TDisplayFormat&)>& checkFormat);

}  // namespace config
