#pragma once
// The tariff tab: the main and the reserve schedule, each with its tariff zones per season and
// day type and its calendar of seasons; read, written, saved, loaded and printed one schedule
// at a time.
#include "frame_base.h"
#include "tariff_core.h"

#include <QTabBar>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QTableWidget;
class QWidget;

// Tabs drawn by the tab itself: their caption in Arial, bold while active, centred; rotated by
// 90 degrees on a bar whose tabs are on the left.
class TTariffTabBar : public QTabBar {
  Q_OBJECT
 public:
  explicit TTariffTabBar(bool vertical, QWidget* parent);

 protected:
  QSize tabSizeHint(int index) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool FVertical;
};

class TFrameTarifsBase : public TFrameBase, public TTariffData {
  Q_OBJECT
 public:
  explicit TFrameTarifsBase(QWidget* owner);
  ~TFrameTarifsBase() override;

  void Read() override;
  void Write() override;
  void SaveToFile(const QString& fileName) override;
  void LoadFromFile(const QString& fileName) override;
  void PrintTable() override;
  void ClickButton(const QString& caption) override;
  void SelectTab(const QString& caption) override;
  void SaveGridsToText(const QString& fileName, QTableWidget* grid, QTableWidget* grid2) override;
  void PrintGrids(QTableWidget* grid, QTableWidget* grid2) override;
  QString GetReportTitle() override;

  virtual QString TariffMaskToText(uint8_t mask) = 0;
  virtual uint8_t TextToTariffMask(const QString& text) = 0;

  // 0 main, 1 reserve.
  int CurrentSchedule() const;
  // The option boxes' states from the data of the current schedule.
  void RefreshOptions();

  // ---- components
  TTariffTabBar* SheduleTab;
  QTabWidget* pcTarif;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QWidget* Panel1;
  QLabel* lbHeader;
  QCheckBox* cbDisableChange;
  QCheckBox* cbDisableOverlap;
  QCheckBox* cbDuplicateDays;
  QCheckBox* cbDuplicateSeason;
  QWidget* Panel2;
  QLabel* Label3;
  QComboBox* cbSeason;
  QPushButton* btnClearAll;
  QWidget* PanelForWorkDay;
  QLabel* Label1;
  QTableWidget* dgWorkDay;
  QWidget* PanelForWeekDay;
  QLabel* Label2;
  QTableWidget* dgWeekDay;
  QScrollBar* ScrollBar;
  QTableWidget* sgCal;
  QWidget* DatePanel;
  QLabel* Label4;
  QDateEdit* DateTimePicker;
  QWidget* SeasonPanel;
  QPushButton* SeasonClearBtn;
  QPushButton* MonthSeasonBtn;
  QPushButton* SeasonBtn[TariffSeasons];

  // The season that clicks in the calendar paint, -1 none.
  int FSeasonBrush = -1;
  // The four option boxes' states of each schedule, kept while the other one is shown.
  TTariffOptions FSavedOptions[TariffSchedules];

  // Event handlers.
  void SheduleTabChange(int index);
  void ZoneCellSelected(QTableWidget* grid, int row, int col);
  void CalendarCellSelected(int row, int col);
  void SeasonBtnClick(int season);
  void btnClearAllClick();
  void SeasonClearBtnClick();
  void MonthSeasonBtnClick();
  void cbDisableOverlapClick();
  void cbDuplicateDaysClick();
  void cbDuplicateSeasonClick();
  void ScrollBarChange();
  void DateTimePickerChange();
  void FrameResize();
  // Repaints the zone grids and the calendar.
  void RepaintGrids();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Column count and titles of the zone grids, given by the family.
  void SetZoneColumns(const QStringList& titles);

 private:
  TTariffOptions Options() const;
  void SetOptions(const TTariffOptions& o);
  // The text tables of the current schedule, into the frame's hidden print grids.
  void BuildTextTables();
  void ShowReserveDate();
  void MoveToFault(const TTariffFault& fault);

  int FShownSchedule = 0;
  QTableWidget* FZoneTable;
  QTableWidget* FCalendarTable;
  QTableWidget* FDateTable;
};
