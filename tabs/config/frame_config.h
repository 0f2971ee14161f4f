#pragma once
// The configuration tab: a two-column list of the meter's named settings, edited in place and
// written where they differ from the meter.
#include "config_rows.h"
#include "frame_base.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class TFrameConfigBase : public TFrameBase {
  Q_OBJECT
 public:
  TFrameConfigBase(QWidget* owner, const TConfigParamDef* table, int initialRows);

  void Read() override;
  void Write() override;
  void SaveToFile(const QString& fileName) override;
  void LoadFromFile(const QString& fileName) override;
  void PrintTable() override;
  QString GetReportTitle() override;
  void WriteGridText(QIODevice& stream, QTableWidget* grid) override;

  virtual void CheckDisplayFormat(const TDisplayFormat& format);
  virtual int GetFileRowCount() = 0;

  QLabel* NameTable;
  QTableWidget* vleConfig;
  TConfigRowList FRows;

  // The rows as the list shows them (after a change of the values).
  void ShowRows();

 protected:
  void vleConfigValidate(QTableWidgetItem* item);
  void vleConfigContextPopup(const QPoint& at);

 private:
  bool FShowing = false;
};

class TFrameConfig_3 : public TFrameConfigBase {
  Q_OBJECT
 public:
  explicit TFrameConfig_3(QWidget* owner);

  void Special() override;
  void ClickButton(const QString& caption) override;
  void CheckDisplayFormat(const TDisplayFormat& format) override;
  int GetFileRowCount() override { return 24; }

  QWidget* Panel;
  QPushButton* btnDefault;
};
