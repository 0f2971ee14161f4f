#pragma once
// The event archive tabs: the last 33 records of one archive, one column per event.
#include "advanced_string_grid.h"
#include "arhiv_core.h"
#include "frame_base.h"
#include "grid_wheel.h"

#include <QTableWidget>

#include <memory>

class QFontMetrics;
class QLabel;
class QPainter;

// Where a title cell's text goes, and the title as its lines there: word-wrapped, each line cut
// with an ellipsis where it does not fit, whatever is left after the last line that fits put on
// that line.
QRect ArhivTitleArea(const QRect& cell);
QStringList ArhivTitleLines(const QString& title, const QFontMetrics& fm, const QSize& area);

class TFrameArhiv : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameArhiv(QWidget* owner);

  void Read() override;
  void SaveToFile(const QString& fileName) override;
  void PrintTable() override;
  QString GetReportTitle() override;

  QLabel* lbHeader;
  TAdvancedStringGrid* dgEvents;

  void FrameResize();
  void dgEventsDrawCell(QPainter* painter, int col, int row, const QRect& rect);
  void dgEventsMouseDown(Qt::MouseButton button, int col, int row);
  void dgEventsMouseWheelDown();
  void dgEventsMouseWheelUp();

  // The copy that is saved and printed; the caller owns it.
  std::unique_ptr<QTableWidget> MakeTextCopy();

  int Param() const { return FParam; }
  int Version() const { return FVersion; }
  int SetView() const { return FSetView; }
  int ReadingRow() const { return FReadingRow; }
  const TArhivRecordSet& RecordSet(int set) const { return FSets[set]; }

 protected:
  // The descendants' choice.
  void SetArchive(uint8_t param, const QString& fileKey, const QString& title, int columns);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TWheelSteps FWheelSteps;
  void Repaint();

  uint8_t FParam = ArhivStateParam;
  TArhivRecordSet FSets[2];
  int FVersion = 400;
  int FSetView = 0;
  int FReadingRow = -1;
};

class TFrameArhivPhases_3 : public TFrameArhiv {
  Q_OBJECT
 public:
  explicit TFrameArhivPhases_3(QWidget* owner);
};

class TFrameArhivState_3 : public TFrameArhiv {
  Q_OBJECT
 public:
  explicit TFrameArhivState_3(QWidget* owner);
};

class TFrameArhivCorrect_3 : public TFrameArhiv {
  Q_OBJECT
 public:
  explicit TFrameArhivCorrect_3(QWidget* owner);
};
