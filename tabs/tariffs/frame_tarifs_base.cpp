/*
 * Builds and runs a tariff-schedule editor: zone grids for workdays and weekends, a season
 * calendar and a reserve date, for a main and a reserve schedule. The grids hold no tariff values.
 * Their delegates ask the frame's data at paint time, so an edit changes the data and then calls
 * RepaintGrids. Meter exchange, files and printing work on the schedule that CurrentSchedule takes
 * from the vertical tab bar. A subclass supplies the mask conversion and must call SetZoneColumns
 * before the zone grids have columns to show.
 */
#include "frame_tarifs_base.h"

#include "action.h"
#include "band.h"
#include "clock.h"
#include "device.h"
#include "main.h"
#include "meter_clock.h"
#include "month_names.h"
#include "print_report.h"
#include "tariff_exchange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionTab>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>
#include <tuple>

namespace {

// The pair of nulls marks the end of the list and stays last.
const TFrameActionEntry TarifsActions[] = {
    {"SaveToFile", "Сохранить тарифное расписание в файле"},
    {"PrintTable", "Печать тарифного расписания"},
    {"LoadFromFile", "Загрузить тарифное расписание из файла"},
    {nullptr, nullptr},
};

// Plain RRGGBB values, indexed by season from 0. QColor ignores the top byte, but
// SeasonButtonStyle prints the whole number as hex after a '#', so an alpha byte here would
// lengthen that string to eight digits.
const QRgb SeasonColors[TariffSeasons] = {0xFF0000, 0x0000FF, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x008000,
                                          0xFF00FF, 0x000080, 0x800000, 0xA6CAF0, 0x800080, 0x008080};
// Seasons whose buttons carry white captions.
bool DarkSeason(int season) {
  // The indices are those of SeasonColors, so a colour changed there may need its caption colour
  // changed here.
  return season == 0 || season == 1 || season == 5 || season == 7 || season == 8 || season == 10 || season == 11;
}

constexpr int TabHeight = 20;
// Shared by the row sections of the grids and by FrameResize, which divides the viewport height by
// it to count the visible rows.
constexpr int RowHeight = 20;

QColor StripeColor() { return QToolTip::palette().color(QPalette::ToolTipBase); }

// The zone grids: time text in column 0, a red bar for every tariff of the half-hour.
class TZoneDelegate : public QStyledItemDelegate {
 public:
  // mask gives the tariff bits of one half-hour row. It is asked again for each tariff cell
  // painted, so it should stay cheap, and a change of schedule or season needs no word to the
  // delegate, only a repaint.
  TZoneDelegate(std::function<uint8_t(int)> mask, QObject* parent)
      : QStyledItemDelegate(parent), FMask(std::move(mask)) {}
  // The base class paint is not called, so item text and the usual selection colours do not
  // appear; the stripe, the bar and the focus frame are all drawn here.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const int row = index.row(), col = index.column();
    // Rows of odd half-hour numbers (counted from 1) get the stripe.
    if (row % 2 == 0) p->fillRect(r, StripeColor());
    if (col == 0) {
      // Row 17 gives 17 / 2 = 8 with 30 minutes and 18 / 2 = 9 with 0, so "08:30-09:00". Row 47
      // ends the day as "23:30-24:00", not at 00:00.
      const int h = row;
      const QString text = QStringLiteral("%1:%2-%3:%4")
                               .arg(h / 2, 2, 10, QLatin1Char('0'))
                               .arg(h % 2 ? 30 : 0, 2, 10, QLatin1Char('0'))
                               .arg((h + 1) / 2, 2, 10, QLatin1Char('0'))
                               .arg((h + 1) % 2 ? 30 : 0, 2, 10, QLatin1Char('0'));
      // The time cells are no cells to select, yet read as text, not as disabled.
      p->setPen(option.palette.color(QPalette::Active, QPalette::Text));
      p->drawText(r.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    } else if (FMask(row) & (1u << (col - 1))) {
      // Column 1 stands for bit 0, so a mask of 0x05 marks columns 1 and 3. The bar is 6 pixels
      // wide and centred: in a cell of 30 it starts at (30 - 6) / 2 = 12. It takes the full cell
      // height, so neighbouring half-hours join into one line.
      p->fillRect(QRect(r.left() + (r.width() - 6) / 2, r.top(), 6, r.height()), QColor(0xFF, 0, 0));
    }
    if (option.state & QStyle::State_HasFocus) {
      p->setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
      p->drawRect(r.adjusted(0, 0, -1, -1));
    }
  }

 private:
  std::function<uint8_t(int)> FMask;
};

// The calendar: day numbers in row 0, month names in column 0, every day in its season's colour.
class TCalendarDelegate : public QStyledItemDelegate {
 public:
  // season takes a month and a day, both counted from 0, and returns the season counted from 1.
  TCalendarDelegate(std::function<uint8_t(int, int)> season, QObject* parent)
      : QStyledItemDelegate(parent), FSeason(std::move(season)) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const int row = index.row(), col = index.column();
    // The grid's real headers are hidden, so row 0 and column 0 serve as labels and are painted
    // like buttons. The corner cell gets an empty text.
    if (row == 0 || col == 0) {
      p->fillRect(r, option.palette.color(QPalette::Button));
      p->setPen(option.palette.color(QPalette::Mid));
      p->drawRect(r.adjusted(0, 0, -1, -1));
      const QString text = row == 0 ? (col ? QString::number(col) : QString()) : LongMonthName(row);
      p->setPen(option.palette.color(QPalette::ButtonText));
      p->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
      return;
    }
    if (row % 2) p->fillRect(r, StripeColor());
    // The label row and column shift the data by one: the cell at row 3, column 15 asks for month
    // 2, day 14, which is 15 March.
    const int season = FSeason(row - 1, col - 1);
    // A 0 or a number above TariffSeasons is drawn as an uncoloured day. The check also keeps the
    // index into SeasonColors within the table.
    if (season >= 1 && season <= TariffSeasons) p->fillRect(r, QColor(SeasonColors[season - 1]));
    if (option.state & QStyle::State_HasFocus) {
      p->setPen(QPen(Qt::black, 1, Qt::DotLine));
      p->drawRect(r.adjusted(0, 0, -1, -1));
    }
  }

 private:
  std::function<uint8_t(int, int)> FSeason;
};

// A grid that gets no current cell of its own when it gets the focus: the edits and the
// painting act when the current cell moves, so only a click or a key may move it.
class TClickGrid : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    // Qt may pick a current cell while it handles the focus. With the signals blocked, that choice
    // does not reach the currentCellChanged handlers, which would take it for an edit; the cell is
    // then cleared again.
    const QSignalBlocker block(this);
    QTableWidget::focusInEvent(event);
    setCurrentCell(-1, -1);
  }
};

QTableWidget* NewGrid(QWidget* parent, const char* name) {
  auto* g = new TClickGrid(parent);
  g->setObjectName(QString::fromLatin1(name));
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setSelectionBehavior(QAbstractItemView::SelectItems);
  // Neither bar is needed on screen: FrameResize fits the columns to the width, and the zone grids
  // are moved together by the separate ScrollBar.
  g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scrolling per item makes the grid's scroll value a row number, which lets ScrollBarChange pass
  // on the shared bar's value as it is.
  g->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  g->verticalHeader()->hide();
  g->verticalHeader()->setDefaultSectionSize(RowHeight);
  g->verticalHeader()->setMinimumSectionSize(1);
  // Without this the style's own minimum could widen narrow columns beyond what FrameResize
  // computed, and the last ones would run out of view.
  g->horizontalHeader()->setMinimumSectionSize(1);
  return g;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* text) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QPushButton* NewButton(QWidget* parent, const QString& name, const char* text) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(name);
  return b;
}

QString SeasonButtonStyle(int season, bool down) {
  // The colour is padded to six digits: 0x0000FF must come out as "0000ff", since "ff" alone is no
  // valid colour. The pressed look comes from the inset border, as the buttons are not checkable.
  return QStringLiteral("QPushButton { background-color: #%1; color: %2; border: 3px %3 %4; padding: 2px; }")
      .arg(SeasonColors[season], 6, 16, QLatin1Char('0'))
      .arg(DarkSeason(season) ? QStringLiteral("white") : QStringLiteral("black"))
      .arg(down ? QStringLiteral("inset") : QStringLiteral("outset"))
      .arg(down ? QStringLiteral("#404040") : QStringLiteral("#d0d0d0"));
}

// A hidden grid that holds one text table for saving and printing.
QTableWidget* NewTextGrid(QWidget* parent, const char* name) {
  auto* g = new QTableWidget(parent);
  g->setObjectName(QString::fromLatin1(name));
  g->hide();
  return g;
}

void FillTextGrid(QTableWidget* grid, const TStringTable& table, int width, int columnsPerWidth) {
  TableToGrid(table, grid);
  SetGridTag(grid, 2);  // centred cells when printed
  // Whole pixels only: a width of 1300 over 13 columns gives 100 each, and 1310 gives 100 as well.
  // The caller keeps width at or above columnsPerWidth, or the columns would shrink to 0.
  const int column = width / columnsPerWidth;
  for (int c = 0; c < table.ColCount(); ++c) grid->setColumnWidth(c, column);
  // The printout scales the columns by the grid's width; a hidden grid takes the frame's.
  grid->resize(column * table.ColCount(), grid->height());
}

// Runs the action that reads the meter's identity, if one is registered under this name. Saving
// and printing call it first, because they put MeterType, MeterSerial and MeterUserNumber into
// their headers.
void RefreshMeterIdentity() {
  const QString name = QStringLiteral("ReadHash");
  if (FindAction(name)) ExecuteAction(name);
}

// Before the main form exists, or after it is gone, no macro counts as running.
bool MacroRunning() { return MainForm && MainForm->FMacroRunning; }

// Pages with the tab's own drawn tabs.
class TTariffPageControl : public QTabWidget {
 public:
  // QTabWidget::setTabBar is protected, which is why this subclass exists. Qt wants the bar set
  // before the first page is added, so it happens in the constructor.
  explicit TTariffPageControl(QWidget* parent) : QTabWidget(parent) { setTabBar(new TTariffTabBar(false, this)); }
};

}  // namespace

// ---- tab bar

TTariffTabBar::TTariffTabBar(bool vertical, QWidget* parent) : QTabBar(parent), FVertical(vertical) {
  if (vertical) {
    setShape(QTabBar::RoundedWest);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  setExpanding(true);
  // The bar shows its tabs side by side at shared sizes, so it has no scroll arrows to reach
  // hidden ones.
  setUsesScrollButtons(false);
  setDrawBase(false);
}

// The tabs share the bar: (length - 5) / 2 each, stretched by the bar.
QSize TTariffTabBar::tabSizeHint(int) const {
  // An empty bar counts as one tab, so the division below cannot be by zero.
  const int count = qMax(1, this->count());
  // The page tabs take the width of their page control.
  const int length = FVertical ? height() : (parentWidget() ? parentWidget()->width() : width());
  // A width of 805 with two tabs gives 800 / 2 = 400 each. In a bar 105 long the share of 50 is
  // raised to 80, so a caption keeps some room.
  const int share = qMax(80, (length - 5) / count);
  return FVertical ? QSize(TabHeight, share) : QSize(share, TabHeight);
}

void TTariffTabBar::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  for (int i = 0; i < count(); ++i) {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    // The style draws only the tab's shape; the caption is painted below in its own font and, on
    // the vertical bar, turned.
    option.text.clear();
    p.drawControl(QStyle::CE_TabBarTabShape, option);
    QFont font(QStringLiteral("Arial"));
    // With a TabHeight of 20 the text is 18 pixels high on the vertical bar and 14 on the
    // horizontal one.
    font.setPixelSize(TabHeight - 2 - (FVertical ? 0 : 4));
    font.setBold(i == currentIndex());
    p.setFont(font);
    p.setPen(palette().color(QPalette::WindowText));
    const QRect r = tabRect(i);
    if (FVertical) {
      p.save();
      // The origin moves to the tab's centre before the turn, so the text rotates in place and
      // reads upwards. Width and height swap in the text box: a tab 20 wide and 400 high gets a
      // box of 400 by 20 around the origin.
      p.translate(r.center());
      p.rotate(-90);
      p.drawText(QRect(-r.height() / 2, -r.width() / 2, r.height(), r.width()), Qt::AlignCenter, tabText(i));
      p.restore();
    } else {
      p.drawText(r.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, tabText(i));
    }
  }
}

// ---- the frame

TFrameTarifsBase::TFrameTarifsBase(QWidget* owner) : TFrameBase(owner, TarifsActions) {
  FActions = {faRead, faWrite};
  FFilePrefix = QStringLiteral("TAR");
  // The schedules get their start values before any widget exists, as the delegates and
  // ShowReserveDate read them later.
  Init(platform::Now());

  SheduleTab = new TTariffTabBar(true, this);
  SheduleTab->setObjectName(QStringLiteral("SheduleTab"));
  SheduleTab->addTab(QStringLiteral("Основные"));
  SheduleTab->addTab(QStringLiteral("Резервные"));

  pcTarif = new TTariffPageControl(this);
  pcTarif->setObjectName(QStringLiteral("pcTarif"));
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  pcTarif->addTab(TabSheet1, QStringLiteral("Тарифные зоны"));
  pcTarif->addTab(TabSheet2, QStringLiteral("Тарифные сезоны"));

  // Zones page.
  Panel1 = new QWidget(TabSheet1);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  lbHeader = new QLabel(Panel1);
  lbHeader->setObjectName(QStringLiteral("lbHeader"));
  QFont bold = lbHeader->font();
  bold.setBold(true);
  lbHeader->setFont(bold);
  cbDisableChange = NewCheck(Panel1, "cbDisableChange", "Запретить изменение");
  cbDisableOverlap = NewCheck(Panel1, "cbDisableOverlap", "Запретить перекрытие тарифов");
  cbDuplicateDays = NewCheck(Panel1, "cbDuplicateDays", "Дублировать рабочие и выходные дни");
  cbDuplicateSeason = NewCheck(Panel1, "cbDuplicateSeason", "Дублировать все сезоны");
  Panel2 = new QWidget(Panel1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Label3 = new QLabel(Panel2);
  Label3->setObjectName(QStringLiteral("Label3"));
  cbSeason = new QComboBox(Panel2);
  cbSeason->setObjectName(QStringLiteral("cbSeason"));
  for (int i = 0; i < TariffSeasons; ++i) cbSeason->addItem(QStringLiteral("Сезон %1").arg(i + 1));
  // The season list opens at the number of the current month: in March the index is 2, which is
  // season 3.
  cbSeason->setCurrentIndex(platform::Now().date().month() - 1);
  btnClearAll = NewButton(Panel2, QStringLiteral("btnClearAll"), "Очистить всё");

  PanelForWorkDay = new QWidget(TabSheet1);
  PanelForWorkDay->setObjectName(QStringLiteral("PanelForWorkDay"));
  Label1 = new QLabel(QStringLiteral("Тарифы рабочих дней"), PanelForWorkDay);
  Label1->setObjectName(QStringLiteral("Label1"));
  dgWorkDay = NewGrid(PanelForWorkDay, "dgWorkDay");
  PanelForWeekDay = new QWidget(TabSheet1);
  PanelForWeekDay->setObjectName(QStringLiteral("PanelForWeekDay"));
  Label2 = new QLabel(QStringLiteral("Тарифы выходных дней"), PanelForWeekDay);
  Label2->setObjectName(QStringLiteral("Label2"));
  dgWeekDay = NewGrid(PanelForWeekDay, "dgWeekDay");
  ScrollBar = new QScrollBar(Qt::Vertical, TabSheet1);
  ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
  // These are only start values; FrameResize replaces them once the viewport height is known.
  ScrollBar->setRange(0, TariffHalfHours - 10);
  ScrollBar->setPageStep(10);

  for (QTableWidget* g : {dgWorkDay, dgWeekDay}) {
    g->setRowCount(TariffHalfHours);
    // Captured by value in the delegate below, so each grid stays tied to its own kind of day,
    // while schedule and season are looked up at each paint.
    const int dayType = g == dgWorkDay ? tdWorkday : tdWeekend;
    g->setItemDelegate(new TZoneDelegate(
        [this, dayType](int h) { return Zones(CurrentSchedule(), cbSeason->currentIndex(), dayType)[h]; }, g));
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    g->horizontalHeader()->setFixedHeight(RowHeight);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, so the viewport, not the grid,
    // has to map it to the screen.
    connect(g, &QWidget::customContextMenuRequested, this,
            [this, g](const QPoint& p) { PopupMenu->popup(g->viewport()->mapToGlobal(p)); });
    // A zone is edited when its cell becomes current. Arrow keys therefore edit just as clicks do.
    connect(g, &QTableWidget::currentCellChanged, this,
            [this, g](int row, int col) { ZoneCellSelected(g, row, col); });
    // Both objects are watched because their events differ: mouse, wheel, tooltip and resize reach
    // the viewport, while loss of focus reaches the grid itself.
    g->viewport()->installEventFilter(this);
    g->installEventFilter(this);
  }

  auto* right = new QHBoxLayout(Panel2);
  right->setContentsMargins(0, 0, 0, 0);
  right->addWidget(Label3);
  right->addWidget(cbSeason);
  right->addWidget(btnClearAll);
  auto* checks = new QGridLayout;
  checks->addWidget(cbDisableChange, 0, 0);
  checks->addWidget(cbDisableOverlap, 1, 0);
  checks->addWidget(cbDuplicateDays, 0, 1);
  checks->addWidget(cbDuplicateSeason, 1, 1);
  auto* top = new QHBoxLayout(Panel1);
  top->addWidget(lbHeader);
  top->addLayout(checks);
  top->addStretch();
  top->addWidget(Panel2);
  const std::tuple<QWidget*, QLabel*, QTableWidget*> panels[] = {{PanelForWorkDay, Label1, dgWorkDay},
                                                                  {PanelForWeekDay, Label2, dgWeekDay}};
  for (auto [panel, label, grid] : panels) {
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    v->addWidget(grid, 1);
  }
  auto* grids = new QHBoxLayout;
  grids->setSpacing(0);
  grids->addWidget(PanelForWorkDay, 1);
  grids->addWidget(PanelForWeekDay, 1);
  grids->addWidget(ScrollBar);
  auto* zones = new QVBoxLayout(TabSheet1);
  zones->addWidget(Panel1);
  zones->addLayout(grids, 1);

  // Seasons page.
  sgCal = new TClickGrid(TariffMonths + 1, TariffDays + 1, TabSheet2);
  sgCal->setObjectName(QStringLiteral("sgCal"));
  sgCal->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgCal->setSelectionMode(QAbstractItemView::SingleSelection);
  sgCal->horizontalHeader()->hide();
  sgCal->verticalHeader()->hide();
  sgCal->verticalHeader()->setDefaultSectionSize(RowHeight);
  sgCal->horizontalHeader()->setMinimumSectionSize(1);
  sgCal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgCal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The lambda reads the calendar of whichever schedule is current, so switching schedules takes
  // no more than a repaint.
  sgCal->setItemDelegate(new TCalendarDelegate(
      [this](int m, int day) { return FSeasonCalendar[CurrentSchedule()][m][day]; }, sgCal));
  connect(sgCal, &QTableWidget::currentCellChanged, this, [this](int row, int col) { CalendarCellSelected(row, col); });
  sgCal->viewport()->installEventFilter(this);
  sgCal->installEventFilter(this);

  DatePanel = new QWidget(TabSheet2);
  DatePanel->setObjectName(QStringLiteral("DatePanel"));
  Label4 = new QLabel(QStringLiteral("Переход на резервное расписание:"), DatePanel);
  Label4->setObjectName(QStringLiteral("Label4"));
  DateTimePicker = new QDateEdit(DatePanel);
  DateTimePicker->setObjectName(QStringLiteral("DateTimePicker"));
  DateTimePicker->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  DateTimePicker->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
  DateTimePicker->setCalendarPopup(true);
  // The meter keeps the year as years since 2000 in one byte.
  DateTimePicker->setDateRange(QDate(2000, 1, 1), QDate(2255, 12, 31));
  auto* dateRow = new QHBoxLayout(DatePanel);
  dateRow->addWidget(Label4);
  dateRow->addWidget(DateTimePicker);
  dateRow->addStretch();
  // The frame starts on the main schedule, which has no changeover date. SheduleTabChange shows
  // the panel for the reserve one.
  DatePanel->hide();

  SeasonPanel = new QWidget(TabSheet2);
  SeasonPanel->setObjectName(QStringLiteral("SeasonPanel"));
  SeasonClearBtn = NewButton(SeasonPanel, QStringLiteral("SeasonClearBtn"), "Обнулить всё");
  MonthSeasonBtn = NewButton(SeasonPanel, QStringLiteral("MonthSeasonBtn"), "Сезоны по месяцам");
  auto* seasons = new QGridLayout(SeasonPanel);
  seasons->addWidget(SeasonClearBtn, 0, 0);
  seasons->addWidget(MonthSeasonBtn, 1, 0);
  for (int i = 0; i < TariffSeasons; ++i) {
    SeasonBtn[i] = NewButton(SeasonPanel, QStringLiteral("Season%1Btn").arg(i + 1), "");
    SeasonBtn[i]->setText(QStringLiteral("Сезон %1").arg(i + 1));
    SeasonBtn[i]->setProperty("Tag", i);
    SeasonBtn[i]->setStyleSheet(SeasonButtonStyle(i, false));
    // Two rows of six to the right of the two command buttons: i = 7 goes to row 7 / 6 = 1 and
    // column 1 + 7 % 6 = 2.
    seasons->addWidget(SeasonBtn[i], i / 6, 1 + i % 6);
    connect(SeasonBtn[i], &QPushButton::clicked, this, [this, i] { SeasonBtnClick(i); });
  }
  auto* calendarPage = new QVBoxLayout(TabSheet2);
  calendarPage->addWidget(sgCal);
  calendarPage->addWidget(DatePanel);
  calendarPage->addWidget(SeasonPanel);
  calendarPage->addStretch();

  auto* frame = new QHBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->setSpacing(0);
  frame->addWidget(SheduleTab);
  frame->addWidget(pcTarif, 1);

  // These three stay hidden for the life of the frame. BuildTextTables refills them before each
  // save and print, so their content is not current in between.
  FZoneTable = NewTextGrid(this, "ZoneTable");
  FCalendarTable = NewTextGrid(this, "CalendarTable");
  FDateTable = NewTextGrid(this, "DateTable");

  ShowReserveDate();
  // These handlers are connected only after the controls have their start values; connected
  // earlier, filling cbSeason or setting its index would already call them.
  connect(SheduleTab, &QTabBar::currentChanged, this, [this](int index) { SheduleTabChange(index); });
  connect(cbSeason, &QComboBox::currentIndexChanged, this, [this] { RepaintGrids(); });
  connect(btnClearAll, &QPushButton::clicked, this, [this] { btnClearAllClick(); });
  connect(SeasonClearBtn, &QPushButton::clicked, this, [this] { SeasonClearBtnClick(); });
  connect(MonthSeasonBtn, &QPushButton::clicked, this, [this] { MonthSeasonBtnClick(); });
  // toggled also fires when code sets a box, not just on a user's click, so the three handlers
  // below run during SetOptions too.
  connect(cbDisableOverlap, &QCheckBox::toggled, this, [this] { cbDisableOverlapClick(); });
  connect(cbDuplicateDays, &QCheckBox::toggled, this, [this] { cbDuplicateDaysClick(); });
  connect(cbDuplicateSeason, &QCheckBox::toggled, this, [this] { cbDuplicateSeasonClick(); });
  connect(ScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollBarChange(); });
  connect(DateTimePicker, &QDateEdit::dateChanged, this, [this] { DateTimePickerChange(); });
}

TFrameTarifsBase::~TFrameTarifsBase() = default;

// Anything but tab 1, including -1 for no current tab, counts as the main schedule, so the result
// is fit to index the two schedules.
int TFrameTarifsBase::CurrentSchedule() const { return SheduleTab->currentIndex() == 1 ? 1 : 0; }

void TFrameTarifsBase::SetZoneColumns(const QStringList& titles) {
  // titles[0] heads the time column and the rest head one tariff each, in bit order, because the
  // delegate and ZoneCellSelected turn column c into bit c - 1.
  for (QTableWidget* g : {dgWorkDay, dgWeekDay}) {
    g->setColumnCount(int(titles.size()));
    g->setHorizontalHeaderLabels(titles);
    // The time column is no cell to edit.
    for (int r = 0; r < TariffHalfHours; ++r) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::NoItemFlags);
      g->setItem(r, 0, item);
    }
  }
  // Until the columns exist FrameResize passes over the zone grids, so their widths are set here
  // for the first time.
  FrameResize();
}

TTariffOptions TFrameTarifsBase::Options() const {
  // The values are matched by position, so their order must follow the fields of TTariffOptions.
  return {cbDisableChange->isChecked(), cbDisableOverlap->isChecked(), cbDuplicateDays->isChecked(),
          cbDuplicateSeason->isChecked()};
}

void TFrameTarifsBase::SetOptions(const TTariffOptions& o) {
  // setChecked emits toggled at once when a box changes state, so the handlers run inside this
  // method on the schedule that is current now. With this box ticked they return before touching
  // data, which is why it is set ahead of the others.
  cbDisableChange->setChecked(o.DisableChange);
  cbDisableOverlap->setChecked(o.DisableOverlap);
  cbDuplicateDays->setChecked(o.DuplicateDays);
  cbDuplicateSeason->setChecked(o.DuplicateSeason);
}

void TFrameTarifsBase::RefreshOptions() {
  // "Запретить изменение" first, so the other boxes change no data as they follow it.
  SetOptions(OptionsFromData(*this, CurrentSchedule()));
  RepaintGrids();
}

void TFrameTarifsBase::RepaintGrids() {
  // A scroll area paints its cells on the viewport, so the update has to go there and not to the
  // grid.
  dgWorkDay->viewport()->update();
  dgWeekDay->viewport()->update();
  sgCal->viewport()->update();
}

void TFrameTarifsBase::ShowReserveDate() {
  // Without the block, dateChanged would run DateTimePickerChange, which writes the shown date
  // back into FReserveDate with its time set to midnight.
  const QSignalBlocker block(DateTimePicker);
  DateTimePicker->setDate(FReserveDate.date());
}

// ---- meter exchange

void TFrameTarifsBase::Read() {
  // The schedule is taken once, so the whole exchange works on the same one.
  const int s = CurrentSchedule();
  // Outside the try block: if this fails, no schedule data has been read yet and there is nothing
  // new to show.
  const TTariffCaps caps = ReadTariffCaps(TabMeter());
  try {
    ReadTariffSchedule(TabMeter(), *this, s, caps, MacroRunning(), [](const QString& text) { ShowWarning(text); });
  } catch (...) {
    // What was read before the failure is shown.
    ShowReserveDate();
    RepaintGrids();
    throw;
  }
  ShowReserveDate();
  // The option boxes are not read from the meter but worked out from the new data; this also
  // repaints the grids.
  RefreshOptions();
}

void TFrameTarifsBase::MoveToFault(const TTariffFault& fault) {
  // A negative season means the fault belongs to no season. The page value is used directly as a
  // tab index, so the enum must keep the order in which pcTarif got its pages.
  if (fault.Season >= 0) cbSeason->setCurrentIndex(fault.Season);
  if (fault.Page != tpNone) pcTarif->setCurrentIndex(fault.Page);
}

void TFrameTarifsBase::Write() {
  const int s = CurrentSchedule();
  const TTariffCaps caps = ReadTariffCaps(TabMeter());
  // The check comes before the first write, so a schedule that fails it is not sent even in part.
  // The season names are passed in for the message, as the user sees them in the list.
  const TTariffFault fault =
      CheckTariffWrite(*this, s, Options(), caps, [this](int season) { return cbSeason->itemText(season); });
  if (fault.Failed()) {
    MoveToFault(fault);
    // The view has already moved to the faulty place, so the message appears with the cause in
    // sight.
    throw Exception(fault.Message);
  }
  WriteTariffSchedule(TabMeter(), *this, s, caps, MacroRunning(), [](const QString& text) { ShowWarning(text); });
}

// ---- files and printing

QString TFrameTarifsBase::GetReportTitle() {
  return CurrentSchedule() == 1 ? QStringLiteral("Резервное тарифное расписание")
                                : QStringLiteral("Основное тарифное расписание");
}

void TFrameTarifsBase::BuildTextTables() {
  const int s = CurrentSchedule();
  // At least 13, so that each of 13 columns gets a pixel or more even if the frame has no width
  // yet.
  const int w = qMax(width(), 13);
  // The conversion goes through the virtual TariffMaskToText, so the text uses the tariff letters
  // of the actual subclass.
  FillTextGrid(FZoneTable, TariffZoneTable(*this, s, [this](uint8_t m) { return TariffMaskToText(m); }), w, 13);
  FillTextGrid(FCalendarTable, TariffCalendarTable(*this, s), w, 13);
  FillTextGrid(FDateTable, TariffDateTable(FReserveDate), w, 2);
}

void TFrameTarifsBase::SaveToFile(const QString& fileName) {
  BuildTextTables();
  SaveGridsToText(fileName, FZoneTable, FCalendarTable);
}

void TFrameTarifsBase::SaveGridsToText(const QString& fileName, QTableWidget* grid, QTableWidget* grid2) {
  // This must come first: the suggested file name contains MeterSerial and the file header all
  // three identity values.
  RefreshMeterIdentity();
  QString name = fileName;
  // A name given by the caller skips the dialog; a cancelled dialog ends the save with nothing
  // written.
  if (name.isEmpty() && !AskFileName(this, SaveTextDialogRequest(FFilePrefix, MeterSerial), name)) return;
  const bool reserve = CurrentSchedule() == 1;
  WriteFileAtomically(name, [&](QIODevice& file) {
    WriteGridFileHeader(file, GetReportTitle(), TMeterIdentity{MeterType, MeterSerial, MeterUserNumber},
                        platform::Now());
    // Zones, calendar and, for the reserve schedule alone, the date: LoadFromFile parses its three
    // tables in this order, so the two must change together.
    WriteGridText(file, grid);
    WriteGridText(file, grid2);
    if (reserve) WriteGridText(file, FDateTable);
  });
}

void TFrameTarifsBase::LoadFromFile(const QString& fileName) {
  QString name = fileName;
  if (name.isEmpty() && !AskFileName(this, LoadTextDialogRequest(FFilePrefix), name)) return;
  QStringList lines = ReadTextFileLines(name);
  std::vector<TStringTable> tables(3);
  // The three tables are parsed in turn from the same lines. A file saved from the main schedule
  // has only the first two, so the third may find nothing.
  for (TStringTable& t : tables) ParseGridText(lines, t);

  const int s = CurrentSchedule();
  TTariffLoadNotice notice;
  try {
    // The frame hands itself over as the data to fill. Text becomes masks through the subclass,
    // and the loader calls RefreshOptions itself when the boxes have to follow the data.
    notice = LoadTariffTables(*this, s, tables, [this](const QString& t) { return TextToTariffMask(t); },
                              [this] { RefreshOptions(); });
  } catch (...) {
    RepaintGrids();
    throw;
  }
  ShowReserveDate();
  RepaintGrids();
  if (notice == TTariffLoadNotice::NoCalendar && !MacroRunning()) {
    ShowWarning(s == 1 ? QStringLiteral("Указанный файл не содержит произвольные тарифные сезоны!\n"
                                        "Тарифные сезоны расписаны по месяцам.\n"
                                        "Проверьте дату перехода на резервное расписание!")
                       : QStringLiteral("Указанный файл не содержит произвольные тарифные сезоны!\n"
                                        "Тарифные сезоны расписаны по месяцам."));
  } else if (notice == TTariffLoadNotice::NoReserveDate) {
    ShowWarning(QStringLiteral("Указанный файл не содержит дату перехода на резервное расписание!\n"
                               "Проверьте дату перехода на резервное расписание!"));
  }
}

void TFrameTarifsBase::PrintTable() {
  BuildTextTables();
  PrintGrids(FZoneTable, FCalendarTable);
}

void TFrameTarifsBase::PrintGrids(QTableWidget* grid, QTableWidget* grid2) {
  RefreshMeterIdentity();
  // The property band is given the address of this list, so the list must live until Print has
  // returned.
  const QStringList lines =
      ReportPropertyLines(TMeterIdentity{MeterType, MeterSerial, MeterUserNumber}, platform::Now());
  // For the main schedule tail stays null and the calendar is the last band.
  TBand* tail = nullptr;
  if (CurrentSchedule() == 1)
    tail = new TStringBand(QStringLiteral("Переход на резервное расписание: ") +
                               FReserveDate.toString(QStringLiteral("dd-MM-yy")),
                           nullptr);
  // Each band takes its successor, so the nesting reads in print order: title, meter properties,
  // zones, calendar and then the date line.
  TReporter reporter(new THeaderBand(
      GetReportTitle(),
      new TPropertyListBand(&lines, new TStringGridBand(grid, new TStringGridBand(grid2, tail)))));
  reporter.Print();
}

// ---- macro commands

void TFrameTarifsBase::ClickButton(const QString& caption) {
  // An empty caption stands for the clear-all button and an unknown one does nothing. click()
  // sends the command through the same handler as the mouse, so the "disable change" box holds for
  // macros too.
  if (caption.isEmpty() || caption == QStringLiteral("Очистить всё")) btnClearAll->click();
  else if (caption == QStringLiteral("Обнулить всё")) SeasonClearBtn->click();
  else if (caption == QStringLiteral("Сезоны по месяцам")) MonthSeasonBtn->click();
}

void TFrameTarifsBase::SelectTab(const QString& caption) {
  int index = -1;
  if (caption == QStringLiteral("Основные")) index = 0;
  else if (caption == QStringLiteral("Резервные")) index = 1;
  // An unknown caption leaves the schedule as it is.
  if (index < 0) return;
  // Only the current schedule changes: the option states and the date panel stay.
  {
    const QSignalBlocker block(SheduleTab);
    SheduleTab->setCurrentIndex(index);
  }
  // The blocked signal kept SheduleTabChange from running, so the shown schedule is recorded here.
  // Otherwise the next switch by hand would save the boxes under the wrong schedule.
  FShownSchedule = index;
  RepaintGrids();
}

// ---- editor

void TFrameTarifsBase::SheduleTabChange(int index) {
  if (index < 0) return;
  // The bar has already moved, so CurrentSchedule gives the new tab; only FShownSchedule still
  // knows the old one. Going from main to reserve, the boxes are saved in entry 0 before entry 1
  // is loaded.
  FSavedOptions[FShownSchedule] = Options();
  FShownSchedule = index;
  SetOptions(FSavedOptions[index]);
  DatePanel->setVisible(index == 1);
  RepaintGrids();
}

void TFrameTarifsBase::ZoneCellSelected(QTableWidget* grid, int row, int col) {
  // A cleared current cell arrives as -1, and column 0 holds the times; neither is an edit.
  if (row < 0 || col < 1 || col >= grid->columnCount() || cbDisableChange->isChecked()) return;
  // Column 3 becomes tariff 2, counted from 0. The options go along, so ClickZone can apply the
  // overlap and duplication rules to the same click.
  ClickZone(*this, CurrentSchedule(), cbSeason->currentIndex(), grid == dgWorkDay ? tdWorkday : tdWeekend, row,
            col - 1, Options());
  RepaintGrids();
}

void TFrameTarifsBase::CalendarCellSelected(int row, int col) {
  // No brush is down while FSeasonBrush is -1; moving through the calendar then changes nothing.
  if (row < 1 || col < 1 || FSeasonBrush < 0) return;
  // The brush counts seasons from 0 and the calendar from 1, where 0 means no season. Brush 4 on
  // row 2, column 10 stores 5 in month 1, day 9.
  FSeasonCalendar[CurrentSchedule()][row - 1][col - 1] = uint8_t(FSeasonBrush + 1);
  RepaintGrids();
}

void TFrameTarifsBase::SeasonBtnClick(int season) {
  // Taken before the brush changes, because a second click on the same button must lift the brush
  // instead of setting it again.
  const bool wasDown = FSeasonBrush == season;
  for (int i = 0; i < TariffSeasons; ++i) SeasonBtn[i]->setStyleSheet(SeasonButtonStyle(i, false));
  FSeasonBrush = wasDown ? -1 : season;
  if (!wasDown) SeasonBtn[season]->setStyleSheet(SeasonButtonStyle(season, true));
}

void TFrameTarifsBase::btnClearAllClick() {
  if (cbDisableChange->isChecked()) return;
  ClearZones(*this, CurrentSchedule());
  // While its box is ticked, the overlap rule is applied again to the cleared zones.
  if (cbDisableOverlap->isChecked()) ForbidOverlap(*this, CurrentSchedule());
  RepaintGrids();
}

void TFrameTarifsBase::SeasonClearBtnClick() {
  ClearCalendar(*this, CurrentSchedule());
  RepaintGrids();
}

void TFrameTarifsBase::MonthSeasonBtnClick() {
  SetCalendarMonths(*this, CurrentSchedule());
  RepaintGrids();
}

void TFrameTarifsBase::cbDisableOverlapClick() {
  // Only switching the box on changes zones; switching it off leaves them as they are.
  if (cbDisableChange->isChecked() || !cbDisableOverlap->isChecked()) return;
  ForbidOverlap(*this, CurrentSchedule());
  RepaintGrids();
}

void TFrameTarifsBase::cbDuplicateDaysClick() {
  if (cbDisableChange->isChecked()) return;
  CopyWorkdayToWeekend(*this, CurrentSchedule(), cbSeason->currentIndex(), cbDuplicateSeason->isChecked());
  RepaintGrids();
}

void TFrameTarifsBase::cbDuplicateSeasonClick() {
  if (cbDisableChange->isChecked()) return;
  // The season shown in cbSeason is the source of the copy.
  CopySeasonToAll(*this, CurrentSchedule(), cbSeason->currentIndex());
  RepaintGrids();
}

void TFrameTarifsBase::ScrollBarChange() {
  // Both grids get the same first row, so workday and weekend times stay side by side.
  for (QTableWidget* g : {dgWorkDay, dgWeekDay}) g->verticalScrollBar()->setValue(ScrollBar->value());
}

// The field holds a date only, so the changeover is kept as midnight of that day on the meter's
// wall clock.
void TFrameTarifsBase::DateTimePickerChange() { FReserveDate = MeterWallClock(DateTimePicker->date(), QTime(0, 0)); }

void TFrameTarifsBase::FrameResize() {
  for (QTableWidget* g : {dgWorkDay, dgWeekDay}) {
    const int cols = g->columnCount();
    // With no tariff columns there is nothing to size, and one column would make the division
    // below a division by zero.
    if (cols < 2) continue;
    const int panel = g->viewport()->width();
    // About 88 pixels are kept for the times. A viewport of 500 with 9 columns gives 412 / 8 - 1 =
    // 50 for each tariff, and the time column takes the remaining 500 - 400 = 100, so the columns
    // fill the width exactly.
    const int w = qMax(1, (panel - 88) / (cols - 1) - 1);
    for (int c = 1; c < cols; ++c) g->setColumnWidth(c, w);
    g->setColumnWidth(0, qMax(1, panel - w * (cols - 1)));
  }
  const int visible = qMax(1, dgWorkDay->viewport()->height() / RowHeight);
  ScrollBar->setPageStep(visible);
  // The maximum is the topmost row that still fills the page: 48 rows with 20 visible give 0 to
  // 28. If all rows fit, the range is 0 to 0.
  ScrollBar->setRange(0, qMax(0, TariffHalfHours - visible));

  const int client = sgCal->viewport()->width();
  // The same scheme for the calendar: 1000 pixels and 31 days give 905 / 31 = 29 each, and the
  // month names get 1000 - 899 = 101.
  const int day = qMax(1, (client - 95) / TariffDays);
  for (int c = 1; c <= TariffDays; ++c) sgCal->setColumnWidth(c, day);
  sgCal->setColumnWidth(0, qMax(1, client - day * TariffDays));
  int height = 0;
  for (int r = 0; r < sgCal->rowCount(); ++r) height += sgCal->rowHeight(r);
  // The calendar is made tall enough for all its rows, with a spare pixel for each, as it has no
  // visible scroll bar. The new height can bring another Resize and a second call here; that one
  // sets the same height, which ends the chain.
  sgCal->setFixedHeight(height + sgCal->rowCount() + 2 * sgCal->frameWidth());
}

bool TFrameTarifsBase::eventFilter(QObject* watched, QEvent* event) {
  // Returning true from this filter swallows the event; the other cases reach the base class at
  // the end.
  const bool zoneView = watched == dgWorkDay->viewport() || watched == dgWeekDay->viewport();
  const bool zoneGrid = watched == dgWorkDay || watched == dgWeekDay;
  const bool calView = watched == sgCal->viewport();
  switch (event->type()) {
    case QEvent::Resize:
      if (zoneView || calView) FrameResize();
      break;
    case QEvent::FocusOut:
      // The first click after coming back always acts.
      if (zoneGrid || watched == sgCal) {
        auto* g = static_cast<QTableWidget*>(watched);
        const QSignalBlocker block(g);
        // With no current cell left, a later click on the same cell counts as a change and is
        // reported. The signals are blocked so that clearing the cell is not itself taken for a
        // move.
        g->setCurrentCell(-1, -1);
        g->viewport()->update();
      }
      break;
    case QEvent::Wheel:
      if (zoneView) {
        // The wheel over either grid turns the shared bar, which moves both. Returning true keeps
        // the grid from also scrolling by itself and getting out of step with the other.
        QCoreApplication::sendEvent(ScrollBar, event);
        return true;
      }
      if (calView && sgCal->currentRow() < 0) return true;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (zoneView) {
        // The viewport's parent is its grid, so this finds which of the two was pressed.
        auto* g = static_cast<QTableWidget*>(watched->parent());
        // A press on a time is swallowed, so the current cell stays where it was.
        if (g->columnAt(int(mouse->position().x())) == 0) return true;
      } else if (calView) {
        // Both lookups give -1 outside the cells. Testing the other index for > 0 below keeps such
        // presses, and the corner cell, from filling anything.
        const int row = sgCal->rowAt(int(mouse->position().y()));
        const int col = sgCal->columnAt(int(mouse->position().x()));
        if (row == 0 || col == 0) {
          // Labels act on the first press only; the double-click event that follows a quick second
          // press is swallowed without filling again.
          if (mouse->button() == Qt::LeftButton && FSeasonBrush >= 0 && event->type() == QEvent::MouseButtonPress) {
            // A day number fills that day in every month, and a month name fills the whole row.
            // The table holds the same number of days for each month, so day 30 is set for
            // February as well.
            const int s = CurrentSchedule();
            if (row == 0 && col > 0)
              for (int m = 0; m < TariffMonths; ++m) FSeasonCalendar[s][m][col - 1] = uint8_t(FSeasonBrush + 1);
            else if (col == 0 && row > 0)
              for (int day = 0; day < TariffDays; ++day) FSeasonCalendar[s][row - 1][day] = uint8_t(FSeasonBrush + 1);
            RepaintGrids();
          }
          // Swallowed even with no brush down, so a mouse press does not make a label the current
          // cell.
          return true;
        }
      }
      break;
    }
    case QEvent::ToolTip:
      if (calView) {
        const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
        const int row = sgCal->rowAt(pos.y()), col = sgCal->columnAt(pos.x());
        // Labels and the area outside the cells get an empty hint, which hides a tip still on show
        // from the previous day cell.
        const QString hint = row >= 1 && col >= 1 ? TariffDayHint(row - 1, col - 1) : QString();
        if (hint.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), hint, sgCal);
        return true;
      }
      break;
    default:
      break;
  }
  return TFrameBase::eventFilter(watched, event);
}
