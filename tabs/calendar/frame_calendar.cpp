/*
 * Shows the twelve month records as a painted grid and lets the user mark holidays in a month
 * calendar beneath it. FData holds the months as they are now; the season pickers and radio
 * buttons hold their own edits, which Data() merges in for writing, saving, printing and loading.
 * ShowData goes the other way, from FData to the widgets, and must follow a replacement of FData.
 * Grid cells have no items: the delegate paints straight from FData, so a change to a month needs
 * just a viewport update.
 */
#include "frame_calendar.h"

#include "calendar_meter.h"
#include "clock.h"
#include "device.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const TFrameActionEntry CalendarActions[] = {
    {"SaveToFile", "Сохранить календарь и сезоны в файле"},
    {"PrintTable", "Печать календаря и сезонов"},
    {"LoadFromFile", "Загрузить календарь и сезоны из файла"},
    {nullptr, nullptr},
};

const QColor clInfoBk(255, 255, 225);

// Replaces the stock painting entirely, so the selection and item text of a standard cell are not
// drawn. The frame is its parent because the table does not take ownership of a delegate. The
// frame's method takes the column first.
class TCalDelegate : public QStyledItemDelegate {
 public:
  explicit TCalDelegate(TFrameCalendar* frame) : QStyledItemDelegate(frame), FFrame(frame) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    FFrame->sgCalDrawCell(painter, index.column(), index.row(), option.rect);
  }

 private:
  TFrameCalendar* FFrame;
};

QWidget* NewPanel(QWidget* parent, const char* name) {
  auto* w = new QWidget(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

QDateEdit* NewDate(QWidget* parent, const char* name) {
  auto* e = new QDateEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
  e->setDateRange(QDate(CalFirstYear, 1, 1), QDate(CalLastYear, 12, 31));
  e->setCalendarPopup(true);
  e->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  return e;
}

QTimeEdit* NewTime(QWidget* parent, const char* name) {
  auto* e = new QTimeEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  return e;
}

QDateTime Joined(const QDateEdit* date, const QTimeEdit* time) {
  return MeterWallClock(date->date(), time->time());
}

}  // namespace

TFrameCalendar::TFrameCalendar(QWidget* owner) : TFrameBase(owner, CalendarActions) {
  FActions = {faRead, faWrite};
  FFilePrefix = QStringLiteral("CAL");

  Panel1 = NewPanel(this, "Panel1");
  PanelForCalendar = NewPanel(this, "PanelForCalendar");
  MonthCalendar = new QCalendarWidget(PanelForCalendar);
  MonthCalendar->setObjectName(QStringLiteral("MonthCalendar"));
  MonthCalendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
  MonthCalendar->setGridVisible(false);
  // A month's year is one byte above 2000.
  MonthCalendar->setMaximumDate(QDate(CalLastYear, 12, 31));
  // The program speaks Russian whatever the machine's locale.
  MonthCalendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  // No version is known before the first exchange, so 0 gives the title for versions outside
  // 500..599 until Read or Write sets it.
  NameTable = NewLabel(Panel1, "NameTable", CalendarTitle(0));
  QFont bold = NameTable->font();
  bold.setBold(true);
  NameTable->setFont(bold);
  NameTable->setAlignment(Qt::AlignCenter);

  sgCal = new QTableWidget(13, 32, Panel1);
  sgCal->setObjectName(QStringLiteral("sgCal"));
  sgCal->horizontalHeader()->hide();
  sgCal->verticalHeader()->hide();
  sgCal->horizontalHeader()->setMinimumSectionSize(0);
  sgCal->verticalHeader()->setMinimumSectionSize(0);
  sgCal->verticalHeader()->setDefaultSectionSize(17);
  sgCal->horizontalHeader()->setDefaultSectionSize(25);
  sgCal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgCal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgCal->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgCal->setSelectionMode(QAbstractItemView::SingleSelection);
  sgCal->setItemDelegate(new TCalDelegate(this));
  sgCal->setMouseTracking(true);
  // Without tracking, move events come only while a button is held, and the day hints would not
  // follow the pointer.
  sgCal->viewport()->setMouseTracking(true);
  sgCal->viewport()->installEventFilter(this);
  sgCal->installEventFilter(this);

  Panel2 = NewPanel(this, "Panel2");
  Label1 = NewLabel(Panel2, "Label1", QStringLiteral("Сезоны"));
  Label1->setFont(bold);
  auto* Panel3 = NewPanel(Panel2, "Panel3");
  Label2 = NewLabel(Panel3, "Label2", QStringLiteral("Дата и время начала сезона 'лето'"));
  dtSummerDate = NewDate(Panel3, "dtSummerDate");
  dtSummerTime = NewTime(Panel3, "dtSummerTime");
  auto* Panel4 = NewPanel(Panel2, "Panel4");
  Label3 = NewLabel(Panel4, "Label3", QStringLiteral("Дата и время начала сезона 'зима'"));
  dtWinterDate = NewDate(Panel4, "dtWinterDate");
  dtWinterTime = NewTime(Panel4, "dtWinterTime");
  rgWriteMode = new QGroupBox(QStringLiteral("Режим записи"), Panel2);
  rgWriteMode->setObjectName(QStringLiteral("rgWriteMode"));
  rgWriteModeItems = new QButtonGroup(rgWriteMode);
  auto* modes = new QVBoxLayout(rgWriteMode);
  const char* const modeTexts[] = {"Оставить без изменения", "Восстановить автоматический расчет начала сезонов",
                                   "Запретить смену сезонов", "Изменить дату и время начала сезонов"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(modeTexts[i]), rgWriteMode);
    // The button id is the write mode itself, so the order of modeTexts must match the cases in
    // WriteCalendar.
    rgWriteModeItems->addButton(b, i);
    modes->addWidget(b);
  }
  rgWriteModeItems->button(0)->setChecked(true);
  // idClicked comes from user clicks and not from setChecked, which is why ShowData calls
  // rgWriteModeClick itself.
  connect(rgWriteModeItems, &QButtonGroup::idClicked, this, [this](int) { rgWriteModeClick(); });

  // Layout: the grid on top, the month calendar and the seasons below it.
  auto* top = new QVBoxLayout(Panel1);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(NameTable);
  top->addWidget(sgCal);
  auto* cal = new QVBoxLayout(PanelForCalendar);
  cal->addWidget(MonthCalendar, 0, Qt::AlignCenter);
  for (auto [panel, label, date, time] : {std::tuple{Panel3, Label2, dtSummerDate, dtSummerTime},
                                          std::tuple{Panel4, Label3, dtWinterDate, dtWinterTime}}) {
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addWidget(date, 1);
    row->addWidget(time);
    l->addLayout(row);
  }
  // The season dates beside the write mode, so the whole calendar grid fits an 800 x 600 window.
  auto* seasons = new QGridLayout(Panel2);
  seasons->setContentsMargins(0, 0, 0, 0);
  seasons->addWidget(Label1, 0, 0, 1, 2);
  seasons->addWidget(Panel3, 1, 0);
  seasons->addWidget(Panel4, 2, 0);
  seasons->addWidget(rgWriteMode, 1, 1, 3, 1, Qt::AlignTop);
  seasons->setRowStretch(3, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(PanelForCalendar);
  bottom->addWidget(Panel2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1);
  layout->addLayout(bottom, 1);

  // The clicked signal answers to the mouse, not to setSelectedDate, so picking a grid cell moves
  // the selection without toggling a holiday.
  connect(MonthCalendar, &QCalendarWidget::clicked, this, &TFrameCalendar::MonthCalendarClick);
  connect(sgCal, &QTableWidget::currentCellChanged, this, [this](int row, int col) { sgCalSelectCell(col, row); });

  const QDate today = platform::Now().date();
  MonthCalendar->setSelectedDate(today);
  // Today counts as the last click, so a first click in the current month already toggles a day.
  FLastClick = today;
  ShowData();
  FrameResize();
}

int TFrameCalendar::WriteMode() const { return qMax(0, rgWriteModeItems->checkedId()); }

TCalendarData TFrameCalendar::Data() {
  TCalendarData d = FData;
  d.Summer = Joined(dtSummerDate, dtSummerTime);
  d.Winter = Joined(dtWinterDate, dtWinterTime);
  d.WriteMode = WriteMode();
  return d;
}

void TFrameCalendar::ShowData() {
  dtSummerDate->setDate(FData.Summer.date());
  dtSummerTime->setTime(FData.Summer.time());
  dtWinterDate->setDate(FData.Winter.date());
  dtWinterTime->setTime(FData.Winter.time());
  // WriteMode must be 0..3 here, since button() gives null for an unknown id.
  rgWriteModeItems->button(FData.WriteMode)->setChecked(true);
  rgWriteModeClick();
  sgCal->viewport()->update();
}

void TFrameCalendar::Read() {
  // Cleared and shown before the meter is asked, so a failure in GetVersion leaves an empty grid
  // and not the old calendar.
  FData.Months = TCalMonths{};
  FData.FromMeter = {};
  FData.Summer = FData.Winter = MeterWallClock(QDate(2000, 1, 1), QTime(0, 0));
  ShowData();
  const QDate today = platform::Now().date();
  const int version = Device.GetVersion();
  NameTable->setText(CalendarTitle(version));
  struct TShow {
    TFrameCalendar* Frame;
    ~TShow() { Frame->ShowData(); }  // what was read so far stays shown after a failure
  } show{this};
  ReadCalendar(FData, version, today, [this] { sgCal->viewport()->update(); });
}

void TFrameCalendar::Write() {
  const int version = Device.GetVersion();
  NameTable->setText(CalendarTitle(version));
  WriteCalendar(Data(), version, platform::Now().date());
}

// The copy is a child of the frame and is also held by unique_ptr. Deleting it takes it off the
// frame's child list, so the frame does not delete it a second time.
std::unique_ptr<QTableWidget> TFrameCalendar::MakeCopy(const TStringTable& table, int tag) {
  auto copy = std::make_unique<QTableWidget>(this);
  copy->hide();
  copy->setProperty("Tag", tag);
  copy->resize(width(), copy->height());
  TableToGrid(table, copy.get());
  for (int c = 0; c < table.ColCount(); ++c) copy->setColumnWidth(c, width() / table.ColCount());
  return copy;
}

void TFrameCalendar::SaveToFile(const QString& fileName) {
  const TCalendarData d = Data();
  const auto calendar = MakeCopy(CalendarTable(d.Months), 2);
  const auto seasons = MakeCopy(SeasonsTable(d), 0);
  SaveGridsToText(fileName, calendar.get(), seasons.get());
}

void TFrameCalendar::PrintTable() {
  const TCalendarData d = Data();
  const auto calendar = MakeCopy(CalendarTable(d.Months), 2);
  const auto seasons = MakeCopy(SeasonsTable(d), 0);
  PrintGrids(calendar.get(), seasons.get());
}

void TFrameCalendar::LoadFromFile(const QString& fileName) {
  QTableWidget calendar, seasons;
  if (!LoadGridsFromText(fileName, &calendar, &seasons)) return;
  const TStringTable seasonTable = TableFromGrid(&seasons);
  // Starts from what is shown, so dates and mode survive a file whose second table is not 2 x 4.
  // FData is replaced after the load returns, so a refused file changes nothing on screen.
  TCalendarData d = Data();
  LoadCalendarTables(TableFromGrid(&calendar), &seasonTable, d);
  FData = d;
  ShowData();
}

QString TFrameCalendar::GetReportTitle() { return QStringLiteral("Календарь выходных дней и сезоны"); }

void TFrameCalendar::sgCalDrawCell(QPainter* painter, int col, int row, const QRect& rect) {
  painter->save();
  if (row % 2 == 1) painter->fillRect(rect, clInfoBk);
  painter->setPen(QPen(sgCal->palette().mid().color()));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is shrunk
  // to stay in the cell.
  painter->drawRect(rect.adjusted(0, 0, -1, -1));
  painter->setPen(sgCal->palette().text().color());
  if (row == 0) {
    if (col > 0) painter->drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(col));
  } else if (col == 0) {
    painter->drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, CalMonthLabel(FData.Months[row - 1], row));
  } else if (CalHoliday(FData.Months[row - 1], col)) {
    painter->fillRect(rect.adjusted(1, 1, -1, -1), Qt::red);
  }
  painter->restore();
}

void TFrameCalendar::sgCalSelectCell(int col, int row) {
  if (row < 1 || row > 12) return;
  // A month heading counts as day 1. A cell such as 31 April gives an invalid date and leaves the
  // selection alone.
  const QDate date(CalYear(FData.Months[row - 1]), row, col < 1 ? 1 : col);
  if (date.isValid()) MonthCalendar->setSelectedDate(date);
}

void TFrameCalendar::MonthCalendarClick(const QDate& date) {
  if (date.year() <= CalFirstYear || date.year() > CalLastYear) return;
  // A click toggles only in the month of the click before it; in another month it is just
  // remembered. After 10 March 2026, a first click on 8 May 2026 sets FLastClick and a second one
  // flips bit 7 of Months[4].
  if (date.year() == FLastClick.year() && date.month() == FLastClick.month()) {
    TCalMonth& month = FData.Months[date.month() - 1];
    // A month given another year is the user's, no longer the meter's.
    if (month[4] != uint8_t(date.year() - 2000)) FData.FromMeter[date.month() - 1] = false;
    // The year belongs to the whole record: marks already in the month stay and move to the
    // clicked year.
    month[4] = uint8_t(date.year() - 2000);
    ToggleCalHoliday(month, date.day());
    sgCal->viewport()->update();
  } else {
    FLastClick = date;
  }
}

void TFrameCalendar::rgWriteModeClick() {
  // The picker dates are sent in mode 3 alone; in modes 1 and 2 WriteCalendar clears the seasons
  // or sends fixed dates.
  const bool dates = WriteMode() == 3;
  for (QWidget* w : {static_cast<QWidget*>(dtSummerDate), static_cast<QWidget*>(dtSummerTime),
                     static_cast<QWidget*>(dtWinterDate), static_cast<QWidget*>(dtWinterTime)})
    w->setEnabled(dates);
}

void TFrameCalendar::sgCalMouseMove(const QPoint& pos) {
  const int col = sgCal->columnAt(pos.x()), row = sgCal->rowAt(pos.y());
  // rowAt and columnAt give -1 off the cells, which the tests against 1 exclude along with the
  // headings.
  const QString hint = row >= 1 && col >= 1 ? CalDayHint(row, col) : QString();
  if (hint.isEmpty()) {
    QToolTip::hideText();
    return;
  }
  QToolTip::showText(sgCal->viewport()->mapToGlobal(pos), hint, sgCal);
}

void TFrameCalendar::FrameResize() {
  const int cols = sgCal->columnCount();
  const int client = sgCal->viewport()->width();
  // For a viewport 805 wide, (805 - 85) / 31 = 23 for a day column, and column 0 gets 805 - 713 =
  // 92, taking up the rounding remainder. The lower bounds keep the widths positive when the tab
  // is very narrow.
  const int w = qMax(1, (client - 85) / (cols - 1));
  for (int c = 1; c < cols; ++c) sgCal->setColumnWidth(c, w);
  sgCal->setColumnWidth(0, qMax(40, client - w * (cols - 1)));
  // Every month row in view: the rows' length plus the frame as the style draws it.
  sgCal->setFixedHeight(sgCal->verticalHeader()->length() + 2 * sgCal->frameWidth() + 2);
}

bool TFrameCalendar::eventFilter(QObject* watched, QEvent* event) {
  // Polish comes when the style is applied, which can change the frame width and header sizes used
  // in FrameResize.
  if (watched == sgCal && event->type() == QEvent::Polish) FrameResize();
  if (watched == sgCal->viewport()) {
    // The scroll bars are off, so the height set there does not change the viewport's width and
    // the resizing settles.
    if (event->type() == QEvent::Resize) FrameResize();
    if (event->type() == QEvent::MouseMove)
      sgCalMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
  }
  return TFrameBase::eventFilter(watched, event);
}
