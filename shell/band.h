#pragma once
// Reports as a chain of bands: each band takes a horizontal strip from the top of the free part
// of the page and draws into it; a strip that does not fit starts a new page.
#include <QRect>
#include <QString>
#include <QStringList>

class QFont;
class QPainter;
class QPrinter;
class QTableWidget;

// A rectangle as the printer's canvas takes it: right and bottom are exclusive.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
  bool operator==(const TRect&) const = default;
};

// Text drawing flags, as the platform's text-in-rectangle call takes them.
enum : unsigned {
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_WORDBREAK = 0x10,
  DT_WORD_ELLIPSIS = 0x40000,
};
// Draws text into the rectangle, clipped to it.
void DrawText(QPainter& canvas, const QString& text, const TRect& rect, unsigned format);

// The grid's tag, kept as the grid's "Tag" property: bit 0 doubles the header row, bit 1
// centres the printed table.
int GridTag(const QTableWidget* grid);
void SetGridTag(QTableWidget* grid, int tag);

class TBand {
 public:
  explicit TBand(TBand* next);
  virtual ~TBand();  // deletes Font, then Next
  virtual void Print();

  TBand* Next;
  QFont* Font;     // "CourierNew", Cyrillic, size 8
  unsigned Format; // DT_LEFT or DT_CENTER

 protected:
  void SelectFont();
  void PrintNext();
};

class TIndentBand : public TBand {
 public:
  TIndentBand(int height, TBand* next);
  void Print() override;
  int Height;
};

class TStringBand : public TBand {
 public:
  TStringBand(const QString& text, TBand* next);
  void Print() override;
  QString Text;
};

class THeaderBand : public TStringBand {
 public:
  THeaderBand(const QString& text, TBand* next);
};

class TPropertyListBand : public TBand {
 public:
  // Lines "name=value"; not owned.
  TPropertyListBand(const QStringList* lines, TBand* next);
  void Print() override;
  const QStringList* Lines;
};

class TStringGridBand : public TBand {
 public:
  // The grid is not owned.
  TStringGridBand(const QTableWidget* grid, TBand* next);
  void Print() override;
  const QTableWidget* Grid;
};

class TReporter {
 public:
  explicit TReporter(TBand* firstBand);
  ~TReporter();  // deletes the chain
  TReporter(const TReporter&) = delete;
  TReporter& operator=(const TReporter&) = delete;

  // Prints the chain as one job; any failure throws Exception "Ошибка печати".
  void Print();
  TRect TakeStrip(int height);
  void NewPage();

  int Orientation = 0;  // 0 portrait
  TRect FreeRect;
  TRect PageRect;
  TBand* FirstBand;

 private:
  QPrinter* FPrinter = nullptr;
};

extern TReporter* CurrentReporter;
extern QPainter* PrinterCanvas;
