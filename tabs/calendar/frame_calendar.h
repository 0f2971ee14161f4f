/*
 * Declares the tab that ties the month records to their widgets. Read, Write and the file and
 * print calls work on the whole calendar, while the handlers from FrameResize to sgCalMouseMove
 * answer single events on the grid, the month calendar and the write mode.
 */
#pragma once
// The holiday calendar and season dates tab.
#include "calendar_core.h"
#include "frame_base.h"

#include <memory>

class QButtonGroup;
class QCalendarWidget;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPainter;
class QTableWidget;
class QTimeEdit;

class TFrameCalendar : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameCalendar(QWidget* owner);

  void Read() override;
  void Write() override;
  void SaveToFile(const QString& fileName) override;
  void LoadFromFile(const QString& fileName) override;
  void PrintTable() override;
  QString GetReportTitle() override;

  QWidget* Panel1;
  QWidget* PanelForCalendar;
  QCalendarWidget* MonthCalendar;
  QLabel* NameTable;
  QTableWidget* sgCal;
  QWidget* Panel2;
  QLabel* Label1;
  QLabel* Label2;
  QDateEdit* dtSummerDate;
  QTimeEdit* dtSummerTime;
  QLabel* Label3;
  QDateEdit* dtWinterDate;
  QTimeEdit* dtWinterTime;
  QGroupBox* rgWriteMode;
  QButtonGroup* rgWriteModeItems;

  void FrameResize();
  void sgCalDrawCell(QPainter* painter, int col, int row, const QRect& rect);
  void sgCalSelectCell(int col, int row);
  void MonthCalendarClick(const QDate& date);
  void rgWriteModeClick();
  void sgCalMouseMove(const QPoint& pos);

  // The model with the pickers and the write mode as shown.
  TCalendarData Data();
  int WriteMode() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowData();
  std::unique_ptr<QTableWidget> MakeCopy(const TStringTable& table, int tag);

  // The months are current here; the dates and write mode are those of the last read or load,
  // until Data() adds the shown ones.
  TCalendarData FData;
  // Compared by year and month; its day plays no part.
  QDate FLastClick;
};
