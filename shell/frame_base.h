#pragma once
// The base of every tab of the main window: the operations the main window runs on its current
// tab, the tab's menu texts for the main actions (its action table), the main actions it
// supports and the key that begins the names of its saved tables.
#include <QFrame>
#include <QString>

class QChartView;
class QIODevice;
class QMenu;
#include <QStringList>
class QTableWidget;

// One main action a tab offers and the caption it shows for it; arrays end with a null Name.
struct TFrameActionEntry {
  const char* Name;     // UTF-8
  const char* Caption;  // UTF-8, used exactly as written
};

// Main actions a tab supports.
enum TFrameMainAction { faRead = 1, faAuto = 2, faWrite = 3 };

// A set of 1..3.
class TFrameActionSet {
 public:
  TFrameActionSet() = default;
  TFrameActionSet(std::initializer_list<int> items) {
    for (int i : items) *this << i;
  }
  TFrameActionSet& operator<<(int item) {
    FBits |= 1u << item;
    return *this;
  }
  TFrameActionSet& operator>>(int item) {
    FBits &= ~(1u << item);
    return *this;
  }
  bool Contains(int item) const { return (FBits >> item) & 1u; }
  bool Empty() const { return FBits == 0; }
  void Clear() { FBits = 0; }
  bool operator==(const TFrameActionSet&) const = default;

 private:
  unsigned FBits = 0;
};

class TFrameBase : public QFrame {
  Q_OBJECT
 public:
  explicit TFrameBase(QWidget* owner);
  TFrameBase(QWidget* owner, const TFrameActionEntry* table);
  ~TFrameBase() override;

  virtual void Activate();
  virtual void Read() {}
  virtual void AutoRead() {}
  virtual void Write() {}
  // An empty file name asks with a file dialog.
  virtual void SaveToFile(const QString& fileName) {}
  virtual void SaveToXLS(const QString& fileName) {}
  virtual void LoadFromFile(const QString& fileName) {}
  virtual void PrintChart() {}
  virtual void PrintTable() {}
  virtual void ClearEx() {}
  virtual void Special() {}
  virtual void Transit(int mode) {}
  virtual void ClickButton(const QString& caption) {}
  virtual void SelectTab(const QString& caption) {}
  // The main window's Tab key; true keeps the focus where it is.
  virtual bool DialogKey(QWidget* activeControl) { return false; }
  // Table services shared by the tabs.
  virtual void WriteGridText(QIODevice& stream, QTableWidget* grid);
  virtual void ReadGridText(QStringList& lines, QTableWidget* grid);
  virtual void SaveGridsToText(const QString& fileName, QTableWidget* grid, QTableWidget* grid2);
  virtual void SaveGridToXLS(const QString& fileName, QTableWidget* grid);
  // False when the user cancelled the file dialog.
  virtual bool LoadGridsFromText(const QString& fileName, QTableWidget* grid, QTableWidget* grid2);
  virtual void PrintChartTitled(const QString& title, QChartView* chart);
  virtual void PrintGrids(QTableWidget* grid, QTableWidget* grid2);
  virtual QString GetReportTitle() { return QString(); }

  const TFrameActionEntry* ActionTable() const { return FActionTable; }
  // True when the tab's action table lists the main action of that name.
  bool Offers(const QString& actionName) const;

  // Empty; the tabs attach it to their grids and panels.
  QMenu* PopupMenu;

  TFrameActionSet FActions;
  const TFrameActionEntry* FActionTable = nullptr;
  QString FFilePrefix;
};

// Meter identity texts (16, 10 and 8 characters), filled by the ReadHash action and written in
// the headers of saved and printed tables; empty until the first identity read.
extern QString MeterType;
extern QString MeterSerial;
extern QString MeterUserNumber;
