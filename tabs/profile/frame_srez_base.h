#pragma once
// The load profile tab: energy slices of a chosen period as a step chart and a table, as
// energy or as average power, in up to six directions.
#include "frame_base.h"
#include "grid_wheel.h"
#include "srez_read.h"

#include <QElapsedTimer>

class QAreaSeries;
class QButtonGroup;
class QCategoryAxis;
class QChart;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineSeries;
class QSplitter;
class QTimeEdit;
class QValueAxis;
class QWidget;
class TAdvancedStringGrid;
class TFrameSrezBase;
class TPanningChartView;
class TSrezStairsItem;

// What Read feeds: slices go into the store and the table as they arrive, and the chart
// follows now and then.
class TSrezFrameSink : public TSrezSink {
 public:
  explicit TSrezFrameSink(TFrameSrezBase& frame);
  ~TSrezFrameSink() override;
  void Begin() override;
  void AddSlice(const QDateTime& t, const TSrezSlice& slice) override;
  void Close(const QDateTime& stop) override;

 private:
  TFrameSrezBase& F;
  QElapsedTimer FSinceRefresh;
};

class TFrameSrezBase : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameSrezBase(QWidget* owner);
  ~TFrameSrezBase() override;

  void Read() override;
  void SaveToFile(const QString& fileName) override;
  void SaveToXLS(const QString& fileName) override;
  void PrintChart() override;
  void PrintTable() override;
  QString GetReportTitle() override;

  QWidget* Panel1;
  QLabel* lbHeader;
  QWidget* PanelForTblSrez;
  TAdvancedStringGrid* SrezTbl;
  QLabel* Label3;
  QWidget* Panel3;
  TPanningChartView* SrezChart;
  QAreaSeries* SeriesForPplus;
  QAreaSeries* SeriesForPminus;
  QAreaSeries* SeriesForQplus;
  QAreaSeries* SeriesForQminus;
  QSplitter* Splitter1;
  QGroupBox* gbStart;
  QDateEdit* dtpStartDate;
  QLabel* lbPrefix;
  QTimeEdit* dtpStartTime;
  QLabel* Label1;
  QGroupBox* GroupBox1;
  QLabel* Label2;
  QLabel* Label4;
  QDateEdit* dtpStopDate;
  QTimeEdit* dtpStopTime;
  QGroupBox* gbDirect;
  QCheckBox* cbActivP;
  QCheckBox* cbActivM;
  QCheckBox* cbReactivP;
  QCheckBox* cbReactivM;
  QGroupBox* rgKind;
  QGroupBox* GroupBox2;
  QCheckBox* cbKoef;
  QCheckBox* cbFormat;
  QComboBox* cbMsur;
  QComboBox* cbFrmt;
  QLabel* Label5;
  QLabel* Label6;
  QAreaSeries* SeriesForPplusminus;
  QAreaSeries* SeriesForQplusminus;
  QCheckBox* cbActivPM;
  QCheckBox* cbReactivPM;

  // rgKind's item index: 0 energy, 1 power.
  int KindIndex() const;
  void SetKindIndex(int index);
  // The direction boxes and their series by position (A±, R±, A+, A-, R+, R-).
  QCheckBox* DirectionBox(int position) const;
  QAreaSeries* DirectionSeries(int position) const;
  // What the last Read set and read.
  const TSrezSetup& Setup() const { return FSetup; }
  const TSrezProfile& Profile() const { return FProfile; }
  const TSrezDisplay& Display() const { return FDisplay; }
  // What paints the series' stairs in the chart.
  TSrezStairsItem* StairsItem() const { return FStairs; }

  // The popup menu as the table (false) or the chart (true) shows it.
  QMenu* PopupMenuPopup(bool onChart);
  void DirectClick();
  void rgKindClick();
  void cbFormatClick();
  void PanelForTblSrezResize();
  void dtpStartDateChange();
  void dtpStopDateChange();
  void SrezTblMouseWheelDown();
  void SrezTblMouseWheelUp();
  void RefillTable();
  void AddSummaryRows();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TWheelSteps FWheelSteps;
  friend class TSrezFrameSink;
  void RestoreSettings();
  void SaveSettings();
  TSrezDirections Ticked() const;
  TSrezChoices Choices() const;
  void WriteValueCells(int row);
  void RefillSeries();
  // The time axis over chart x from..to, labelled on the meter's wall clock.
  void SetTimeRange(qint64 from, qint64 to);

  QButtonGroup* FKindButtons;
  QCategoryAxis* FTimeAxis;
  QValueAxis* FValueAxis;
  TSrezStairsItem* FStairs = nullptr;
  TSrezSetup FSetup;
  TSrezProfile FProfile;
  TSrezDisplay FDisplay;
  QMenu* FPopupShown = nullptr;
};
