#pragma once
// The current values tab: status strip, error banner, the grid of phase values, and the pages
// with the trend chart and the vector diagram.
#include "current_core.h"
#include "current_read.h"
#include "frame_base.h"

class QAction;
class QResizeEvent;
class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineEdit;
class QLineSeries;
class QMenu;
class QTabWidget;
class QValueAxis;
class TAdvancedStringGrid;
class TVectorDiagram;

class TFrameMainBase : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameMainBase(QWidget* owner);
  ~TFrameMainBase() override;

  void Read() override;
  void AutoRead() override;
  void SaveToFile(const QString& fileName) override;
  void PrintChart() override;
  void PrintTable() override;
  void SelectTab(const QString& caption) override;
  QString GetReportTitle() override;
  virtual QString GetTariffName(int tariff);

  QWidget* Panel1;
  QLineEdit* leKwadrant;
  QLineEdit* leTarif;
  QLineEdit* leDateTime;
  QLabel* lbDateTime;
  QWidget* Panel2;
  QLineEdit* leSeason;
  QLineEdit* leBattery;
  TAdvancedStringGrid* asgMomentary;
  QLabel* LabelForError;
  QLabel* NameTable;
  QWidget* Panel3;
  QTabWidget* pcGrafDiag;
  QWidget* GrafSheet;
  QWidget* Panel4;
  QComboBox* cbChartType;
  QChartView* Chart;
  QLineSeries* SeriesA;
  QWidget* DiagSheet;
  TVectorDiagram* VectorDiagram;
  QMenu* ImagePopupMenu;
  QAction* PrintDiagramBtn;
  QAction* OpenExcelBtn;
  QAction* N1;
  QAction* AngleDirectBtn;
  QAction* ZeroAngleBtn;

  void FrameResize();
  void AngleDirectBtnClick();
  void ZeroAngleBtnClick();
  // The popup's items for the grid (save and print the table) or the chart (print the chart),
  // in a menu of its own: the shared actions stay as they are in the main window.
  QMenu* PopupMenuPopup(bool onGrid);

  // Status fields from the status record (quadrant, tariffs, season, battery).
  void ShowStatus(const std::array<uint8_t, 4>& status);
  void ShowErrors(uint16_t errorWord, const QString& message);
  // Adds one point per active series at x; the series follow the trend's points. `step` is one
  // step of the values' display format; points from another connection than the series' start
  // the series again.
  void AddChartPoint(const QDateTime& x, const std::array<double, 4>& values, double step,
                     const QString& connection);
  // Applies the chart type when it differs from the one applied.
  void ApplyChartType();
  const TTrend& Trend() const { return FTrend; }
  QDateTimeAxis* AxisX() const { return FAxisX; }
  QValueAxis* AxisY() const { return FAxisY; }
  std::array<QLineSeries*, 4> Series() const { return FSeries; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void SetAxisRange(const QDateTime& t);
  std::array<QLineSeries*, 4> FSeries{};
  bool FAutoReading = false;

 private:
  QChart* FChart;
  QDateTimeAxis* FAxisX;
  QValueAxis* FAxisY;
  TTrend FTrend;
  int FChartTypeTag = -1;
  int FPanX = -1;
  QString FSeriesConnection;
  QMenu* FPopupShown = nullptr;
};
