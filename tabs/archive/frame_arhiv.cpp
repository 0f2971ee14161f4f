/*
 * Shows one event archive as a grid that is painted straight from the record sets instead of from
 * table items. Read fills the sets and the version, and those together with the set view decide
 * what dgEventsDrawCell paints and what MakeTextCopy hands to saving and printing. Mouse and wheel
 * events are caught by a filter on both the grid's viewport and the frozen title view's, then
 * passed to the frame's own handlers. Descendants only choose the archive through SetArchive,
 * which has to follow the base constructor.
 */
#include "frame_arhiv.h"

#include "arhiv_read.h"
#include "configurator.h"
#include "grid_wheel.h"
#include "prompter.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const TFrameActionEntry ArhivActions[] = {
    {"SaveToFile", "Сохранить архив в файле"},
    {"PrintTable", "Печать архива"},
    {nullptr, nullptr},
};

const QColor clInfoBk(255, 255, 225);
// Stands for the date text when FrameResize measures the first column, in the same shape as
// ArhivTimeText gives.
const char* const DateSample = "00-00-00 00:00:00";

// Hands every cell to the frame, which has the records; the grid itself needs no items. The frame
// is also its parent and deletes it.
class TArhivDelegate : public QStyledItemDelegate {
 public:
  explicit TArhivDelegate(TFrameArhiv* frame) : QStyledItemDelegate(frame), FFrame(frame) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    FFrame->dgEventsDrawCell(painter, index.column(), index.row(), option.rect);
  }

 private:
  TFrameArhiv* FFrame;
};

}  // namespace

QRect ArhivTitleArea(const QRect& cell) { return cell.adjusted(2, 2, -2, -2); }

// Takes as many words per line as fit, and always at least one, so the loop moves on even when a
// single word is too wide and has to be cut. An area 45 high with a font height of 15 allows 45 /
// 15 = 3 lines; the third takes all remaining words and ends in an ellipsis if they do not fit. An
// area lower than one line still gets one.
QStringList ArhivTitleLines(const QString& title, const QFontMetrics& fm, const QSize& area) {
  QStringList lines;
  QString rest = title;
  const int maxLines = qMax(1, area.height() / fm.height());
  while (!rest.isEmpty() && lines.size() < maxLines) {
    const QStringList words = rest.split(QLatin1Char(' '));
    QString line = words[0];
    int used = 1;
    while (used < words.size() && fm.horizontalAdvance(line + QLatin1Char(' ') + words[used]) <= area.width())
      line += QLatin1Char(' ') + words[used++];
    rest = words.mid(used).join(QLatin1Char(' '));
    if (lines.size() == maxLines - 1 && !rest.isEmpty()) line += QLatin1Char(' ') + rest, rest.clear();
    lines << fm.elidedText(line, Qt::ElideRight, area.width());
  }
  return lines;
}

TFrameArhiv::TFrameArhiv(QWidget* owner) : TFrameBase(owner, ArhivActions) {
  FActions = {faRead};
  // Until the first read the grid shows 01-01-01 00:00:00 in each row and no events.
  for (auto& set : FSets) set.fill(InitialArhivRecord());

  lbHeader = new QLabel(QStringLiteral("Архив"), this);
  lbHeader->setObjectName(QStringLiteral("lbHeader"));
  QFont bold = lbHeader->font();
  bold.setBold(true);
  lbHeader->setFont(bold);
  lbHeader->setAlignment(Qt::AlignCenter);

  dgEvents = new TAdvancedStringGrid(this);
  dgEvents->setRowCount(ArhivRecordCount + 1);
  dgEvents->setColumnCount(2);
  dgEvents->setObjectName(QStringLiteral("dgEvents"));
  dgEvents->horizontalHeader()->hide();
  dgEvents->verticalHeader()->hide();
  // Without a zero minimum Qt would hold narrow columns at the style's own minimum, and the widths
  // from FrameResize would no longer add up to the viewport.
  dgEvents->horizontalHeader()->setMinimumSectionSize(0);
  dgEvents->verticalHeader()->setMinimumSectionSize(0);
  dgEvents->verticalHeader()->setDefaultSectionSize(20);
  dgEvents->setRowHeight(0, 49);
  dgEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dgEvents->setSelectionMode(QAbstractItemView::NoSelection);
  dgEvents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  dgEvents->setItemDelegate(new TArhivDelegate(this));
  // A right click first explains the event under it, then the menu opens, as the form's popup did.
  dgEvents->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(dgEvents, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu->popup(dgEvents->viewport()->mapToGlobal(p)); });
  // The title row stays in place while the records scroll.
  dgEvents->SetFixedRowsFrozen(true);
  dgEvents->viewport()->installEventFilter(this);
  dgEvents->FrozenView()->viewport()->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbHeader);
  layout->addWidget(dgEvents, 1);
}

// The column count must agree with ArhivGridColumns for this archive and the current version,
// since painting maps columns by those rules. It is set before FrameResize, which divides the
// width by it.
void TFrameArhiv::SetArchive(uint8_t param, const QString& fileKey, const QString& title, int columns) {
  FParam = param;
  FFilePrefix = fileKey;
  lbHeader->setText(title);
  dgEvents->setColumnCount(columns);
  FrameResize();
}

void TFrameArhiv::Repaint() { dgEvents->viewport()->update(); }

// Old records are cleared before the meter is asked anything, so a failed read does not leave them
// looking like new ones. The version has to be known before the records are read, because the
// request plan and the meaning of the columns depend on it.
void TFrameArhiv::Read() {
  if (Configurator) Configurator->CheckMeterKind();  // a warning only: the read goes on
  FSets[0].fill(TArhivRecord{});
  FReadingRow = -1;
  Repaint();
  FVersion = TabMeter().GetVersion();
  // Only the network archive changes its columns with the version, for example from 7 to 4 for
  // version 340. Set 1 is cleared just for meters that fill it.
  if (FParam == ArhivPhasesParam) {
    dgEvents->setColumnCount(ArhivGridColumns(FParam, FVersion));
    if (ArhivTwoSetVersion(FVersion)) FSets[1].fill(TArhivRecord{});
    FrameResize();
  }
  // A destructor does this so that the highlighted row is also reset when the read throws.
  struct TRowReset {
    TFrameArhiv* Frame;
    ~TRowReset() {
      Frame->FReadingRow = -1;
      Frame->Repaint();
    }
  } reset{this};
  // The row reported is the record number plus one, which is its grid row below the titles.
  ReadArhivRecords(TabMeter(), FParam, FVersion, FSets, [this](int row) {
    FReadingRow = row;
    Repaint();
  });
}

// Builds a hidden table with real text items, because the visible grid has none to save or print.
// It copies the set on view, with "+" where the grid paints a red bar. The frame is its parent,
// but the returned pointer normally deletes it first, which also takes it off the parent's list.
std::unique_ptr<QTableWidget> TFrameArhiv::MakeTextCopy() {
  auto copy = std::make_unique<QTableWidget>(this);
  copy->hide();
  copy->setProperty("Tag", 3);
  const auto rows = ArhivTextRows(FParam, FVersion, FSetView, FSets[ArhivViewedSet(FParam, FVersion, FSetView)]);
  const int cols = dgEvents->columnCount();
  copy->setColumnCount(cols);
  copy->setRowCount(dgEvents->rowCount());
  copy->resize(dgEvents->width(), copy->height());
  // The date column is 40 pixels wider than on screen and the event columns share the rest, so the
  // copy must have its width before this point.
  const int first = dgEvents->columnWidth(0) + 40;
  copy->setColumnWidth(0, first);
  const auto widths = SplitWidths(copy->width() - first, cols - 1);
  for (int c = 1; c < cols; ++c) copy->setColumnWidth(c, widths[c - 1]);
  for (int r = 0; r < int(rows.size()) && r < copy->rowCount(); ++r)
    for (int c = 0; c < cols && c < rows[r].size(); ++c) copy->setItem(r, c, new QTableWidgetItem(rows[r][c]));
  return copy;
}

void TFrameArhiv::SaveToFile(const QString& fileName) {
  const auto copy = MakeTextCopy();
  SaveGridsToText(fileName, copy.get(), nullptr);
}

void TFrameArhiv::PrintTable() {
  const auto copy = MakeTextCopy();
  PrintGrids(copy.get(), nullptr);
}

QString TFrameArhiv::GetReportTitle() { return lbHeader->text(); }

// One pixel per column is held back from the event columns. With a viewport of 700, a date column
// of 130 and 7 columns, 700 - 130 - 7 = 563 is shared by six: five get 94 and the last 93. If the
// viewport is too narrow, SplitWidths gives them 0. At least two columns are expected.
void TFrameArhiv::FrameResize() {
  const int cols = dgEvents->columnCount();
  const int first = dgEvents->fontMetrics().horizontalAdvance(QString::fromLatin1(DateSample)) + 10;
  dgEvents->setColumnWidth(0, first);
  const auto widths = SplitWidths(dgEvents->viewport()->width() - first - cols, cols - 1);
  for (int c = 1; c < cols; ++c) dgEvents->setColumnWidth(c, widths[c - 1]);
}

// Paints one cell from the current state, so a change of record, view or reading row needs only a
// repaint. Row 0 takes its title from the column table, and row r shows record r - 1 of the viewed
// set.
void TFrameArhiv::dgEventsDrawCell(QPainter* painter, int col, int row, const QRect& rect) {
  const auto& columns = ArhivColumns(FParam);
  painter->save();
  if (row == 0 || col == 0) {
    painter->fillRect(rect, dgEvents->palette().button());
    painter->setPen(QPen(dgEvents->palette().mid().color()));
    // An outline one pixel wide extends past the rectangle's right and bottom edges, so it is
    // drawn one pixel smaller to stay inside the cell.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
  }
  if (row == 0) {
    QString title = QStringLiteral("Дата и время");
    if (col >= 1) {
      const int entry = ArhivEntryIndex(FParam, FVersion, col, FSetView);
      title = entry >= 0 && entry < int(columns.size()) ? columns[entry].Title : QString();
    }
    const QRect area = ArhivTitleArea(rect);
    painter->setPen(dgEvents->palette().buttonText().color());
    painter->drawText(area, Qt::AlignCenter,
                      ArhivTitleLines(title, painter->fontMetrics(), area.size()).join(QLatin1Char('\n')));
  } else {
    const TArhivRecord& record = FSets[ArhivViewedSet(FParam, FVersion, FSetView)][row - 1];
    if (col == 0) {
      // Yellow text marks the record that is being read.
      painter->setPen(row == FReadingRow ? QColor(Qt::yellow) : dgEvents->palette().buttonText().color());
      painter->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, ArhivTimeText(record));
    } else {
      if (row % 2 == 1) painter->fillRect(rect, clInfoBk);
      const int entry = ArhivEntryIndex(FParam, FVersion, col, FSetView);
      if (entry >= 0 && entry < int(columns.size()) && ArhivEventPresent(record, columns[entry])) {
        // Centres a bar in the cell. At width 41 it runs from offset 17 to 23, seven pixels with
        // 17 free on either side; at an even width such as 40 it is six wide. The right end loses
        // one because a QRect built from two points includes both.
        const int left = rect.left() + rect.width() / 2 - 3;
        const int right = rect.left() + rect.width() - rect.width() / 2 + 3;
        painter->fillRect(QRect(QPoint(left, rect.top()), QPoint(right - 1, rect.bottom())), Qt::red);
      }
    }
  }
  painter->restore();
}

void TFrameArhiv::dgEventsMouseDown(Qt::MouseButton button, int col, int row) {
  switch (ArhivClickAction(FParam, FVersion, button == Qt::RightButton, col, row)) {
    case TArhivClick::None: return;
    case TArhivClick::ToggleSet:
      // The view outlasts a new read. For a meter without a second set ArhivViewedSet answers 0
      // whatever is stored here.
      FSetView = FSetView ? 0 : 1;
      Repaint();
      return;
    case TArhivClick::Detail: {
      TArhivDetailBox box;
      // Set 0 is always the one on view here, because a two-set network archive never yields the
      // Detail action.
      if (ArhivDetailBox(FParam, FVersion, FSets[0], col, row, box))
        platform::MessageBox(this, box.Caption, box.Text, platform::MB_OK | platform::MB_ICONINFORMATION);
      return;
    }
  }
}

void TFrameArhiv::dgEventsMouseWheelDown() { ScrollGridLine(dgEvents, true); }

void TFrameArhiv::dgEventsMouseWheelUp() { ScrollGridLine(dgEvents, false); }

// A resize only adjusts the columns and goes on to the base class, while presses and wheel turns
// end here.
bool TFrameArhiv::eventFilter(QObject* watched, QEvent* event) {
  // The viewport has its new size only once the grid has laid itself out.
  if (watched == dgEvents->viewport() && event->type() == QEvent::Resize) {
    FrameResize();
  } else if (watched == dgEvents->viewport() || watched == dgEvents->FrozenView()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      // The title row is shown by the frozen view, the records by the grid itself.
      QTableView* view = watched == dgEvents->viewport() ? dgEvents : dgEvents->FrozenView();
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint p = mouse->position().toPoint();
      const int col = view->columnAt(p.x()), row = view->rowAt(p.y());
      // Both indexes are -1 where the view has no cell, such as the space below the last row.
      if (col >= 0 && row >= 0) dgEventsMouseDown(mouse->button(), col, row);
      // Consuming the press keeps the grid from acting on it. The context menu arrives as an event
      // of its own and still opens.
      return true;
    }
    if (event->type() == QEvent::Wheel) {
      ForEachWheelNotch(event, FWheelSteps, [this](bool down) { down ? dgEventsMouseWheelDown() : dgEventsMouseWheelUp(); });
      // Passing the event on would let the view add its own wheel scrolling to the lines already
      // moved.
      return true;
    }
  }
  return TFrameBase::eventFilter(watched, event);
}

// Seven columns match the initial version 400, which has the full layout; Read corrects the count
// once the meter's version is known.
TFrameArhivPhases_3::TFrameArhivPhases_3(QWidget* owner) : TFrameArhiv(owner) {
  SetArchive(ArhivPhasesParam, QStringLiteral("ARF"), QStringLiteral("Архив состояния сети"), 7);
}

// 12 events and the date.
TFrameArhivState_3::TFrameArhivState_3(QWidget* owner) : TFrameArhiv(owner) {
  SetArchive(ArhivStateParam, QStringLiteral("ARS"), QStringLiteral("Архив ошибок"), 13);
}

// 16 events and the date.
TFrameArhivCorrect_3::TFrameArhivCorrect_3(QWidget* owner) : TFrameArhiv(owner) {
  SetArchive(ArhivCorrectParam, QStringLiteral("ARC"), QStringLiteral("Архив внешних воздействий"), 17);
}
