/*
 * Shows a load profile as a table and a stepped chart that share one stored profile. Read hands a
 * TSrezFrameSink to the reading code; the sink adds slices to FProfile and to the table as they
 * come and redraws the chart now and then. FDisplay holds scale, number pattern and titles worked
 * out from FSetup and the user's choices, so a change of unit or kind redraws from FProfile
 * without asking the meter again. Directions are addressed by position throughout, and boxes,
 * series, captions, colours and saved ticks must keep the same order.
 */
#include "frame_srez_base.h"

#include "advanced_string_grid.h"
#include "clock.h"
#include "device.h"
#include "format_group.h"
#include "grid_wheel.h"
#include "ini_file.h"
#include "main.h"
#include "srez_chart.h"
#include "value_choices.h"

#include <QAreaSeries>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QGraphicsLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimeEdit>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The pair of null pointers ends the list. PopupMenuPopup also looks for the name PrintChart, so
// the two must change together.
const TFrameActionEntry SrezActions[] = {
    {"SaveToFile", "Сохранить таблицу срезов в формате .txt"},
    {"SaveToXLS", "Сохранить таблицу срезов в формате .xls"},
    {"PrintChart", "Печать графика срезов"},
    {"PrintTable", "Печать таблицы срезов"},
    {nullptr, nullptr},
};

const QColor clInfoBk(255, 255, 225);
// Series colours by position: fuchsia, grey, 8388863, blue, silver, 33023 (BGR colour values).
const QColor SeriesColours[SrezSeriesCount] = {QColor(255, 0, 255), QColor(128, 128, 128), QColor(255, 0, 128),
                                               QColor(0, 0, 255),   QColor(192, 192, 192), QColor(255, 128, 0)};
// While slices arrive the chart is redrawn at most this often.
constexpr int ChartRefreshMs = 250;

QCheckBox* NewBox(QWidget* parent, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// QAreaSeries takes no parent in this constructor, so it is set afterwards and the chart owns both
// the area and its upper line. RefillSeries later replaces the points of that upper line.
QAreaSeries* NewSeries(QObject* parent, const char* name, const QString& title, const QColor& colour) {
  auto* series = new QAreaSeries(new QLineSeries(parent));
  series->setParent(parent);
  series->setObjectName(QString::fromLatin1(name));
  series->setName(title);
  series->setColor(colour);
  series->setBorderColor(colour.darker(130));
  return series;
}

}  // namespace

TSrezFrameSink::TSrezFrameSink(TFrameSrezBase& frame) : F(frame) {}

// Runs at the end of Read and also while an exception leaves it. AddSlice skips redraws that
// follow too closely, so without this the chart could lack the last slices of a broken read. A
// closed profile has already been drawn by Close.
TSrezFrameSink::~TSrezFrameSink() {
  // A read that broke off still shows what it got.
  if (!F.FProfile.Closed()) F.RefillSeries();
}

// Once the profile is cleared, RefillTable returns at once on zero slices, so the second
// rgKindClick renews header, units and axis but leaves the rows alone. That is why the table is
// cut back to a title row and one blank row by hand.
void TSrezFrameSink::Begin() {
  F.rgKindClick();
  F.FProfile.Clear();
  F.RefillSeries();
  F.rgKindClick();
  F.SrezTbl->SetRowCount(2);
  // Row 1 must not show the previous profile when the first request fails.
  for (int c = 0; c < F.SrezTbl->ColCount(); ++c) F.SrezTbl->SetCell(c, 1, QString());
  // Tag holds the next table row to fill. Row 0 carries the titles, so filling starts at 1.
  F.SrezTbl->setProperty("Tag", 1);
  FSinceRefresh.start();
}

// The slice must enter the profile before its cells are written, because WriteValueCells fetches
// slice row - 1 from there. The first slice (index 0) goes to row 1, which already exists; the
// second needs row 2, so the table grows to 3 rows.
void TSrezFrameSink::AddSlice(const QDateTime& t, const TSrezSlice& slice) {
  F.FProfile.Add(t, slice);
  const int row = F.SrezTbl->property("Tag").toInt();
  if (row + 1 > F.SrezTbl->RowCount()) F.SrezTbl->SetRowCount(row + 1);
  F.SrezTbl->SetCell(0, row, SrezDateText(t));
  F.SrezTbl->SetCell(1, row, SrezSlotText(t, F.FSetup.SliceSeconds()));
  F.WriteValueCells(row);
  F.SrezTbl->setProperty("Tag", row + 1);
  // RefillSeries rebuilds the points of all series from the whole profile, so a redraw per slice
  // would cost more with each slice that arrives.
  if (FSinceRefresh.elapsed() >= ChartRefreshMs) {
    F.RefillSeries();
    FSinceRefresh.restart();
  }
}

// The profile is closed first because RefillSeries takes the right end of the time axis from the
// stop time only when it is closed. The summary rows come last, since they are appended below the
// slices.
void TSrezFrameSink::Close(const QDateTime& stop) {
  F.FProfile.Close(stop);
  F.RefillSeries();
  F.AddSummaryRows();
}

TFrameSrezBase::TFrameSrezBase(QWidget* owner) : TFrameBase(owner, SrezActions) {
  FActions = {faRead};
  FFilePrefix = QStringLiteral("S_E");

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  lbHeader = NewLabel(this, "lbHeader", QStringLiteral("Срезы энергии"));
  PanelForTblSrez = new QWidget(this);
  PanelForTblSrez->setObjectName(QStringLiteral("PanelForTblSrez"));
  SrezTbl = new TAdvancedStringGrid(PanelForTblSrez);
  SrezTbl->setObjectName(QStringLiteral("SrezTbl"));
  Label3 = NewLabel(PanelForTblSrez, "Label3", QStringLiteral("Таблица срезов"));
  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  auto* chart = new QChart;
  SrezChart = new TPanningChartView(chart, Panel3);
  SrezChart->setObjectName(QStringLiteral("SrezChart"));
  const QStringList titles = SrezSeriesTitles();
  SeriesForPplus = NewSeries(chart, "SeriesForPplus", titles[2], SeriesColours[2]);
  SeriesForPminus = NewSeries(chart, "SeriesForPminus", titles[3], SeriesColours[3]);
  SeriesForQplus = NewSeries(chart, "SeriesForQplus", titles[4], SeriesColours[4]);
  SeriesForQminus = NewSeries(chart, "SeriesForQminus", titles[5], SeriesColours[5]);
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  gbStart = new QGroupBox(QStringLiteral("Начало отсчета"), Panel1);
  gbStart->setObjectName(QStringLiteral("gbStart"));
  dtpStartDate = new QDateEdit(gbStart);
  dtpStartDate->setObjectName(QStringLiteral("dtpStartDate"));
  lbPrefix = NewLabel(gbStart, "lbPrefix", QStringLiteral("Дата"));
  dtpStartTime = new QTimeEdit(gbStart);
  dtpStartTime->setObjectName(QStringLiteral("dtpStartTime"));
  Label1 = NewLabel(gbStart, "Label1", QStringLiteral("Время"));
  GroupBox1 = new QGroupBox(QStringLiteral("Конец отсчета"), Panel1);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  Label2 = NewLabel(GroupBox1, "Label2", QStringLiteral("Дата"));
  Label4 = NewLabel(GroupBox1, "Label4", QStringLiteral("Время"));
  dtpStopDate = new QDateEdit(GroupBox1);
  dtpStopDate->setObjectName(QStringLiteral("dtpStopDate"));
  dtpStopTime = new QTimeEdit(GroupBox1);
  dtpStopTime->setObjectName(QStringLiteral("dtpStopTime"));
  gbDirect = new QGroupBox(QStringLiteral("Направления"), Panel1);
  gbDirect->setObjectName(QStringLiteral("gbDirect"));
  const QStringList captions = SrezDirectionCaptions();
  cbActivP = NewBox(gbDirect, "cbActivP", captions[2]);
  cbActivM = NewBox(gbDirect, "cbActivM", captions[3]);
  cbReactivP = NewBox(gbDirect, "cbReactivP", captions[4]);
  cbReactivM = NewBox(gbDirect, "cbReactivM", captions[5]);
  rgKind = new QGroupBox(QStringLiteral("Интерпретировать как"), Panel1);
  rgKind->setObjectName(QStringLiteral("rgKind"));
  GroupBox2 = new QGroupBox(QStringLiteral("Формат данных"), Panel1);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  cbKoef = NewBox(GroupBox2, "cbKoef", QStringLiteral("С учетом коэф. трансформации"));
  cbFormat = NewBox(GroupBox2, "cbFormat", QStringLiteral("Использовать формат электросчетчика"));
  cbMsur = new QComboBox(GroupBox2);
  cbMsur->setObjectName(QStringLiteral("cbMsur"));
  // Filled with the units of kind 0, energy; rgKindClick swaps the list when the other kind is
  // chosen.
  cbMsur->addItems(SrezUnitItems(0));
  cbFrmt = new QComboBox(GroupBox2);
  cbFrmt->setObjectName(QStringLiteral("cbFrmt"));
  cbFrmt->addItems(NumberFormatItems());
  Label5 = NewLabel(GroupBox2, "Label5", QStringLiteral("Единица измерения:"));
  Label6 = NewLabel(GroupBox2, "Label6", QStringLiteral("Число знаков после запятой:"));
  SeriesForPplusminus = NewSeries(chart, "SeriesForPplusminus", titles[0], SeriesColours[0]);
  SeriesForQplusminus = NewSeries(chart, "SeriesForQplusminus", titles[1], SeriesColours[1]);
  cbActivPM = NewBox(gbDirect, "cbActivPM", captions[0]);
  cbReactivPM = NewBox(gbDirect, "cbReactivPM", captions[1]);

  // --- form defaults ---
  cbFrmt->setCurrentIndex(4);
  // The values set here hold until RestoreSettings, further down, puts the stored ones in their
  // place.
  cbKoef->setChecked(true);
  cbFormat->setChecked(true);
  QFont bold = lbHeader->font();
  bold.setBold(true);
  lbHeader->setFont(bold);
  lbHeader->setAlignment(Qt::AlignCenter);
  lbHeader->setToolTip(QStringLiteral("Считываются из счетчика"));
  Label3->setFont(bold);
  for (QTimeEdit* t : {dtpStartTime, dtpStopTime}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  for (QDateEdit* d : {dtpStartDate, dtpStopDate}) {
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
  }

  FKindButtons = new QButtonGroup(this);
  auto* kind = new QHBoxLayout(rgKind);
  kind->setContentsMargins(6, 2, 6, 2);
  const QStringList kinds{QStringLiteral("энергию"), QStringLiteral("мощность")};
  for (int i = 0; i < kinds.size(); ++i) {
    auto* button = new QRadioButton(kinds[i], rgKind);
    FKindButtons->addButton(button, i);
    kind->addWidget(button);
  }
  FKindButtons->button(0)->setChecked(true);

  // --- chart ---
  QFont titleFont = chart->titleFont();
  titleFont.setBold(true);
  chart->setTitleFont(titleFont);
  chart->setTitle(QStringLiteral("График срезов"));
  chart->legend()->setAlignment(Qt::AlignBottom);
  // Title, legend and two-line time labels already take about 100 pixels; the right margin
  // holds half of the last time label.
  chart->setMargins(QMargins(6, 2, 24, 2));
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setBackgroundRoundness(0);
  // x is the meter's wall clock read as UTC; a date-time axis would label it in local time.
  FTimeAxis = new QCategoryAxis(chart);
  // Each label then stands at its own x value instead of in the middle of the stretch that ends
  // there.
  FTimeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  FValueAxis = new QValueAxis(chart);
  FValueAxis->setLabelFormat(SrezAxisFormat(3));
  chart->addAxis(FTimeAxis, Qt::AlignBottom);
  chart->addAxis(FValueAxis, Qt::AlignLeft);
  // Drawn flat, the sums go behind the directions they add up, in the direction boxes' order.
  for (int i = 0; i < SrezSeriesCount; ++i) {
    QAreaSeries* s = DirectionSeries(i);
    chart->addSeries(s);
    // Series and axes can only be joined once both belong to the chart, so addAxis and addSeries
    // have to come before attachAxis.
    s->attachAxis(FTimeAxis);
    s->attachAxis(FValueAxis);
  }
  QList<QAreaSeries*> series;
  for (int i = 0; i < SrezSeriesCount; ++i) series << DirectionSeries(i);
  FStairs = new TSrezStairsItem(chart, series, FTimeAxis, FValueAxis);
  SrezChart->setRenderHint(QPainter::Antialiasing, false);

  // --- layout ---
  // Start, stop and kind stacked in one column, so every group fits an 800-pixel window.
  auto* start = new QHBoxLayout(gbStart);
  start->setContentsMargins(6, 2, 6, 2);
  start->addWidget(lbPrefix);
  start->addWidget(dtpStartDate);
  start->addWidget(Label1);
  start->addWidget(dtpStartTime);
  auto* stop = new QHBoxLayout(GroupBox1);
  stop->setContentsMargins(6, 2, 6, 2);
  stop->addWidget(Label2);
  stop->addWidget(dtpStopDate);
  stop->addWidget(Label4);
  stop->addWidget(dtpStopTime);
  auto* format = new QGridLayout(GroupBox2);
  format->addWidget(cbFormat, 0, 0, 1, 2);
  format->addWidget(cbKoef, 1, 0, 1, 2);
  format->addWidget(Label5, 2, 0);
  format->addWidget(cbMsur, 2, 1);
  format->addWidget(Label6, 3, 0);
  format->addWidget(cbFrmt, 3, 1);
  auto* direct = new QGridLayout(gbDirect);
  // Fills downwards, three to a column: positions 0, 1, 2 (both sums and P+) go to the left
  // column, and 3, 4, 5 (P-, Q+, Q-) to the right one.
  for (int i = 0; i < SrezSeriesCount; ++i) direct->addWidget(DirectionBox(i), i % 3, i / 3);

  auto* top = new QVBoxLayout(Panel1);
  top->setContentsMargins(2, 2, 2, 2);
  top->addWidget(lbHeader);
  auto* range = new QVBoxLayout;
  range->addWidget(gbStart);
  range->addWidget(GroupBox1);
  range->addWidget(rgKind);
  auto* groups = new QHBoxLayout;
  groups->addLayout(range);
  groups->addWidget(GroupBox2);
  groups->addWidget(gbDirect);
  groups->addStretch();
  top->addLayout(groups);

  auto* chartPanel = new QVBoxLayout(Panel3);
  chartPanel->setContentsMargins(0, 0, 0, 0);
  chartPanel->addWidget(SrezChart);
  auto* tablePanel = new QVBoxLayout(PanelForTblSrez);
  tablePanel->setContentsMargins(0, 0, 0, 0);
  tablePanel->addWidget(Label3);
  tablePanel->addWidget(SrezTbl);
  Splitter1->addWidget(Panel3);
  Splitter1->addWidget(PanelForTblSrez);
  Splitter1->setStretchFactor(0, 3);
  Splitter1->setStretchFactor(1, 2);
  // The table's size hint would take the space first and leave the chart a strip: share it 3
  // to 2. At its minimum (which keeps the tab inside an 800x600 main window) the chart keeps
  // half its height for the plot.
  Panel3->setMinimumHeight(200);
  Splitter1->setChildrenCollapsible(false);
  // Only the ratio counts, as QSplitter scales the sizes to the height it really has. The stretch
  // factors above share out later changes of height.
  Splitter1->setSizes({3000, 2000});
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(Panel1);
  frame->addWidget(Splitter1, 1);

  // --- table ---
  SrezTbl->SetStripColor(clInfoBk);
  SrezTbl->SetFixedRows(1);
  SrezTbl->SetFixedCols(0);
  SrezTbl->verticalHeader()->setDefaultSectionSize(20);
  SrezTbl->setSelectionMode(QAbstractItemView::ContiguousSelection);
  SrezTbl->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  SrezTbl->SetRowCount(2);
  SrezTbl->setProperty("Tag", 1);
  SrezTbl->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SrezTbl, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenuPopup(false)->popup(SrezTbl->viewport()->mapToGlobal(p)); });
  SrezChart->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SrezChart, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenuPopup(true)->popup(SrezChart->mapToGlobal(p)); });
  // Resize and wheel events of a scroll area arrive at its viewport, so the filter has to sit
  // there and not on the grid itself.
  SrezTbl->viewport()->installEventFilter(this);

  // --- construction steps ---
  const QDateTime now = platform::Now();
  // The range starts out as today from midnight until now. It is set before the date signals are
  // connected, because userDateChanged also follows setDate and would run the handlers that
  // overwrite the times.
  dtpStartDate->setDate(now.date());
  dtpStopDate->setDate(now.date());
  dtpStartTime->setTime(QTime(0, 0));
  dtpStopTime->setTime(now.time());
  // Ticks must be restored before DirectClick, which derives the table columns and the visible
  // series from them.
  RestoreSettings();
  DirectClick();

  // clicked, idClicked and activated are emitted for the user's actions and not for setChecked or
  // setCurrentIndex. The handlers can therefore change these controls themselves without being
  // called again.
  for (int i = 0; i < SrezSeriesCount; ++i) connect(DirectionBox(i), &QCheckBox::clicked, this, [this] { DirectClick(); });
  connect(FKindButtons, &QButtonGroup::idClicked, this, [this] { rgKindClick(); });
  connect(cbKoef, &QCheckBox::clicked, this, [this] { rgKindClick(); });
  connect(cbMsur, &QComboBox::activated, this, [this] { rgKindClick(); });
  connect(cbFrmt, &QComboBox::activated, this, [this] { rgKindClick(); });
  connect(cbFormat, &QCheckBox::clicked, this, [this] { cbFormatClick(); });
  connect(dtpStartDate, &QDateEdit::userDateChanged, this, [this] { dtpStartDateChange(); });
  connect(dtpStopDate, &QDateEdit::userDateChanged, this, [this] { dtpStopDateChange(); });
}

// The child widgets are still alive here, as Qt deletes them later in the base destructor, so
// SaveSettings can read them.
TFrameSrezBase::~TFrameSrezBase() { SaveSettings(); }

// checkedId is -1 when no button is checked; that counts as 0, energy.
int TFrameSrezBase::KindIndex() const { return qMax(0, FKindButtons->checkedId()); }

// An index without a button, such as an odd value from the settings, leaves the present choice as
// it is.
void TFrameSrezBase::SetKindIndex(int index) {
  if (QAbstractButton* b = FKindButtons->button(index)) b->setChecked(true);
}

// Both sums come first, then P+, P-, Q+, Q-. Saved ticks are stored by this position, so
// reordering the array would give old settings to other boxes. A position out of range yields
// null, which the loops here do not test for because they stay below SrezSeriesCount.
QCheckBox* TFrameSrezBase::DirectionBox(int position) const {
  QCheckBox* const boxes[SrezSeriesCount] = {cbActivPM, cbReactivPM, cbActivP, cbActivM, cbReactivP, cbReactivM};
  return position >= 0 && position < SrezSeriesCount ? boxes[position] : nullptr;
}

// Must list the series in the order of DirectionBox: DirectClick shows series i by box i, and
// RefillSeries passes the same position to SrezStairs.
QAreaSeries* TFrameSrezBase::DirectionSeries(int position) const {
  QAreaSeries* const series[SrezSeriesCount] = {SeriesForPplusminus, SeriesForQplusminus, SeriesForPplus,
                                                SeriesForPminus,     SeriesForQplus,      SeriesForQminus};
  return position >= 0 && position < SrezSeriesCount ? series[position] : nullptr;
}

void TFrameSrezBase::RestoreSettings() {
  const TSrezSettings s = LoadSrezSettings(*CreateConfigIni());
  SetKindIndex(s.Enpow);
  cbFormat->setChecked(s.Fect);
  cbMsur->setCurrentIndex(s.Msur);
  cbFrmt->setCurrentIndex(s.Frmt);
  cbKoef->setChecked(s.Koef);
  for (int i = 0; i < SrezSeriesCount; ++i) DirectionBox(i)->setChecked(s.Directions[size_t(i)]);
  // SaveSettings takes unit and decimals from these tags and not from the boxes, so they must be
  // set even if the user never touches a control.
  SetComboTag(cbMsur, cbMsur->currentIndex());
  SetComboTag(cbFrmt, cbFrmt->currentIndex());
  // Repeats the enabling done in cbFormatClick, because setChecked above does not emit clicked.
  const bool own = !cbFormat->isChecked();
  cbMsur->setEnabled(own);
  cbFrmt->setEnabled(own);
  cbKoef->setEnabled(own);
}

void TFrameSrezBase::SaveSettings() {
  TSrezSettings s;
  s.Enpow = KindIndex();
  s.Fect = cbFormat->isChecked();
  s.Msur = ComboTag(cbMsur);
  s.Frmt = ComboTag(cbFrmt);
  s.Koef = cbKoef->isChecked();
  s.Directions = Ticked();
  try {
    SaveSrezSettings(*CreateConfigIni(), s);
  } catch (const std::exception&) {
    // Closing the program must not fail over an unwritable settings file.
  }
}

TSrezDirections TFrameSrezBase::Ticked() const {
  TSrezDirections t{};
  for (int i = 0; i < SrezSeriesCount; ++i) t[size_t(i)] = DirectionBox(i)->isChecked();
  return t;
}

// Takes the combo boxes as they stand now, while SaveSettings uses their tags. rgKindClick copies
// one to the other before it calls this, which keeps the two in step.
TSrezChoices TFrameSrezBase::Choices() const {
  TSrezChoices c;
  c.Kind = KindIndex();
  c.Fect = cbFormat->isChecked();
  c.Koef = cbKoef->isChecked();
  c.Msur = cbMsur->currentIndex();
  c.Frmt = cbFrmt->currentIndex();
  return c;
}

void TFrameSrezBase::Read() {
  // The sink is a local object on purpose: its destructor completes the chart whether the read
  // returns or throws.
  TSrezFrameSink sink(*this);
  const QDateTime start(dtpStartDate->date(), dtpStartTime->time());
  const QDateTime stop(dtpStopDate->date(), dtpStopTime->time());
  if (ReadSrezProfile(TabMeter(), Device.GetMaxFrameSize(), start, stop, FSetup, sink) == TSrezOutcome::NoArchive)
    ShowError(QString::fromUtf8(SrezNoArchiveText));
}

void TFrameSrezBase::SaveToFile(const QString& fileName) { SaveGridsToText(fileName, SrezTbl, nullptr); }

void TFrameSrezBase::SaveToXLS(const QString& fileName) { SaveGridToXLS(fileName, SrezTbl); }

void TFrameSrezBase::PrintChart() { PrintChartTitled(GetReportTitle(), SrezChart); }

void TFrameSrezBase::PrintTable() { PrintGrids(SrezTbl, nullptr); }

QString TFrameSrezBase::GetReportTitle() { return lbHeader->text(); }

// popup() returns while the menu is still open, so the menu cannot be deleted here after showing.
// It stays in FPopupShown until the next call replaces it. Deleting it leaves the actions alone,
// since a QMenu does not own actions added by pointer.
QMenu* TFrameSrezBase::PopupMenuPopup(bool onChart) {
  // The menu's actions are the main window's: the popup shows a selection of them without
  // hiding them anywhere else.
  delete FPopupShown;
  FPopupShown = new QMenu(this);
  for (QAction* a : PopupMenu->actions()) {
    const bool chartItem = a->objectName() == QLatin1String("PrintChart");
    // On the chart this keeps PrintChart alone; on the table it keeps everything else.
    if (chartItem == onChart) FPopupShown->addAction(a);
  }
  return FPopupShown;
}

// At least one direction stays ticked: if the user clears the last one, P+ is ticked again. The
// table then has two columns for date and time plus one per tick, so never fewer than three.
// Column count and titles are set before the widths and cells, which depend on them. The series
// need no refill here, because RefillSeries fills hidden ones too.
void TFrameSrezBase::DirectClick() {
  QStringList titles{QStringLiteral("Дата"), QStringLiteral("Время")};
  if (!cbActivP->isChecked() && !cbActivM->isChecked() && !cbReactivP->isChecked() && !cbReactivM->isChecked() &&
      !cbActivPM->isChecked() && !cbReactivPM->isChecked())
    cbActivP->setChecked(true);
  for (int i = 0; i < SrezSeriesCount; ++i) {
    DirectionSeries(i)->setVisible(DirectionBox(i)->isChecked());
    if (DirectionBox(i)->isChecked()) titles << DirectionBox(i)->text();
  }
  SrezTbl->SetColCount(int(titles.size()));
  for (int c = 0; c < titles.size(); ++c) SrezTbl->SetCell(c, 0, titles[c]);
  PanelForTblSrezResize();
  RefillTable();
  // Leaves 5 % of headroom: a top of 200 gives an axis up to 210. The tiny lower limit keeps the
  // range from collapsing to zero height when the profile is empty or all zero.
  FValueAxis->setRange(0, qMax(SrezChartTop(FProfile, Ticked(), FDisplay.Scale) * 1.05, 1e-9));
}

// Serves every change of kind, unit, decimals or transformer factor. FDisplay has to be renewed
// before the rest, since header, file prefix, axis format, series and cells are all taken from it.
void TFrameSrezBase::rgKindClick() {
  SetComboTag(cbMsur, cbMsur->currentIndex());
  SetComboTag(cbFrmt, cbFrmt->currentIndex());
  const TSrezChoices c = Choices();
  FDisplay = SrezDisplay(FSetup, c);
  lbHeader->setText(FDisplay.Header);
  lbHeader->setToolTip(FDisplay.Hint);
  FFilePrefix = FDisplay.FileKey;
  const QStringList units = SrezUnitItems(c.Kind);
  if (cbMsur->itemText(0) != units[0]) {
    const QSignalBlocker block(cbMsur);
    // clear() drops the selection and addItems then selects the first entry, so the index is
    // carried over by hand. The user keeps the same position in the list of the other kind.
    const int index = cbMsur->currentIndex();
    cbMsur->clear();
    cbMsur->addItems(units);
    cbMsur->setCurrentIndex(index);
  }
  FValueAxis->setLabelFormat(SrezAxisFormat(FDisplay.Pattern));
  RefillSeries();
  RefillTable();
}

// Unit, decimals and transformer factor are the user's own choice only while the meter's format is
// not in use, so the controls are disabled otherwise.
void TFrameSrezBase::cbFormatClick() {
  const bool own = !cbFormat->isChecked();
  cbMsur->setEnabled(own);
  cbFrmt->setEnabled(own);
  cbKoef->setEnabled(own);
  rgKindClick();
}

// Shares the visible width among the columns. With 800 pixels and 5 columns, w = 560 / 3 = 186,
// and column 1 gets 800 - 99 - 5 - 558 = 138, including the 2 pixels left by the division. The
// widths add up to 796, count - 1 less than the client width. Below 240 pixels the value columns
// shrink to zero.
void TFrameSrezBase::PanelForTblSrezResize() {
  const int count = SrezTbl->ColCount();
  // Without value columns the division below would be by zero or by a negative number.
  if (count <= 2) return;
  const int client = SrezTbl->ClientWidth();
  const int w = qMax(0, (client - 240) / (count - 2));
  SrezTbl->setColumnWidth(0, 100);
  SrezTbl->setColumnWidth(1, client - 99 - count - (count - 2) * w);
  for (int c = 2; c < count; ++c) SrezTbl->setColumnWidth(c, w);
}

// A new start date always begins at midnight, so a time entered earlier is lost; the date has to
// be chosen before the time.
void TFrameSrezBase::dtpStartDateChange() { dtpStartTime->setTime(QTime(0, 0)); }

// A day other than today is taken to its last millisecond, 23:59:59.999, while today ends at the
// present time.
void TFrameSrezBase::dtpStopDateChange() {
  const QDateTime now = platform::Now();
  dtpStopTime->setTime(dtpStopDate->date() != now.date() ? QTime(23, 59, 59, 999) : now.time());
}

void TFrameSrezBase::SrezTblMouseWheelDown() { ScrollGridLine(SrezTbl, true); }

void TFrameSrezBase::SrezTblMouseWheelUp() { ScrollGridLine(SrezTbl, false); }

// row counts from 1, as row 0 holds the titles, so row 1 shows slice 0. Values start at column 2,
// after date and time, and follow the ticks in the order DirectClick used for the titles.
void TFrameSrezBase::WriteValueCells(int row) {
  const QStringList cells = SrezValueCells(FProfile, row - 1, Ticked(), FDisplay.Scale, FDisplay.Pattern);
  for (int c = 0; c < cells.size(); ++c) SrezTbl->SetCell(c + 2, row, cells[c]);
}

void TFrameSrezBase::RefillTable() {
  const int n = FProfile.SliceCount();
  if (n == 0) return;
  // Rows that exist are refilled; a profile that broke off gets no summary rows.
  const bool updates = SrezTbl->updatesEnabled();
  SrezTbl->setUpdatesEnabled(false);
  // Besides making room, this cuts off the summary rows of an earlier fill; otherwise
  // AddSummaryRows, which appends at the end, would add a second set. Date and time cells stay as
  // AddSlice wrote them.
  SrezTbl->SetRowCount(n + 1);
  for (int row = 1; row <= n; ++row) WriteValueCells(row);
  if (FProfile.Closed()) AddSummaryRows();
  // Puts back the state found on entry instead of simply switching updates on, so a caller that
  // had turned them off keeps them off.
  SrezTbl->setUpdatesEnabled(updates);
}

// Appends one blank row and then the summary. With 48 slices the table has 49 rows, so r is 49;
// three summary rows would make it 53, with row 49 blank and the texts in 50 to 52. Texts beyond
// the last column are dropped.
void TFrameSrezBase::AddSummaryRows() {
  const int r = SrezTbl->RowCount();
  const std::vector<QStringList> rows = SrezSummaryRows(FProfile, KindIndex(), Ticked(), FDisplay.Scale,
                                                        FDisplay.Pattern, FSetup.SliceSeconds());
  SrezTbl->SetRowCount(r + 1 + int(rows.size()));
  for (int c = 0; c < SrezTbl->ColCount(); ++c) SrezTbl->SetCell(c, r, QString());
  for (size_t k = 0; k < rows.size(); ++k)
    for (int c = 0; c < rows[k].size() && c < SrezTbl->ColCount(); ++c) SrezTbl->SetCell(c, r + 1 + int(k), rows[k][c]);
}

// Rebuilds the points of all six positions, ticked or not, at the present scale. With no slices
// the time axis keeps its former range and only the value axis is reset.
void TFrameSrezBase::RefillSeries() {
  for (int s = 0; s < SrezSeriesCount; ++s)
    DirectionSeries(s)->upperSeries()->replace(SrezStairs(FProfile, s, FDisplay.Scale));
  if (FProfile.SliceCount() > 0) {
    const qint64 first = FProfile.MSecs(0);
    const qint64 last = FProfile.Closed() ? FProfile.Stop().toMSecsSinceEpoch() : FProfile.MSecs(FProfile.SliceCount() - 1);
    // A profile still open with a single slice has first equal to last, which would give an axis
    // of no width. One slice length is added then: 1800 seconds become 1800000 ms.
    SetTimeRange(first, last > first ? last : first + qint64(FSetup.SliceSeconds()) * 1000);
  }
  FValueAxis->setRange(0, qMax(SrezChartTop(FProfile, Ticked(), FDisplay.Scale) * 1.05, 1e-9));
}

// Old labels go first, because QCategoryAxis ignores an appended label whose text it already has.
// It also ignores one that does not lie beyond the previous label, so SrezTimeLabels must deliver
// them in ascending order. categoriesLabels returns a copy, so removing inside the loop is fine.
void TFrameSrezBase::SetTimeRange(qint64 from, qint64 to) {
  for (const QString& label : FTimeAxis->categoriesLabels()) FTimeAxis->remove(label);
  FTimeAxis->setStartValue(double(from));
  FTimeAxis->setRange(double(from), double(to));
  for (const TSrezTimeLabel& label : SrezTimeLabels(from, to)) FTimeAxis->append(label.Text, double(label.X));
}

// A resize is acted on and still passed to the base. A wheel event stops here: returning true
// keeps the viewport from scrolling a second time on top of the line steps made here.
bool TFrameSrezBase::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SrezTbl->viewport() && event->type() == QEvent::Resize) {
    PanelForTblSrezResize();
  } else if (watched == SrezTbl->viewport() && event->type() == QEvent::Wheel) {
    ForEachWheelNotch(event, FWheelSteps, [this](bool down) { down ? SrezTblMouseWheelDown() : SrezTblMouseWheelUp(); });
    return true;
  }
  return TFrameBase::eventFilter(watched, event);
}
