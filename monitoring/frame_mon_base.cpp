/*
 * Shows and edits the table of monitoring tasks on one inner tab, switches outputs by hand on a
 * second and lists an archive on a third, exchanging all of them with the meter. The records
 * FTasks, FOutputs and FArchive stand behind the grids: cell texts are made from them, and the
 * drawing code takes its colours from their status bits. Input arrives through eventFilter, which
 * hands it to handlers for the grid concerned. A task cell is edited by one of four floating
 * editors, which OpenEditor fills from the record and CloseEditor applies back to it. Read, Write
 * and the file operations choose their table by the current inner tab, and WriteTasks refuses to
 * run until FTasksWhole is set.
 */
#include "frame_mon_base.h"

#include "clock.h"
#include "device.h"
#include "exception.h"
#include "grid_text.h"
#include "ini_file.h"
#include "main.h"
#include "mon_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstring>

namespace {

// The pair of nulls closes the list, so new entries go above it.
const TFrameActionEntry MonActions[] = {
    {"LoadFromFile", "Загрузить таблицу мониторинга из файла .txt"},
    {"SaveToFile", "Сохранить таблицу мониторинга в формате .txt"},
    {"SaveToXLS", "Сохранить таблицу мониторинга в формате .xls"},
    {"PrintTable", "Печать таблицы мониторинга"},
    {nullptr, nullptr},
};

// Background of the even rows; the odd ones take the palette's base colour.
const QColor clInfoBk(255, 255, 225);
// Lime marks an enabled task whose status bit 0 is set, and on the relay tab a used output that is
// off.
const QColor clLime(0, 255, 0);
// The darker green marks an enabled task whose status bit 0 is clear.
const QColor clActiveOff(50, 205, 50);
// Text colour of the first cell in a row that is being exchanged with the meter.
const QColor clYellow(255, 255, 0);
const QColor clAqua(0, 255, 255);

// Hands the painting of a task cell to the frame. The frame is also the QObject parent, so it owns
// the delegate and FFrame is a plain back pointer.
class TMonGridDelegate : public QStyledItemDelegate {
 public:
  explicit TMonGridDelegate(TFrameMonBase* frame) : QStyledItemDelegate(frame), FFrame(frame) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The frame's drawing and mouse methods take the column first, the reverse of Qt's row and
    // column order.
    FFrame->sgMonGridDrawCell(painter, index.column(), index.row(), option.rect,
                              option.state & QStyle::State_Selected);
  }

 private:
  TFrameMonBase* FFrame;
};

// The same bridge for the relay and archive grids, with a callable in place of a fixed method, so
// one class serves both.
class TMonDrawDelegate : public QStyledItemDelegate {
 public:
  using TDraw = std::function<void(QPainter*, int, int, const QRect&, bool)>;
  TDraw Draw;
  TMonDrawDelegate(QObject* parent, TDraw draw) : QStyledItemDelegate(parent), Draw(std::move(draw)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    Draw(painter, index.column(), index.row(), option.rect, option.state & QStyle::State_Selected);
  }
};

// These three select the table in Device.ReadParamEx and WriteParamEx; the argument after them
// selects the item. Tasks and outputs are numbered there from 1, while archive rows go through
// MonArchiveIndex.
const uint8_t PrmTask = 0x41;
const uint8_t PrmArchive = 0x42;
const uint8_t PrmOutput = 0x43;
// Both writing methods pass this level to Device.InSession; the reading methods call the device
// without it.
const uint8_t WriteAccess = 5;

QString NoMonitoringText() { return QStringLiteral("Счетчик не поддерживает мониторинг параметров сети!"); }
QString NotWholeText() {
  return QStringLiteral("Таблица мониторинга прочитана не полностью. "
                        "Прочитайте ее из счетчика или загрузите из файла.");
}

// Clears a busy bit on leaving, also while an exception passes.
struct TBusyMark {
  // A reference, so the byte must outlive the mark. A memcpy over the whole record in between is
  // allowed: the byte stays in place, and the mark clears the bit in the new value.
  uint8_t& Bits;
  uint8_t Mask;
  ~TBusyMark() { Bits &= uint8_t(~Mask); }
};

// The colours every table of the tab starts from: fixed cells, striped rows, the selection.
struct TCellColours {
  QColor Back, Text;
};
// The fixed cells are tested first, so a selected header cell still looks like a header. Then row
// 1 gets the base colour, row 2 the cream one, and so on.
TCellColours BaseColours(const QTableWidget* grid, int col, int row, bool selected) {
  const QPalette& pal = grid->palette();
  if (row == 0 || col == 0) return {pal.button().color(), pal.buttonText().color()};
  if (selected) return {pal.highlight().color(), pal.highlightedText().color()};
  return {row % 2 ? pal.base().color() : clInfoBk, pal.text().color()};
}

// Background, the frame of a fixed cell and the text of one cell, centred unless `left`.
void PaintCell(QPainter* painter, const QTableWidget* grid, int col, int row, const QRect& rect,
               const TCellColours& colours, bool left = false) {
  painter->fillRect(rect, colours.Back);
  if (row == 0 || col == 0) {
    painter->setPen(grid->palette().mid().color());
    // A one pixel pen draws the right and bottom lines just outside the rectangle it is given, so
    // the rectangle is shrunk by one to keep the frame inside the cell.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
  }
  painter->setPen(colours.Text);
  if (left)
    painter->drawText(rect.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, GridCell(grid, col, row));
  else
    painter->drawText(rect, Qt::AlignCenter, GridCell(grid, col, row));
}

// Makes a table whose own row 0 and column 0 act as the fixed cells, which is why both Qt headers
// are hidden. The hidden headers still control the row heights and column widths. Columns come
// before rows here, unlike in the QTableWidget constructor.
QTableWidget* NewGrid(QWidget* parent, const QString& name, int cols, int rows) {
  auto* grid = new QTableWidget(rows, cols, parent);
  grid->setObjectName(name);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  // Without a zero minimum Qt would widen sections narrower than the style's own limit.
  grid->horizontalHeader()->setMinimumSectionSize(0);
  grid->verticalHeader()->setMinimumSectionSize(0);
  // Qt's in-place editing stays off because the frame puts its own editors over the cells.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setTabKeyNavigation(false);
  // Without tracking, move events come only while a button is held, and the hints could not follow
  // the pointer.
  grid->viewport()->setMouseTracking(true);
  return grid;
}

}  // namespace

// Builds the tabs in the order they are shown, then fills the tables with empty or default rows.
// The tab change signal is connected after the last tab is added, so adding tabs does not run
// SetupPageChange.
TFrameMonBase::TFrameMonBase(QWidget* owner) : TFrameBase(owner, MonActions) {
  // The set for the first tab; SetupPageChange replaces it when another one is opened.
  FActions = {faRead, faWrite};
  FFilePrefix = QStringLiteral("MON");

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  lbHeader = new QLabel(QStringLiteral("Мониторинг параметров"), Panel1);
  lbHeader->setObjectName(QStringLiteral("lbHeader"));
  QFont bold = lbHeader->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  lbHeader->setFont(bold);
  lbHeader->setAlignment(Qt::AlignCenter);
  lbHeader->setFixedHeight(20);
  SetupPage = new QTabWidget(Panel1);
  SetupPage->setObjectName(QStringLiteral("SetupPage"));

  SetupSheet = new QWidget;
  SetupSheet->setObjectName(QStringLiteral("SetupSheet"));
  SetupPage->addTab(SetupSheet, QStringLiteral("Настройка"));

  Panel2 = new QWidget(SetupSheet);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedHeight(50);
  ClearBtn = new QPushButton(QStringLiteral("Очистить"), Panel2);
  ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
  cbHint = new QCheckBox(QStringLiteral("Отображать подсказки"), Panel2);
  cbHint->setObjectName(QStringLiteral("cbHint"));
  auto* panel2Layout = new QHBoxLayout(Panel2);
  panel2Layout->addWidget(ClearBtn);
  panel2Layout->addWidget(cbHint);
  panel2Layout->addStretch(1);

  sgMonGrid = NewGrid(SetupSheet, QStringLiteral("sgMonGrid"), MonGridCols, MonGridRows);
  sgMonGrid->setItemDelegate(new TMonGridDelegate(this));
  auto* setupLayout = new QVBoxLayout(SetupSheet);
  setupLayout->setContentsMargins(0, 0, 0, 0);
  setupLayout->addWidget(Panel2);
  setupLayout->addWidget(sgMonGrid, 1);

  // The editors are children of the viewport, so cell positions in viewport coordinates fit them
  // directly and they are clipped at its edges.
  QWidget* over = sgMonGrid->viewport();
  Combo = new QComboBox(over);
  Combo->setObjectName(QStringLiteral("Combo"));
  // The list can be focused by a click or by setFocus, but Tab does not stop at it.
  Combo->setFocusPolicy(Qt::ClickFocus);
  EditPanel = new QWidget(over);
  EditPanel->setObjectName(QStringLiteral("EditPanel"));
  Edit = new QLineEdit(EditPanel);
  Edit->setObjectName(QStringLiteral("Edit"));
  EditCombo = new QComboBox(EditPanel);
  EditCombo->setObjectName(QStringLiteral("EditCombo"));
  DTPanel = new QWidget(over);
  DTPanel->setObjectName(QStringLiteral("DTPanel"));
  DatePicker = new QDateEdit(DTPanel);
  DatePicker->setObjectName(QStringLiteral("DatePicker"));
  DatePicker->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
  DatePicker->setDateRange(QDate(2000, 1, 1), QDate(2255, 12, 31));
  TimePicker = new QTimeEdit(DTPanel);
  TimePicker->setObjectName(QStringLiteral("TimePicker"));
  TimePicker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  auto* dtLayout = new QHBoxLayout(DTPanel);
  dtLayout->setContentsMargins(0, 0, 0, 0);
  dtLayout->setSpacing(0);
  dtLayout->addWidget(DatePicker);
  dtLayout->addWidget(TimePicker);
  TarifsPanel = new QWidget(over);
  TarifsPanel->setObjectName(QStringLiteral("TarifsPanel"));
  QFont courier(QStringLiteral("Courier"));
  courier.setPixelSize(9);
  // One box with its letter below for each of the eight mask bits, in steps of 12 pixels: for i =
  // 2 the letter is C and the left edge 26.
  for (int i = 0; i < 8; ++i) {
    const QString letter(QChar(u'A' + i));
    cbTariff[i] = new QCheckBox(TarifsPanel);
    cbTariff[i]->setObjectName(QStringLiteral("cb") + letter);
    cbTariff[i]->setGeometry(2 + 12 * i, 1, 12, 12);
    lbTariff[i] = new QLabel(letter, TarifsPanel);
    lbTariff[i]->setObjectName(QStringLiteral("lb") + letter);
    lbTariff[i]->setFont(courier);
    lbTariff[i]->setAlignment(Qt::AlignCenter);
    lbTariff[i]->setGeometry(2 + 12 * i, 13, 12, 9);
    // The label must paint its own background, or the colour set by cbTariffEnter would not show.
    lbTariff[i]->setAutoFillBackground(true);
    cbTariff[i]->installEventFilter(this);
  }
  // One height serves the four editors and the rows of all three grids, so an open editor covers
  // its row exactly.
  const int editorHeight = Combo->sizeHint().height();
  for (QWidget* editor : {static_cast<QWidget*>(Combo), EditPanel, DTPanel, TarifsPanel}) {
    editor->setFixedHeight(editorHeight);
    editor->hide();
  }
  for (QWidget* w : {static_cast<QWidget*>(Combo), static_cast<QWidget*>(Edit), static_cast<QWidget*>(EditCombo),
                     static_cast<QWidget*>(DatePicker), static_cast<QWidget*>(TimePicker)})
    w->installEventFilter(this);
  // A resize of the panel has to lay out the edit and the unit list again; eventFilter does this
  // through PlaceEditor.
  EditPanel->installEventFilter(this);

  sgMonGrid->verticalHeader()->setDefaultSectionSize(editorHeight);
  for (int c = 0; c < MonGridCols; ++c) {
    sgMonGrid->setColumnWidth(c, MonGridColumns[c].Width);
    SetGridCell(sgMonGrid, c, 0, QString::fromUtf8(MonGridColumns[c].Title));
  }
  sgMonGrid->installEventFilter(this);
  sgMonGrid->viewport()->installEventFilter(this);
  // An open editor does not follow its cell by itself, so scrolling in either direction places it
  // again.
  connect(sgMonGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { sgMonGridTopLeftChanged(); });
  connect(sgMonGrid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { sgMonGridTopLeftChanged(); });
  connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });

  ReleSheet = new QWidget;
  ReleSheet->setObjectName(QStringLiteral("ReleSheet"));
  SetupPage->addTab(ReleSheet, QStringLiteral("Реле"));
  gbRele = new QGroupBox(QStringLiteral("Ручное управление"), ReleSheet);
  gbRele->setObjectName(QStringLiteral("gbRele"));
  // Row 0 holds the titles, so output n is in row n of the grid but at n - 1 in FOutputs.
  sgReleGrid = NewGrid(gbRele, QStringLiteral("sgReleGrid"), MonRelayCols, MonOutputCount + 1);
  sgReleGrid->setItemDelegate(new TMonDrawDelegate(this, [this](QPainter* p, int c, int r, const QRect& rect, bool) {
    sgReleGridDrawCell(p, c, r, rect);
  }));
  sgReleGrid->verticalHeader()->setDefaultSectionSize(editorHeight);
  for (int c = 0; c < MonRelayCols; ++c) {
    sgReleGrid->setColumnWidth(c, MonRelayColumns[c].Width);
    SetGridCell(sgReleGrid, c, 0, QString::fromUtf8(MonRelayColumns[c].Title));
  }
  for (int n = 1; n <= MonOutputCount; ++n) SetGridCell(sgReleGrid, 0, n, MonOutputNames[n]);
  sgReleGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgReleGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* releLayout = new QVBoxLayout(gbRele);
  releLayout->setContentsMargins(6, 6, 6, 6);
  releLayout->addWidget(sgReleGrid);
  {
    // The box keeps its size unless this platform's fonts need more to show the whole table.
    int w = 2 * sgReleGrid->frameWidth(), h = 2 * sgReleGrid->frameWidth();
    for (int c = 0; c < MonRelayCols; ++c) w += sgReleGrid->columnWidth(c);
    for (int r = 0; r <= MonOutputCount; ++r) h += sgReleGrid->rowHeight(r);
    sgReleGrid->setFixedSize(w, h);
    // The 12 pixels are the layout margins, 6 on each side. A table 300 wide needs 312 and the box
    // stays at 433; one 500 wide makes it 512.
    gbRele->setFixedSize(std::max(433, w + 12), std::max(219, h + 12 + gbRele->fontMetrics().height() + 6));
  }
  auto* releSheetLayout = new QHBoxLayout(ReleSheet);
  releSheetLayout->addStretch(1);
  releSheetLayout->addWidget(gbRele, 0, Qt::AlignTop);
  releSheetLayout->addStretch(1);
  // This first text is not what the user sees: sgReleGridMouseDown puts in the cell's text before
  // it shows the edit.
  DelayEdit = new QLineEdit(QStringLiteral("3"), sgReleGrid->viewport());
  DelayEdit->setObjectName(QStringLiteral("DelayEdit"));
  DelayEdit->hide();
  DelayEdit->installEventFilter(this);
  sgReleGrid->viewport()->installEventFilter(this);

  ArchiveSheet = new QWidget;
  ArchiveSheet->setObjectName(QStringLiteral("ArchiveSheet"));
  SetupPage->addTab(ArchiveSheet, QStringLiteral("Архив"));
  sgArcGrid = NewGrid(ArchiveSheet, QStringLiteral("sgArcGrid"), MonArchiveCols, MonGridRows);
  sgArcGrid->setItemDelegate(new TMonDrawDelegate(this, [this](QPainter* p, int c, int r, const QRect& rect, bool sel) {
    sgArcGridDrawCell(p, c, r, rect, sel);
  }));
  sgArcGrid->verticalHeader()->setDefaultSectionSize(editorHeight);
  for (int c = 0; c < MonArchiveCols; ++c) {
    sgArcGrid->setColumnWidth(c, MonArchiveColumns[c].Width);
    // A date must fit whatever the font.
    if (c == 0)
      sgArcGrid->setColumnWidth(0, std::max(MonArchiveColumns[0].Width,
                                            sgArcGrid->fontMetrics().horizontalAdvance(MonArchiveDefaultTexts()[0]) + 8));
    SetGridCell(sgArcGrid, c, 0, QString::fromUtf8(MonArchiveColumns[c].Title));
  }
  auto* archiveLayout = new QVBoxLayout(ArchiveSheet);
  archiveLayout->setContentsMargins(0, 0, 0, 0);
  archiveLayout->addWidget(sgArcGrid);
  ArcPopupMenu = new QMenu(this);
  ArcPopupMenu->setObjectName(QStringLiteral("ArcPopupMenu"));
  SaveArcTxt = ArcPopupMenu->addAction(QStringLiteral("Сохранить архив мониторинга в формате .txt"));
  SaveArcTxt->setObjectName(QStringLiteral("SaveArcTxt"));
  SaveArcXls = ArcPopupMenu->addAction(QStringLiteral("Сохранить архив мониторинга в формате .xls"));
  SaveArcXls->setObjectName(QStringLiteral("SaveArcXls"));
  PrintArc = ArcPopupMenu->addAction(QStringLiteral("Печать архива мониторинга"));
  PrintArc->setObjectName(QStringLiteral("PrintArc"));
  // The menu signals call the frame directly, so each handler goes through RunArchiveMenu, which
  // turns an exception into a message.
  connect(SaveArcTxt, &QAction::triggered, this, [this] { RunArchiveMenu([this] { SaveArcTxtClick(); }); });
  connect(SaveArcXls, &QAction::triggered, this, [this] { RunArchiveMenu([this] { SaveArcXlsClick(); }); });
  connect(PrintArc, &QAction::triggered, this, [this] { RunArchiveMenu([this] { PrintArcClick(); }); });
  sgArcGrid->installEventFilter(this);
  sgArcGrid->viewport()->installEventFilter(this);
  // The task table is the normal choice; ArchiveOutput switches to the archive for one operation
  // and back again.
  FGridToSave = sgMonGrid;
  SetupPage->installEventFilter(this);
  // SelectTab raises FMacroSelect around its own change of tab, which keeps SetupPageChange from
  // running then.
  connect(SetupPage, &QTabWidget::currentChanged, this, [this] {
    if (!FMacroSelect) SetupPageChange();
  });

  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(lbHeader);
  panelLayout->addWidget(SetupPage, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Panel1);

  // The hint switch is kept between runs: it is on when the setting is absent, and the destructor
  // writes it back under the same key.
  cbHint->setChecked(CreateConfigIni()->ReadBool(QStringLiteral("monit"), QStringLiteral("comments"), true));
  ShowAllTasks();
  ShowArchiveDefaults();
  SetupPage->setCurrentIndex(0);
  SetupPageResize();
}

// The check box can still be read here, because the child widgets are destroyed after this body,
// in the base class.
TFrameMonBase::~TFrameMonBase() {
  try {
    CreateConfigIni()->WriteBool(QStringLiteral("monit"), QStringLiteral("comments"), cbHint->isChecked());
  } catch (const std::exception&) {
    // Closing the program must not fail over an unwritable settings file.
  }
}

// ---- rows

void TFrameMonBase::ShowTask(int row) {
  // Rows outside the table, the title row among them, are ignored.
  if (row < 1 || row > MonTaskCount) return;
  // The last argument is true in normal use. While a table is being parsed it is true just for the
  // rows whose callback reports the power rule.
  const QStringList texts = MonTaskTexts(row, FTasks[row], !FParsing);
  for (int c = 0; c < MonGridCols; ++c) SetGridCell(sgMonGrid, c, row, texts[c]);
}

void TFrameMonBase::ShowAllTasks() {
  for (int row = 1; row <= MonTaskCount; ++row) ShowTask(row);
  RepaintTable(sgMonGrid);
}

// This only asks for a repaint, which happens when events are next processed. It is needed even if
// no text changed, because the colours come from the records.
void TFrameMonBase::RepaintTable(QTableWidget* grid) { grid->viewport()->update(); }

// Rebuilds FTasks from the texts of `source` and shows each row the parser reports. It may throw
// with some rows already replaced; putting the old ones back is left to the caller. The open
// editor is dropped first because its record is about to change.
void TFrameMonBase::ParseTaskTable(QTableWidget* source) {
  DropEditor();
  struct TParsing {
    bool& Flag;
    // The flag must fall on a throw as well, or later calls of ShowTask would go on using the
    // parsing form of the texts.
    ~TParsing() { Flag = false; }
  } parsing{FParsing};
  FParsing = true;
  try {
    MonParseTaskTable([source](int col, int row) { return GridCell(source, col, row); }, FTasks,
                      [this](int row, bool powerRule) {
                        // ShowTask passes on the negated flag, so a row with powerRule true is
                        // shown with true and the others with false.
                        FParsing = !powerRule;
                        ShowTask(row);
                      });
  } catch (...) {
    RepaintTable(sgMonGrid);
    throw;
  }
  RepaintTable(sgMonGrid);
}

void TFrameMonBase::ClearBtnClick() {
  // The editors are hidden directly and not through CloseEditor, so a half finished entry is not
  // applied to a record.
  for (QWidget* editor : {static_cast<QWidget*>(Combo), EditPanel, DTPanel, TarifsPanel}) editor->hide();
  FTasks.fill(TMonTask{});
  // A table cleared on purpose counts as complete and may be written to the meter.
  FTasksWhole = true;
  ShowAllTasks();
  // With no editor open there must be no edited cell either, or PlaceEditor and CloseEditor would
  // work on a stale one.
  FEditCol = FEditRow = -1;
}

// ---- the editor

QWidget* TFrameMonBase::VisibleEditor() const {
  // isHidden looks at the editor's own flag, so an editor still counts as open while its tab is
  // not on show; isVisible would say no there.
  for (QWidget* editor : {static_cast<QWidget*>(Combo), EditPanel, DTPanel, TarifsPanel})
    if (!editor->isHidden()) return editor;
  return nullptr;
}

// Lays the open editor over its cell. It runs on opening, scrolling and resizing, and does nothing
// without an editor or an edited cell.
void TFrameMonBase::PlaceEditor() {
  QWidget* editor = VisibleEditor();
  if (!editor || FEditCol <= 0 || FEditRow <= 0) return;
  // These positions already include the scrolling and become negative for a cell moved out to the
  // left or top.
  const QRect cell(sgMonGrid->columnViewportPosition(FEditCol), sgMonGrid->rowViewportPosition(FEditRow),
                   sgMonGrid->columnWidth(FEditCol), sgMonGrid->rowHeight(FEditRow));
  editor->setGeometry(cell.left(), cell.top(), cell.width(), editor->height());
  if (editor == EditPanel) {
    // The unit list overlaps the edit's right edge by one pixel.
    const int list = EditCombo->width();
    // With a panel 100 wide and a list of 40, the edit takes pixels 0 to 61 and the list starts at
    // 61, so its last pixel falls just outside the panel.
    Edit->setGeometry(0, 0, EditPanel->width() - list + 2, EditPanel->height());
    EditCombo->setGeometry(Edit->width() - 1, 0, list, EditPanel->height());
  }
}

// Opens the editor that MonOpenEditor names for this column and record, after applying the one
// that was open. False means the cell has no editor, and the Enter key then moves on to the next
// column.
bool TFrameMonBase::OpenEditor(int col, int row) {
  // This must come before the new cell is stored, since CloseEditor applies to FEditCol and
  // FEditRow and then resets them.
  CloseEditor(true);
  FEditCol = col;
  FEditRow = row;
  if (col <= 0 || row <= 0 || col >= MonGridCols || row > MonTaskCount) return false;
  // CloseEditor collects the values of every editor, not just the open one, so leftovers of the
  // previous cell are removed here.
  Combo->clear();
  EditCombo->clear();
  Edit->clear();
  const TMonEditor spec = MonOpenEditor(col, FTasks[row]);
  QWidget* editor = nullptr;
  QWidget* focus = nullptr;
  switch (spec.Kind) {
    case TMonEditorKind::None: break;
    case TMonEditorKind::List:
      Combo->addItems(spec.Items);
      Combo->setCurrentIndex(spec.Item);
      editor = focus = Combo;
      break;
    case TMonEditorKind::Number:
      Edit->setText(spec.Text);
      EditCombo->addItems(spec.Units);
      // A number without units gets no current item, and -1 is then also what CloseEditor passes
      // on as the unit.
      EditCombo->setCurrentIndex(spec.Units.isEmpty() ? -1 : spec.Unit);
      EditCombo->setFixedWidth(spec.UnitWidth);
      editor = EditPanel;
      focus = Edit;
      break;
    case TMonEditorKind::DateTime:
      DatePicker->setDate(spec.Date);
      TimePicker->setTime(spec.Time);
      editor = DTPanel;
      focus = DatePicker;
      break;
    case TMonEditorKind::Tariffs:
      // Bit i belongs to letter i, so a mask of 0x05 ticks A and C.
      for (int i = 0; i < 8; ++i) cbTariff[i]->setChecked(spec.Mask & (1 << i));
      editor = TarifsPanel;
      focus = cbTariff[0];
      break;
  }
  // A cell without an editor is still selected, but it must not stay recorded as the edited one.
  if (!editor) {
    SelectGridCell(sgMonGrid, col, row);
    FEditCol = FEditRow = -1;
    return false;
  }
  editor->show();
  // PlaceEditor finds the editor by its not being hidden, so show has to come first.
  PlaceEditor();
  focus->setFocus();
  // The editor can be open while its tab or window is not on screen, and the list is dropped down
  // only when it can be seen.
  if (editor == Combo && Combo->isVisible()) Combo->showPopup();
  RepaintTable(sgMonGrid);
  return true;
}

// Hides the open editor, writes its value to the record if `apply` is set, and returns the
// selection and focus to the grid. Called with nothing open it still takes the focus, which is why
// DropEditor tests first.
void TFrameMonBase::CloseEditor(bool apply) {
  // The kind has to be worked out before the editors are hidden, because VisibleEditor would find
  // none afterwards.
  const TMonEditorKind open = VisibleEditor() && FEditCol > 0 && FEditRow > 0 && FEditRow <= MonTaskCount
                                  ? MonOpenEditor(FEditCol, FTasks[FEditRow]).Kind
                                  : TMonEditorKind::None;
  for (QWidget* editor : {static_cast<QWidget*>(Combo), EditPanel, DTPanel, TarifsPanel}) editor->hide();
  if (apply && open != TMonEditorKind::None && FEditCol < MonGridCols) {
    TMonEditorValue v;
    v.Item = Combo->currentIndex();
    v.Text = Edit->text();
    v.Unit = EditCombo->currentIndex();
    v.Date = DatePicker->date();
    v.Time = TimePicker->time();
    // The reverse of OpenEditor: A and C ticked give 0x01 | 0x04 = 0x05.
    for (int i = 0; i < 8; ++i)
      if (cbTariff[i]->isChecked()) v.Mask |= uint8_t(1 << i);
    MonApplyEditor(FEditCol, FTasks[FEditRow], v, platform::Now());
  }
  // The row is shown again from the record even when nothing was applied, so an abandoned entry
  // leaves no trace in the texts.
  if (FEditCol > 0 && FEditRow > 0) {
    ShowTask(FEditRow);
    SelectGridCell(sgMonGrid, FEditCol, FEditRow);
  }
  FEditCol = FEditRow = -1;
  sgMonGrid->setFocus();
  RepaintTable(sgMonGrid);
}

void TFrameMonBase::DropEditor() {
  if (VisibleEditor()) CloseEditor(false);
}

void TFrameMonBase::SelectGridCell(QTableWidget* grid, int col, int row) {
  // Callers may step past the edge: EditKeyDown asks for col + 1 even from the last column, and
  // the clamp keeps the selection there.
  col = std::clamp(col, 0, grid->columnCount() - 1);
  row = std::clamp(row, 0, grid->rowCount() - 1);
  grid->setCurrentCell(row, col);
  grid->setFocus();
}

// Answers for the task grid, its editors and the tariff boxes; a null `active` falls through to
// the last line and gives false.
bool TFrameMonBase::DialogKey(QWidget* active) {
  if (active == sgMonGrid || active == Combo || active == Edit || active == DatePicker || active == TimePicker)
    return true;
  for (QCheckBox* box : cbTariff)
    if (active == box) return true;
  // The pickers hand the focus to their inner line edits.
  return active && (active->parentWidget() == DatePicker || active->parentWidget() == TimePicker);
}

// ---- mouse and keys

void TFrameMonBase::sgMonGridMouseDown(Qt::MouseButton button, bool doubleClick, int col, int row,
                                       const QPoint& global) {
  // Remembered before anything closes. A single click that finds an editor open just closes it and
  // selects the new cell, and the next click opens an editor there.
  const bool wasOpen = VisibleEditor() != nullptr;
  if (button == Qt::RightButton) {
    // The right button abandons the entry, while a left click further down applies it. The popup
    // menu comes up only if no editor was open.
    CloseEditor(false);
    if (col > 0 && row > 0) SelectGridCell(sgMonGrid, col, row);
    if (!wasOpen && PopupMenu && !PopupMenu->isEmpty()) PopupMenu->popup(global);
    return;
  }
  if (button != Qt::LeftButton) return;
  if (doubleClick) {
    if (row < 1 || row > MonTaskCount) return;
    if (col == 0) {
      // Flips the top bit of Func, so 0x03 becomes 0x83 and a second double click brings 0x03
      // back.
      FTasks[row].Func ^= 0x80;
      ShowTask(row);
    }
    // A double click on any column of a task row refreshes this text from the record.
    SetGridCell(sgMonGrid, 11, row, MonArchiveFlagText(FTasks[row]));
    RepaintTable(sgMonGrid);
    return;
  }
  CloseEditor(true);
  if (col > 0 && row > 0) SelectGridCell(sgMonGrid, col, row);
  if (!wasOpen) OpenEditor(col, row);
}

void TFrameMonBase::sgMonGridMouseMove(int col, int row, const QPoint& global) {
  // Outside the cells columnAt and rowAt give -1, so the range test also removes the hint when the
  // pointer leaves the table.
  if (!cbHint->isChecked() || row < 1 || row > MonTaskCount || col < 0 || col >= MonGridCols) {
    FHint.clear();
    sgMonGrid->setToolTip(QString());
    QToolTip::hideText();
    return;
  }
  QStringList cells;
  for (int c = 0; c < MonGridCols; ++c) cells << GridCell(sgMonGrid, c, row);
  // The hint is built from the record together with the row's texts as they now stand in the grid.
  FHint = MonHint(col, FTasks[row], cells);
  sgMonGrid->setToolTip(FHint);
  if (sgMonGrid->isVisible()) QToolTip::showText(global, FHint, sgMonGrid->viewport());
}

void TFrameMonBase::sgMonGridKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  const int col = sgMonGrid->currentColumn(), row = sgMonGrid->currentRow();
  const int lastCol = sgMonGrid->columnCount() - 1;
  // Shift with Tab may arrive as either key code; both end up as a step to the left.
  if (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier)) key = Qt::Key_Backtab;
  switch (key) {
    case Qt::Key_Tab: key = Qt::Key_Right; break;
    case Qt::Key_Backtab: key = Qt::Key_Left; break;
    default: break;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    SelectGridCell(sgMonGrid, col, row);
    // Enter on a cell without an editor moves one column to the right and stops at the last one.
    if (!OpenEditor(col, row)) SelectGridCell(sgMonGrid, std::min(col + 1, lastCol), row);
    return;
  }
  MoveInGrid(sgMonGrid, key);
}

// Shared by the task and archive grids. The page keys jump to the first and last row, Home and End
// stay in the row, and steps left or up stop at 1, before the fixed cells.
void TFrameMonBase::MoveInGrid(QTableWidget* grid, int key) {
  int col = grid->currentColumn(), row = grid->currentRow();
  const int lastCol = grid->columnCount() - 1, lastRow = grid->rowCount() - 1;
  switch (key) {
    case Qt::Key_PageUp: row = 1; break;
    case Qt::Key_PageDown: row = lastRow; break;
    case Qt::Key_Home: col = 1; break;
    case Qt::Key_End: col = lastCol; break;
    case Qt::Key_Left: col = std::max(col - 1, 1); break;
    case Qt::Key_Up: row = std::max(row - 1, 1); break;
    case Qt::Key_Right: col = std::min(col + 1, lastCol); break;
    case Qt::Key_Down: row = std::min(row + 1, lastRow); break;
    // Other keys leave the selection alone.
    default: return;
  }
  SelectGridCell(grid, col, row);
}

// Returns true when the key is used up. The order of the tests matters: Tab first moves from the
// date to the time, or from the number to its unit, and only the checks below let it finish the
// entry.
bool TFrameMonBase::EditKeyDown(QWidget* sender, int key, Qt::KeyboardModifiers modifiers) {
  const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
  if (tab && sender == DatePicker) {
    TimePicker->setFocus();
    return true;
  }
  if (tab && sender == Edit) {
    EditCombo->setFocus();
    return true;
  }
  // The unit list lets Tab move the focus on.
  if (tab && sender == EditCombo) return false;
  if (key == Qt::Key_Return || key == Qt::Key_Enter || tab) {
    // CloseEditor resets both members to -1, so the cell is saved first to find its neighbour.
    const int col = FEditCol, row = FEditRow;
    CloseEditor(true);
    SelectGridCell(sgMonGrid, col + 1, row);
    return true;
  }
  if (key == Qt::Key_Escape) {
    // Escape leaves the record unchanged, and CloseEditor selects the cell again.
    CloseEditor(false);
    return true;
  }
  return false;
}

void TFrameMonBase::sgMonGridTopLeftChanged() { PlaceEditor(); }

void TFrameMonBase::sgMonGridMouseWheelDown(QTableWidget* grid) {
  grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void TFrameMonBase::sgMonGridMouseWheelUp(QTableWidget* grid) {
  grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

// Shows the focus on the letter below the box, as the box has no caption of its own.
void TFrameMonBase::cbTariffEnter(int index) {
  QPalette p = lbTariff[index]->palette();
  p.setColor(QPalette::Window, clAqua);
  lbTariff[index]->setPalette(p);
}

// Taking over the panel's palette removes the highlight, so no earlier colour has to be
// remembered.
void TFrameMonBase::cbTariffExit(int index) { lbTariff[index]->setPalette(TarifsPanel->palette()); }

void TFrameMonBase::SetupPageResize() {
  // Gives the spare width to one column of each table. The sums use the nominal widths and not the
  // present ones, so repeated calls do not make the column grow further.
  int sum = 0;
  for (const auto& c : MonGridColumns) sum += c.Width;
  const int spare = SetupPage->width() - sum - 43;
  // With nominal widths of 700 on a page 800 wide, 800 - 700 - 43 = 57 pixels go to column 2. A
  // negative spare counts as 0 and the column keeps its nominal width.
  sgMonGrid->setColumnWidth(2, MonGridColumns[2].Width + std::max(spare, 0));
  int arcSum = 0;
  for (const auto& c : MonArchiveColumns) arcSum += c.Width;
  sgArcGrid->setColumnWidth(4, MonArchiveColumns[4].Width + std::max(SetupPage->width() - arcSum - 35, 0));
  // The columns may have moved under an open editor.
  PlaceEditor();
}

void TFrameMonBase::resizeEvent(QResizeEvent* event) {
  TFrameBase::resizeEvent(event);
  // Three tabs share the width; the current one's caption is bold.
  const int tabWidth = std::max((width() - 5) / 3 - 4, 40);
  // A frame 605 wide gives (605 - 5) / 3 - 4 = 196 for each tab; a very narrow one stops at 40.
  SetupPage->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; height: 20px; font-family: Arial; }"
                                                    " QTabBar::tab:selected { font-weight: bold; }")
                                         .arg(tabWidth));
  SetupPageResize();
}

// ---- drawing

void TFrameMonBase::sgMonGridDrawCell(QPainter* painter, int col, int row, const QRect& rect, bool selected) {
  painter->save();
  // Null for the title row and for rows beyond the tasks, which then keep the base colours.
  const TMonTask* task = row >= 1 && row <= MonTaskCount ? &FTasks[row] : nullptr;
  TCellColours c = BaseColours(sgMonGrid, col, row, selected);
  // The first cell of an enabled task is green in place of the header colour, with status bit 0
  // choosing the shade.
  if (col == 0 && task && task->Enabled()) c.Back = (task->Status & 1) ? clLime : clActiveOff;
  // The busy colour is tested first, so a disabled task also turns yellow in its first cell while
  // it is being exchanged.
  if (task && col == 0 && (task->Status & 0x80)) c.Text = clYellow;
  else if (task && !task->Enabled()) c.Text = sgMonGrid->palette().color(QPalette::Disabled, QPalette::Text);
  PaintCell(painter, sgMonGrid, col, row, rect, c);
  painter->restore();
}

// ---- events

bool TFrameMonBase::eventFilter(QObject* watched, QEvent* event) {
  // Mouse and wheel events of a table arrive at its viewport, key events at the table itself, so
  // both are watched. Returning true stops Qt's own handling, and selection and movement are then
  // entirely the handlers' work.
  const QEvent::Type type = event->type();
  if (watched == sgMonGrid->viewport()) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint p = mouse->position().toPoint();
      sgMonGridMouseDown(mouse->button(), type == QEvent::MouseButtonDblClick, sgMonGrid->columnAt(p.x()),
                         sgMonGrid->rowAt(p.y()), mouse->globalPosition().toPoint());
      return true;
    }
    // The grid did not get the press, so it does not get the release either.
    if (type == QEvent::MouseButtonRelease) return true;
    if (type == QEvent::MouseMove) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint p = mouse->position().toPoint();
      sgMonGridMouseMove(sgMonGrid->columnAt(p.x()), sgMonGrid->rowAt(p.y()), mouse->globalPosition().toPoint());
      return false;
    }
    // Without a hint the event is swallowed; otherwise Qt goes on to show the tool tip set on the
    // grid.
    if (type == QEvent::ToolTip) return FHint.isEmpty();
    if (type == QEvent::Wheel) {
      // One wheel notch is 120 units: 240 makes two steps up, -120 one step down.
      const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
      for (int i = 0; i < notches; ++i) sgMonGridMouseWheelUp(sgMonGrid);
      for (int i = 0; i > notches; --i) sgMonGridMouseWheelDown(sgMonGrid);
      return true;
    }
    return TFrameBase::eventFilter(watched, event);
  }
  if (watched == sgReleGrid->viewport()) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
      sgReleGridMouseDown(sgReleGrid->columnAt(p.x()), sgReleGrid->rowAt(p.y()));
      return true;
    }
    return TFrameBase::eventFilter(watched, event);
  }
  // Keys that DelayEditKeyDown does not use give false and reach the edit as normal typing.
  if (watched == DelayEdit && type == QEvent::KeyPress)
    return DelayEditKeyDown(static_cast<QKeyEvent*>(event)->key());
  if (watched == sgArcGrid->viewport()) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint p = mouse->position().toPoint();
      // The cell under the pointer is selected before the menu opens.
      sgArcGridMouseDown(sgArcGrid->columnAt(p.x()), sgArcGrid->rowAt(p.y()));
      if (mouse->button() == Qt::RightButton) ArcPopupMenu->popup(mouse->globalPosition().toPoint());
      return true;
    }
    if (type == QEvent::Wheel) {
      const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
      for (int i = 0; i < notches; ++i) sgMonGridMouseWheelUp(sgArcGrid);
      for (int i = 0; i > notches; --i) sgMonGridMouseWheelDown(sgArcGrid);
      return true;
    }
    return TFrameBase::eventFilter(watched, event);
  }
  if (watched == sgArcGrid && type == QEvent::KeyPress) {
    sgArcGridKeyDown(static_cast<QKeyEvent*>(event)->key());
    return true;
  }
  if (watched == sgMonGrid && type == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    sgMonGridKeyDown(key->key(), key->modifiers());
    return true;
  }
  if (watched == SetupPage && type == QEvent::Resize) {
    SetupPageResize();
    return false;
  }
  if (watched == EditPanel && type == QEvent::Resize) {
    // PlaceEditor sets the geometry the panel already has, so this does not cause another resize
    // event.
    PlaceEditor();
    return false;
  }
  for (int i = 0; i < 8; ++i)
    if (watched == cbTariff[i]) {
      // There is no return here: the box still has to process the focus change, and its key
      // presses are handled further down.
      if (type == QEvent::FocusIn) cbTariffEnter(i);
      if (type == QEvent::FocusOut) cbTariffExit(i);
    }
  if (type == QEvent::KeyPress) {
    QWidget* sender = qobject_cast<QWidget*>(watched);
    const bool editorControl = sender == Combo || sender == Edit || sender == EditCombo || sender == DatePicker ||
                               sender == TimePicker ||
                               std::find(std::begin(cbTariff), std::end(cbTariff), sender) != std::end(cbTariff);
    if (editorControl) {
      auto* key = static_cast<QKeyEvent*>(event);
      // False lets the control treat the key as its own input, such as digits or arrows.
      return EditKeyDown(sender, key->key(), key->modifiers());
    }
  }
  return TFrameBase::eventFilter(watched, event);
}

// ---- inner tabs and main operations

void TFrameMonBase::SetupPageChange() {
  // Sets which main operations the tab offers: automatic reading belongs to the relay tab, and the
  // archive can only be read.
  QWidget* page = SetupPage->currentWidget();
  if (page == SetupSheet) FActions = {faRead, faWrite};
  else if (page == ReleSheet) FActions = {faRead, faAuto, faWrite};
  else FActions = {faRead};
  // The qualified name runs the base version directly, without going through an override.
  TFrameBase::Activate();
}

void TFrameMonBase::SelectTab(const QString& caption) {
  for (int i = 0; i < SetupPage->count(); ++i)
    if (SetupPage->tabText(i) == caption) {
      // With the flag up the tab changes without SetupPageChange, so FActions keeps its value. An
      // unknown caption changes nothing.
      FMacroSelect = true;
      SetupPage->setCurrentIndex(i);
      FMacroSelect = false;
      return;
    }
}

void TFrameMonBase::ClickButton(const QString& caption) {
  // An empty caption also stands for the clear button.
  if (caption.isEmpty() || caption == ClearBtn->text()) ClearBtnClick();
}

void TFrameMonBase::Read() {
  QWidget* page = SetupPage->currentWidget();
  if (page == SetupSheet) ReadTasks();
  else if (page == ReleSheet) ReadOutputs();
  else ReadArchive();
}

void TFrameMonBase::AutoRead() {
  // On the other two tabs an automatic turn does nothing.
  if (SetupPage->currentWidget() == ReleSheet) ReadOutputs();
}

void TFrameMonBase::Write() {
  QWidget* page = SetupPage->currentWidget();
  if (page == SetupSheet) WriteTasks();
  else if (page == ReleSheet) WriteOutputs();
}

// Sorts the device errors. Code 2 means the meter has no monitoring: the user is told, unless a
// macro is running, and false makes the caller stop quietly. For any other code the callers throw
// the exception on.
bool TFrameMonBase::Supported(int code) {
  if (code != 2) return true;
  if (!(MainForm && MainForm->FMacroRunning)) ShowWarning(NoMonitoringText());
  return false;
}

void TFrameMonBase::ReadTasks() {
  DropEditor();
  // Stays false until the loop has run to its end, so after a read that broke off WriteTasks
  // refuses the partial table.
  FTasksWhole = false;
  FTasks.fill(TMonTask{});
  ShowAllTasks();
  for (int n = 1; n <= MonTaskCount; ++n) {
    TMonTask& task = FTasks[n];
    task.Status = 0x80;
    RepaintTable(sgMonGrid);
    {
      // Whichever way the block is left, by continue, return or an exception, the row loses its
      // busy bit.
      TBusyMark busy{task.Status, 0x80};
      try {
        const uint8_t* d = Device.ReadParamEx(PrmTask, uint8_t(n), 0, 0);
        // The length is checked before the copy, which takes exactly one record from the answer.
        Device.RequireAnswerLength(int(sizeof(TMonTask)), PrmTask);
        std::memcpy(&task, d, sizeof(TMonTask));
      } catch (const TDeviceException& e) {
        if (e.Code == 5) continue;  // a damaged task stays empty
        if (!Supported(e.Code)) {
          RepaintTable(sgMonGrid);
          return;
        }
        throw;
      }
      // The copy has replaced Status too, so the busy bit is set again for the mark to clear.
      task.Status |= 0x80;
      ShowTask(n);
      RepaintTable(sgMonGrid);
    }
  }
  RepaintTable(sgMonGrid);
  // Rows skipped with code 5 do not prevent this; they count as empty tasks.
  FTasksWhole = true;
}

void TFrameMonBase::WriteTasks() {
  if (!FTasksWhole) throw Exception(NotWholeText());
  Device.InSession(WriteAccess, [this] {
    // The status bits read earlier are dropped for all rows at once, so enabled tasks show the
    // darker green after writing until the next read.
    for (int n = 1; n <= MonTaskCount; ++n) FTasks[n].Status = 0;
    for (int n = 1; n <= MonTaskCount; ++n) {
      TMonTask& task = FTasks[n];
      task.Status = 0x80;
      TBusyMark busy{task.Status, 0x80};
      try {
        Device.WriteParamEx(PrmTask, uint8_t(n), &task, uint8_t(sizeof(TMonTask)));
      } catch (const TDeviceException& e) {
        // For a meter without monitoring the warning has been shown and the loop ends; other
        // errors leave through InSession.
        if (Supported(e.Code)) throw;
        break;
      }
      RepaintTable(sgMonGrid);
    }
    RepaintTable(sgMonGrid);
  });
}

void TFrameMonBase::ReadOutputs() {
  for (int n = 1; n <= MonOutputCount; ++n) {
    // A new read discards the requests not yet written: their text in column 3 and their two bits
    // in the state.
    SetGridCell(sgReleGrid, 3, n, QString());
    FOutputs[n - 1] &= uint8_t(~(moBusy | moManual | moLevel1));
  }
  for (int n = 1; n <= MonOutputCount; ++n) {
    uint8_t& state = FOutputs[n - 1];
    state |= moBusy;
    RepaintTable(sgReleGrid);
    TBusyMark busy{state, moBusy};
    const uint8_t* d = nullptr;
    try {
      d = Device.ReadParamEx(PrmOutput, uint8_t(n), 0, 0);
      Device.RequireAnswerLength(2, PrmOutput);
    } catch (const TDeviceException& e) {
      if (Supported(e.Code)) throw;
      return;
    }
    // The request bits belong to the user's choice on this tab and are not taken from the answer;
    // the busy bit is put back because the assignment replaces the whole byte.
    state = uint8_t((d[0] & ~(moManual | moLevel1)) | moBusy);
    // The three texts go to columns 1, 2 and 4, as column 3 is kept for the request. An output
    // that does not exist gets no new texts.
    if (d[0] & moExists) {
      const QStringList texts = MonOutputTexts(d[0], d[1]);
      SetGridCell(sgReleGrid, 1, n, texts[0]);
      SetGridCell(sgReleGrid, 2, n, texts[1]);
      SetGridCell(sgReleGrid, 4, n, texts[2]);
    }
    RepaintTable(sgReleGrid);
  }
  RepaintTable(sgReleGrid);
}

void TFrameMonBase::WriteOutputs() {
  // The seconds are read from the grid below, so a delay still being typed has to be stored in its
  // cell first.
  if (!DelayEdit->isHidden()) StoreDelay();
  Device.InSession(WriteAccess, [this] {
    for (int n = 1; n <= MonOutputCount; ++n) {
      uint8_t& state = FOutputs[n - 1];
      state |= moBusy;
      RepaintTable(sgReleGrid);
      TBusyMark busy{state, moBusy};
      // Outputs without a manual request are passed over and nothing is sent for them.
      if ((state & moExists) && (state & moManual)) {
        // The first byte carries just the manual and level bits of the state, the second the delay
        // converted from the text in column 4.
        const uint8_t request[2] = {uint8_t(state & (moManual | moLevel1)),
                                    MonRequestSeconds(GridCell(sgReleGrid, 4, n))};
        try {
          Device.WriteParamEx(PrmOutput, uint8_t(n), request, 2);
        } catch (const TDeviceException& e) {
          if (Supported(e.Code)) throw;
          break;
        }
      }
    }
    RepaintTable(sgReleGrid);
  });
}

void TFrameMonBase::ShowArchiveDefaults() {
  const QStringList texts = MonArchiveDefaultTexts();
  for (int k = 0; k < MonArchiveCount; ++k) {
    // Record k is shown in row k + 1, below the titles.
    FArchive[k] = MonArchiveDefault();
    for (int c = 0; c < MonArchiveCols; ++c) SetGridCell(sgArcGrid, c, k + 1, texts[c]);
  }
  // The array has an element beyond the rows shown here, and it is emptied as well.
  FArchive[MonArchiveCount] = TMonArchiveRecord{};
  RepaintTable(sgArcGrid);
}

void TFrameMonBase::ReadArchive() {
  // The defaults go in first, so rows that are not reached or cannot be read do not keep values of
  // an earlier read.
  ShowArchiveDefaults();
  for (int k = 0; k < MonArchiveCount; ++k) {
    TMonArchiveRecord& record = FArchive[k];
    record.Copy.Status |= 0x80;
    RepaintTable(sgArcGrid);
    TBusyMark busy{record.Copy.Status, 0x80};
    try {
      // The row number is not the meter's index; MonArchiveIndex translates it.
      const uint8_t* d = Device.ReadParamEx(PrmArchive, MonArchiveIndex(k), 0, 0);
      Device.RequireAnswerLength(int(sizeof(TMonArchiveRecord)), PrmArchive);
      std::memcpy(&record, d, sizeof(TMonArchiveRecord));
    } catch (const TDeviceException& e) {
      if (e.Code == 5) continue;  // the row keeps its default
      if (Supported(e.Code)) throw;
      return;
    }
    // As with the tasks, the copy has overwritten the busy bit, and the row stays marked until the
    // end of this turn.
    record.Copy.Status |= 0x80;
    const QStringList texts = MonArchiveTexts(record);
    for (int c = 0; c < MonArchiveCols; ++c) SetGridCell(sgArcGrid, c, k + 1, texts[c]);
    RepaintTable(sgArcGrid);
  }
  RepaintTable(sgArcGrid);
}

// ---- outputs by hand

void TFrameMonBase::sgReleGridMouseDown(int col, int row) {
  // Clicks on the titles, outside the rows or on an output that does not exist are ignored.
  if (row < 1 || row > MonOutputCount || !(FOutputs[row - 1] & moExists)) return;
  // Must come before FDelayRow changes, or the typed delay would end up in the wrong row.
  if (!DelayEdit->isHidden()) StoreDelay();
  if (col == 3) {
    QString changeTo = GridCell(sgReleGrid, 3, row), seconds = GridCell(sgReleGrid, 4, row);
    // Advances the request by one step; the state and both texts are changed together, and the
    // texts then go back to the grid.
    MonStepRequest(FOutputs[row - 1], changeTo, seconds);
    SetGridCell(sgReleGrid, 3, row, changeTo);
    SetGridCell(sgReleGrid, 4, row, seconds);
    RepaintTable(sgReleGrid);
  } else if (col == 4 && (FOutputs[row - 1] & moManual)) {
    // The delay can be edited only after a manual request has been chosen in column 3.
    FDelayRow = row;
    DelayEdit->setText(GridCell(sgReleGrid, 4, row));
    DelayEdit->setGeometry(sgReleGrid->columnViewportPosition(4), sgReleGrid->rowViewportPosition(row),
                           sgReleGrid->columnWidth(4), sgReleGrid->rowHeight(row));
    DelayEdit->show();
    DelayEdit->setFocus();
  }
}

// Puts the typed delay into its cell after the same conversion that WriteOutputs applies, so the
// user sees the resulting number and not the raw text.
void TFrameMonBase::StoreDelay() {
  DelayEdit->hide();
  if (FDelayRow >= 1 && FDelayRow <= MonOutputCount)
    SetGridCell(sgReleGrid, 4, FDelayRow, QString::number(MonRequestSeconds(DelayEdit->text())));
  RepaintTable(sgReleGrid);
}

bool TFrameMonBase::DelayEditKeyDown(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
    StoreDelay();
    sgReleGrid->setFocus();
    return true;
  }
  // Escape hides the edit without storing, so the cell keeps its former delay.
  if (key == Qt::Key_Escape) {
    DelayEdit->hide();
    sgReleGrid->setFocus();
    return true;
  }
  return false;
}

// ---- files

QString TFrameMonBase::GetReportTitle() {
  // The title follows FGridToSave, so it is right for the archive only inside ArchiveOutput.
  return FGridToSave == sgMonGrid ? QStringLiteral("Таблица мониторинга параметров")
                                  : QStringLiteral("Архив мониторинга параметров");
}

// Runs one file or print operation with the archive's file prefix and table in place. The
// destructor of TRestore puts the task table's values back even if the operation throws.
void TFrameMonBase::ArchiveOutput(const std::function<void()>& operation) {
  struct TRestore {
    TFrameMonBase* Frame;
    ~TRestore() {
      Frame->FFilePrefix = QStringLiteral("MON");
      Frame->FGridToSave = Frame->sgMonGrid;
    }
  } restore{this};
  FFilePrefix = QStringLiteral("MONA");
  FGridToSave = sgArcGrid;
  operation();
}

// An exception must not travel through Qt's signal delivery, so it ends here as an error message.
void TFrameMonBase::RunArchiveMenu(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::exception& e) {
    ShowError(ExceptionText(e));
  }
}

void TFrameMonBase::SaveToFile(const QString& fileName) {
  // Every tab other than the task table saves the archive.
  if (SetupPage->currentWidget() == SetupSheet) SaveGridsToText(fileName, sgMonGrid, nullptr);
  else ArchiveOutput([&] { SaveGridsToText(fileName, sgArcGrid, nullptr); });
}

void TFrameMonBase::SaveToXLS(const QString& fileName) {
  if (SetupPage->currentWidget() == SetupSheet) SaveGridToXLS(fileName, sgMonGrid);
  else ArchiveOutput([&] { SaveGridToXLS(fileName, sgArcGrid); });
}

void TFrameMonBase::PrintTable() {
  // Printing from the main actions covers the task table alone; the archive has its own entry in
  // the popup menu.
  if (SetupPage->currentWidget() == SetupSheet) PrintGrids(sgMonGrid, nullptr);
}

// The three menu handlers name the archive grid themselves and do not look at the current tab.
void TFrameMonBase::SaveArcTxtClick() { ArchiveOutput([&] { SaveGridsToText(QString(), sgArcGrid, nullptr); }); }
void TFrameMonBase::SaveArcXlsClick() { ArchiveOutput([&] { SaveGridToXLS(QString(), sgArcGrid); }); }
void TFrameMonBase::PrintArcClick() { ArchiveOutput([&] { PrintGrids(sgArcGrid, nullptr); }); }

void TFrameMonBase::LoadFromFile(const QString& fileName) {
  if (SetupPage->currentWidget() != SetupSheet) return;
  QTableWidget source;
  if (!LoadGridsFromText(fileName, &source, nullptr)) return;
  // The size is checked before parsing, so a table of another shape is refused while FTasks is
  // still untouched.
  if (source.rowCount() != MonGridRows || source.columnCount() != MonGridCols) throw Exception(MonBadTableText());
  // A refused file leaves the table as it was, not half replaced.
  const TMonTasks before = FTasks;
  try {
    ParseTaskTable(&source);
  } catch (...) {
    // Rows parsed before the error have already changed records and texts, so both are put back.
    // FTasksWhole is not touched and keeps its earlier value.
    FTasks = before;
    ShowAllTasks();
    throw;
  }
  // Reached only after the whole table was parsed, which makes it fit for writing.
  FTasksWhole = true;
}

// ---- the other tables

void TFrameMonBase::sgReleGridDrawCell(QPainter* painter, int col, int row, const QRect& rect) {
  painter->save();
  const uint8_t state = row >= 1 && row <= MonOutputCount ? FOutputs[row - 1] : 0;
  // The selection is passed as false, so this table shows no selected cell.
  TCellColours c = BaseColours(sgReleGrid, col, row, false);
  if (col == 0 && row > 0 && (state & moBusy)) c.Text = clYellow;
  // A used output is red when on and lime when off; one that is unused or does not exist keeps the
  // row's own colour.
  if (col == 1 && row > 0 && (state & moExists) && (state & moUsed)) c.Back = (state & moOn) ? QColor(255, 0, 0) : clLime;
  PaintCell(painter, sgReleGrid, col, row, rect, c);
  painter->restore();
}

void TFrameMonBase::sgArcGridDrawCell(QPainter* painter, int col, int row, const QRect& rect, bool selected) {
  painter->save();
  TCellColours c = BaseColours(sgArcGrid, col, row, selected);
  if (col == 0 && row >= 1 && row <= MonArchiveCount && (FArchive[row - 1].Copy.Status & 0x80)) c.Text = clYellow;
  if (col == 1 && row > 0) {
    // The bold font holds for this cell only, as the restore at the end brings the old one back.
    QFont bold = painter->font();
    bold.setBold(true);
    painter->setFont(bold);
    c.Text = QColor(255, 0, 0);
  }
  // Column 4 is set to the left, except for its title, which stays centred.
  PaintCell(painter, sgArcGrid, col, row, rect, c, col == 4 && row > 0);
  painter->restore();
}

void TFrameMonBase::sgArcGridMouseDown(int col, int row) {
  // A click on a title or outside the cells leaves the selection where it was.
  if (col > 0 && row > 0) SelectGridCell(sgArcGrid, col, row);
}

void TFrameMonBase::sgArcGridKeyDown(int key) { MoveInGrid(sgArcGrid, key); }
