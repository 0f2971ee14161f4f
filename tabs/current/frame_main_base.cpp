/*
 * Builds the common part of the current values tab: error banner, status boxes, value grid, trend
 * chart and vector diagram, with their menus and settings. A read passes its results to the Show
 * methods and the chart methods. FTrend decides which points exist and how high the value axis is,
 * while the line series mirror it, so both are cleared, filled and trimmed together.
 * ApplyChartType must run before points are added, since it selects the active series. Diagram
 * settings are loaded at the end of the constructor and written back in the destructor.
 */
#include "frame_main_base.h"

#include "advanced_string_grid.h"
#include "device.h"
#include "ini_file.h"
#include "main.h"
#include "meter_commands.h"
#include "vector_diagram.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cstring>

namespace {

// The pair of null pointers closes the list, so new actions go before it. PopupMenuPopup also
// compares the name PrintChart, and the two spellings must agree.
const TFrameActionEntry MainActions[] = {
    {"SaveToFile", "Сохранить таблицу мгновенных значений в файле"},
    {"PrintTable", "Печать таблицы мгновенных значений"},
    {"PrintChart", "Печать графика"},
    {nullptr, nullptr},
};

const QColor clInfoBk(255, 255, 225);

// Stacks a caption above a read-only edit and appends the pair to `row`. The widgets get their
// parent directly because `row` may not belong to a widget yet, as is the case for statusRow while
// it is being filled. Pass `label` when the caption has to change later.
QLineEdit* LabelledEdit(QWidget* parent, QHBoxLayout* row, const char* name, const QString& caption,
                        QLabel** label = nullptr) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  auto* l = new QLabel(caption, parent);
  l->setBuddy(edit);
  auto* box = new QVBoxLayout;
  box->setSpacing(1);
  box->addWidget(l);
  box->addWidget(edit);
  row->addLayout(box);
  if (label) *label = l;
  return edit;
}

QString AngleDirectCaption(int tag) {
  return tag ? QStringLiteral("По часовой стрелке") : QStringLiteral("Против часовой стрелки");
}
// The caption offers the state the next click will set, not the present one: at 90 it offers 0° on
// the right, at 0 it offers 0° at the top.
QString ZeroAngleCaption(int tag) {
  return tag ? QStringLiteral("Установить 0° справа") : QStringLiteral("Установить 0° cверху");
}

// Key i belongs to State().Colors[i] on loading and on saving, so a new order here would mix up
// the colours already stored.
const char* const ColorKeys[6] = {"color_ua", "color_ub", "color_uc", "color_ia", "color_ib", "color_ic"};

}  // namespace

TFrameMainBase::TFrameMainBase(QWidget* owner) : TFrameBase(owner, MainActions) {
  FActions = {faRead, faAuto};
  FFilePrefix = QStringLiteral("CUR");

  LabelForError = new QLabel(this);
  LabelForError->setObjectName(QStringLiteral("LabelForError"));
  LabelForError->setAutoFillBackground(true);
  QPalette red = LabelForError->palette();
  red.setColor(QPalette::Window, Qt::red);
  red.setColor(QPalette::WindowText, Qt::white);
  LabelForError->setPalette(red);
  QFont errorFont = LabelForError->font();
  errorFont.setPixelSize(13);
  LabelForError->setFont(errorFont);
  LabelForError->setAlignment(Qt::AlignCenter);
  LabelForError->setWordWrap(true);
  // Height 0 hides the banner while it keeps its place in the layout; ShowErrors gives it a height
  // once there is text.
  LabelForError->setFixedHeight(0);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(73);
  NameTable = new QLabel(QStringLiteral("Текущие параметры электросчетчика"), Panel1);
  NameTable->setObjectName(QStringLiteral("NameTable"));
  QFont bold = NameTable->font();
  bold.setBold(true);
  NameTable->setFont(bold);
  NameTable->setAlignment(Qt::AlignCenter);
  auto* statusRow = new QHBoxLayout;
  leKwadrant = LabelledEdit(Panel1, statusRow, "leKwadrant", QStringLiteral("Квадрант"));
  leTarif = LabelledEdit(Panel1, statusRow, "leTarif", QStringLiteral("Тариф"));
  statusRow->addStretch(1);
  leDateTime = LabelledEdit(Panel1, statusRow, "leDateTime", QStringLiteral("Дата и время"), &lbDateTime);
  leDateTime->setMinimumWidth(150);
  statusRow->addStretch(1);
  Panel2 = new QWidget(Panel1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* right = new QHBoxLayout(Panel2);
  right->setContentsMargins(0, 0, 0, 0);
  leSeason = LabelledEdit(Panel2, right, "leSeason", QStringLiteral("Сезон"));
  leBattery = LabelledEdit(Panel2, right, "leBattery", QStringLiteral("Ресурс батареи"));
  leBattery->setAutoFillBackground(true);
  statusRow->addWidget(Panel2);
  auto* p1 = new QVBoxLayout(Panel1);
  p1->setContentsMargins(4, 2, 4, 2);
  p1->setSpacing(2);
  p1->addWidget(NameTable);
  p1->addLayout(statusRow);

  asgMomentary = new TAdvancedStringGrid(this);
  asgMomentary->setObjectName(QStringLiteral("asgMomentary"));
  asgMomentary->SetStripColor(clInfoBk);
  asgMomentary->SetAutoStretched(true);
  QFont header = asgMomentary->font();
  header.setPixelSize(15);
  asgMomentary->SetHeaderFont(header);
  asgMomentary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  asgMomentary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  asgMomentary->setEditTriggers(QAbstractItemView::NoEditTriggers);
  asgMomentary->SetColCount(7);
  asgMomentary->SetRowCount(5);
  asgMomentary->verticalHeader()->setDefaultSectionSize(24);
  // Five rows of 24 make 120 pixels, plus the frame on both sides and 2 spare. With the scroll
  // bars off, rows beyond this height could not be reached by a bar, so a change to the row count
  // or row height must be repeated here.
  asgMomentary->setFixedHeight(5 * 24 + 2 * asgMomentary->frameWidth() + 2);
  const char* const titles[] = {"Параметр", "U", "I", "P", "Q", "Коэф. мощн.", "Частота"};
  for (int c = 0; c < 7; ++c) asgMomentary->SetCell(c, 0, QString::fromUtf8(titles[c]));
  asgMomentary->setContextMenuPolicy(Qt::CustomContextMenu);
  // A resize made while another tab is shown reaches the grid only when the tab is shown again,
  // after the frame's own resize; the grid then stretches its columns by their old shares.
  asgMomentary->installEventFilter(this);
  // The position arrives in viewport coordinates, as for any scroll area, and is therefore mapped
  // through the viewport.
  connect(asgMomentary, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenuPopup(true)->popup(asgMomentary->viewport()->mapToGlobal(p)); });

  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  pcGrafDiag = new QTabWidget(Panel3);
  pcGrafDiag->setObjectName(QStringLiteral("pcGrafDiag"));
  pcGrafDiag->setTabPosition(QTabWidget::West);
  // The two sheets start without a parent; addTab hands them to the tab widget.
  GrafSheet = new QWidget;
  GrafSheet->setObjectName(QStringLiteral("GrafSheet"));
  DiagSheet = new QWidget;
  DiagSheet->setObjectName(QStringLiteral("DiagSheet"));
  pcGrafDiag->addTab(GrafSheet, QStringLiteral("График"));
  pcGrafDiag->addTab(DiagSheet, QStringLiteral("Диаграмма"));
  auto* p3 = new QVBoxLayout(Panel3);
  p3->setContentsMargins(0, 0, 0, 0);
  p3->addWidget(pcGrafDiag);

  Panel4 = new QWidget(GrafSheet);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  cbChartType = new QComboBox(Panel4);
  cbChartType->setObjectName(QStringLiteral("cbChartType"));
  auto* p4 = new QHBoxLayout(Panel4);
  p4->setContentsMargins(8, 2, 8, 2);
  p4->addWidget(cbChartType);

  FChart = new QChart;
  FChart->legend()->setAlignment(Qt::AlignBottom);
  FChart->legend()->setVisible(false);
  FAxisX = new QDateTimeAxis;
  FAxisX->setFormat(QStringLiteral("hh:mm"));
  FAxisX->setTickCount(6);  // 2-minute steps over the 10 minutes shown
  FAxisY = new QValueAxis;
  FAxisY->setLabelFormat(QStringLiteral("%.3f"));
  FAxisY->setRange(0, 0);
  FChart->addAxis(FAxisX, Qt::AlignBottom);
  FChart->addAxis(FAxisY, Qt::AlignLeft);
  SeriesA = new QLineSeries;
  SeriesA->setName(QStringLiteral("Фаза А"));
  SeriesA->setColor(Qt::black);
  // A null entry stands for a series this tab does not have, and the loops over FSeries skip it.
  // SeriesA is not yet in the chart: the derived constructor completes the array and then adds its
  // series, as TFrameMain_3 does.
  FSeries = {SeriesA, nullptr, nullptr, nullptr};
  // The view takes ownership of the chart, and the chart owns the axes added to it.
  Chart = new QChartView(FChart, GrafSheet);
  Chart->setObjectName(QStringLiteral("Chart"));
  Chart->setRenderHint(QPainter::Antialiasing);
  Chart->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Chart, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenuPopup(false)->popup(Chart->mapToGlobal(p)); });
  // A scroll area receives its mouse events on the viewport, so the filter that pans the chart has
  // to sit there and not on Chart itself.
  Chart->viewport()->installEventFilter(this);
  auto* graf = new QVBoxLayout(GrafSheet);
  graf->setContentsMargins(0, 0, 0, 0);
  graf->addWidget(Panel4);
  graf->addWidget(Chart, 1);

  VectorDiagram = new TVectorDiagram(DiagSheet);
  auto* diag = new QVBoxLayout(DiagSheet);
  diag->setContentsMargins(10, 10, 40, 10);
  diag->addWidget(VectorDiagram);
  VectorDiagram->setContextMenuPolicy(Qt::CustomContextMenu);
  ImagePopupMenu = new QMenu(this);
  ImagePopupMenu->setObjectName(QStringLiteral("ImagePopupMenu"));
  PrintDiagramBtn = ImagePopupMenu->addAction(QStringLiteral("Печать диаграммы"));
  PrintDiagramBtn->setObjectName(QStringLiteral("PrintDiagramBtn"));
  OpenExcelBtn = ImagePopupMenu->addAction(QStringLiteral("Сохранить в файл..."));
  OpenExcelBtn->setObjectName(QStringLiteral("OpenExcelBtn"));
  N1 = ImagePopupMenu->addSeparator();
  ZeroAngleBtn = ImagePopupMenu->addAction(ZeroAngleCaption(0));
  ZeroAngleBtn->setObjectName(QStringLiteral("ZeroAngleBtn"));
  AngleDirectBtn = ImagePopupMenu->addAction(AngleDirectCaption(0));
  AngleDirectBtn->setObjectName(QStringLiteral("AngleDirectBtn"));
  connect(VectorDiagram, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ImagePopupMenu->popup(VectorDiagram->mapToGlobal(p)); });
  // Menu clicks run like any operation of the window: errors in a box, never out of the loop.
  const auto guarded = [](auto work) {
    // `work` is copied into the returned lambda because the menu calls it long after the
    // constructor has ended.
    return [work] {
      try {
        work();
      } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
      }
    };
  };
  connect(PrintDiagramBtn, &QAction::triggered, this, guarded([this] { VectorDiagram->Print(); }));
  connect(OpenExcelBtn, &QAction::triggered, this, guarded([this] { VectorDiagram->SaveToFile(); }));
  connect(AngleDirectBtn, &QAction::triggered, this, [this] { AngleDirectBtnClick(); });
  connect(ZeroAngleBtn, &QAction::triggered, this, [this] { ZeroAngleBtnClick(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(LabelForError);
  layout->addWidget(Panel1);
  layout->addWidget(asgMomentary);
  layout->addWidget(Panel3, 1);

  const QDateTime now = QDateTime::currentDateTime();
  // Until the first complete read, the time axis shows the ten minutes up to the computer's clock;
  // after that it follows the meter's clock.
  SetAxisRange(now);

  // Comes last because the settings go into the diagram and the menu actions, which must exist by
  // now. Each value is given to the action's data, its caption and the diagram together: the click
  // handlers and the destructor rely on the data alone. Missing keys give direction 0, zero angle
  // 90 and the default colours.
  const auto ini = CreateConfigIni();
  const int inverse = ini->ReadInteger(QStringLiteral("vectdiag"), QStringLiteral("inverse_angles"), 0);
  AngleDirectBtn->setData(inverse);
  AngleDirectBtn->setText(AngleDirectCaption(inverse));
  VectorDiagram->SetAngleDirection(inverse != 0);
  const int zero = ini->ReadInteger(QStringLiteral("vectdiag"), QStringLiteral("zero_angle"), 90);
  ZeroAngleBtn->setData(zero);
  ZeroAngleBtn->setText(ZeroAngleCaption(zero));
  VectorDiagram->SetZeroAngle(zero);
  const auto defaults = TVectorState::DefaultColors();
  for (int i = 0; i < 6; ++i)
    VectorDiagram->State().Colors[i] = ColorFromSetting(
        ini->ReadInteger(QStringLiteral("vectdiag"), QString::fromLatin1(ColorKeys[i]), ColorToSetting(defaults[i])));
}

// Child widgets are deleted only by the QObject destructor, after this body, so the diagram and
// the menu actions can still be asked for their state here.
TFrameMainBase::~TFrameMainBase() {
  try {
    const auto ini = CreateConfigIni();
    for (int i = 0; i < 6; ++i)
      ini->WriteInteger(QStringLiteral("vectdiag"), QString::fromLatin1(ColorKeys[i]),
                        ColorToSetting(VectorDiagram->State().Colors[i]));
    ini->WriteInteger(QStringLiteral("vectdiag"), QStringLiteral("inverse_angles"), AngleDirectBtn->data().toInt());
    ini->WriteInteger(QStringLiteral("vectdiag"), QStringLiteral("zero_angle"), ZeroAngleBtn->data().toInt());
  } catch (...) {
    // A settings file that cannot be written must not stop the program from closing.
  }
}

// Tariffs count from 0 in the code and from 1 on the screen: 0 gives "T1 ". The trailing space
// separates the names in TariffList.
QString TFrameMainBase::GetTariffName(int tariff) { return QStringLiteral("T%1 ").arg(tariff + 1); }

// Tariff names come from the virtual GetTariffName: with s[1] = 5, bits 0 and 2 are set and the
// box shows "T1 T3 " here but "A C " in TFrameMain_3.
void TFrameMainBase::ShowStatus(const std::array<uint8_t, 4>& s) {
  leTarif->setText(TariffList(s[1], [this](int n) { return GetTariffName(n); }));
  leKwadrant->setText(QuadrantText(s[0]));
  leSeason->setText(SeasonText(s[2]));
  leBattery->setText(BatteryText(s[3]));
  // Starts from the palette of the date box, which is not recoloured here, so the red disappears
  // once the battery alarm is over.
  QPalette p = leDateTime->palette();
  if (BatteryAlarm(s[3])) {
    p.setColor(QPalette::Base, Qt::red);
    p.setColor(QPalette::Text, Qt::white);
  }
  leBattery->setPalette(p);
}

// The smallest read, status boxes only. TFrameMain_3 replaces it entirely and does not call it.
void TFrameMainBase::Read() {
  const uint8_t* p = Device.ReadParam(meter::PrmStatus);
  Device.RequireAnswerLength(4, meter::PrmStatus);
  std::array<uint8_t, 4> s;
  std::memcpy(s.data(), p, 4);
  ShowStatus(s);
}

// Read is virtual, so the derived tab's read runs with the flag set. The guard object clears the
// flag also when Read throws, as it does on a kind mismatch; a flag left standing would make a
// later manual read count as an automatic one.
void TFrameMainBase::AutoRead() {
  FAutoReading = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FAutoReading};
  Read();
}

// Sets the banner for the error word and the message; when both give no text, it folds the banner
// away.
void TFrameMainBase::ShowErrors(uint16_t word, const QString& message) {
  const QString text = BannerText(word, message);
  if (text.isEmpty()) {
    LabelForError->clear();
    LabelForError->setFixedHeight(0);
    return;
  }
  LabelForError->setText(text);
  const QFontMetrics fm(LabelForError->font());
  // A label without a width would otherwise cause a division by zero below.
  const int width = qMax(1, LabelForError->width());
  // Estimates the wrapped lines as text width over label width, plus one: 900 pixels of text in a
  // label of 400 give 2 + 1 = 3 lines.
  LabelForError->setFixedHeight(fm.height() * (fm.horizontalAdvance(text) / width + 1));
}

// Called during a read, so a new choice in the box takes effect with the next one. While the
// choice is unchanged it returns at once, which is what lets the lines grow from read to read.
void TFrameMainBase::ApplyChartType() {
  const int index = cbChartType->currentIndex();
  if (index == FChartTypeTag) return;
  FChartTypeTag = index;
  const bool phases = ChartTypeUsesPhases(index);
  // Either the phases or the sum are active, not both. A series the tab lacks stays inactive, so
  // the trend collects no points for it.
  const std::array<bool, 4> active{phases && FSeries[0], phases && FSeries[1], phases && FSeries[2],
                                   !phases && FSeries[3]};
  FTrend.Reset(active);
  for (int s = 0; s < 4; ++s) {
    if (!FSeries[s]) continue;
    FSeries[s]->clear();
    FSeries[s]->setVisible(active[s]);
  }
  // The bounds belonged to the previous quantity; the next AddChartPoint sets new ones.
  FAxisY->setRange(0, 0);
}

void TFrameMainBase::AddChartPoint(const QDateTime& x, const std::array<double, 4>& values, double step,
                                   const QString& connection) {
  if (connection != FSeriesConnection) {
    // Another meter's values must not continue this one's line.
    FSeriesConnection = connection;
    // Trend and lines must be emptied together: each point the trend drops later is also removed
    // from the front of its line. Restart keeps the choice of active series.
    FTrend.Restart();
    for (QLineSeries* s : FSeries)
      if (s) s->clear();
  }
  // QDateTimeAxis places points by milliseconds since the epoch, the same unit as
  // TTrend::WindowMs.
  const double ms = double(x.toMSecsSinceEpoch());
  // The step applies to values still to come, so it is set before Add.
  FTrend.SetStep(step);
  const std::array<bool, 4> dropped = FTrend.Add(ms, values);
  for (int s = 0; s < 4; ++s) {
    if (!FSeries[s] || !FTrend.Active(s)) continue;
    // At 1001 points the trend drops its oldest one for each new one; the line has to do the same
    // to stay equal to it.
    if (dropped[s]) FSeries[s]->remove(0);
    FSeries[s]->append(ms, values[s]);
  }
  FAxisY->setRange(FTrend.AxisMin(), FTrend.AxisMax());
  // Only %1 is replaced, the rest remains a printf format: 2 decimals give "%.2f".
  FAxisY->setLabelFormat(QStringLiteral("%.%1f").arg(FTrend.AxisDecimals(FAxisY->tickCount())));
}

// The 600 seconds equal TTrend::WindowMs, the span over which the value axis is fitted, so change
// the two together.
void TFrameMainBase::SetAxisRange(const QDateTime& t) { FAxisX->setRange(t.addSecs(-600), t); }

void TFrameMainBase::SaveToFile(const QString& fileName) { SaveGridsToText(fileName, asgMomentary, nullptr); }

void TFrameMainBase::PrintChart() { PrintChartTitled(cbChartType->currentText(), Chart); }

void TFrameMainBase::PrintTable() { PrintGrids(asgMomentary, nullptr); }

// Compares with the captions on the tabs themselves; a text that matches neither leaves the
// current tab open.
void TFrameMainBase::SelectTab(const QString& caption) {
  if (caption == pcGrafDiag->tabText(0)) pcGrafDiag->setCurrentIndex(0);
  else if (caption == pcGrafDiag->tabText(1)) pcGrafDiag->setCurrentIndex(1);
}

QString TFrameMainBase::GetReportTitle() { return NameTable->text(); }

// Rounds the equal share down and takes off one more pixel, so the columns together stay narrower
// than the grid: 700 pixels and 7 columns give 99 each, 693 in all. It must run again after each
// change of the column count.
void TFrameMainBase::FrameResize() {
  const int cols = asgMomentary->ColCount();
  const int w = asgMomentary->ClientWidth() / cols - 1;
  for (int c = 0; c < cols; ++c) asgMomentary->setColumnWidth(c, w);
}

// The action's data holds the state that the destructor saves. Any nonzero value turns into 0, and
// 0 into 1.
void TFrameMainBase::AngleDirectBtnClick() {
  const int tag = AngleDirectBtn->data().toInt() ? 0 : 1;
  AngleDirectBtn->setData(tag);
  AngleDirectBtn->setText(AngleDirectCaption(tag));
  VectorDiagram->SetAngleDirection(tag != 0);
  VectorDiagram->Redraw();
}

// Alternates between 90 and 0; another nonzero angle from the settings goes to 0 first.
void TFrameMainBase::ZeroAngleBtnClick() {
  const int tag = ZeroAngleBtn->data().toInt() ? 0 : 90;
  ZeroAngleBtn->setData(tag);
  ZeroAngleBtn->setText(ZeroAngleCaption(tag));
  VectorDiagram->SetZeroAngle(tag);
  VectorDiagram->Redraw();
}

// The returned menu belongs to the frame and lives only until the next call, which deletes it. The
// actions survive that, because a menu does not own actions added to it by pointer.
QMenu* TFrameMainBase::PopupMenuPopup(bool onGrid) {
  // The items are the main window's own actions: the popup picks some of them without hiding
  // them from the window's menu and buttons.
  delete FPopupShown;
  FPopupShown = new QMenu(this);
  FPopupShown->setObjectName(QStringLiteral("PopupMenuShown"));
  for (QAction* a : PopupMenu->actions()) {
    const bool chartItem = a->objectName() == QLatin1String("PrintChart");
    // The chart's menu gets only PrintChart, the grid's menu gets the other actions.
    if (chartItem != onGrid) FPopupShown->addAction(a);
  }
  return FPopupShown;
}

void TFrameMainBase::resizeEvent(QResizeEvent* event) {
  TFrameBase::resizeEvent(event);
  // The grid has its new size by now (and has stretched its columns by their old shares): the
  // columns share its width equally again.
  FrameResize();
}

bool TFrameMainBase::eventFilter(QObject* watched, QEvent* event) {
  if (watched == asgMomentary && event->type() == QEvent::Show) FrameResize();
  // Dragging with the left button pans the chart along its time axis.
  if (watched == Chart->viewport()) {
    // FPanX holds the last x of the drag and also tells whether one is going on: a negative value
    // means none.
    if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton) FPanX = int(m->position().x());
    } else if (event->type() == QEvent::MouseMove && FPanX >= 0) {
      const int x = int(static_cast<QMouseEvent*>(event)->position().x());
      // Scrolls by the distance since the last move: from x = 120 to 100 it scrolls by 20 towards
      // later times, so the picture follows the pointer. The next SetAxisRange brings the window
      // back to the newest ten minutes.
      FChart->scroll(FPanX - x, 0);
      FPanX = x;
      // Consumes the move, so the chart view does not handle it as well.
      return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      FPanX = -1;
    }
  }
  return TFrameBase::eventFilter(watched, event);
}
