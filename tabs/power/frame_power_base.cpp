/*
 * Builds the power tab and links its widgets to the reading code. Read hands ReadPowerTables a
 * TFramePowerView, through which the average and maximum tables and their headers are reached, and
 * FState keeps what that read used. Saving and printing act on the maximum table; the average
 * table has its own menu, whose actions run through WithAverageCopy on a transposed copy.
 * FFilePrefix and FCurrentTable tell which table a file or title belongs to, and they rest on the
 * maximum table between operations. Settings are loaded in the constructor and saved in the
 * destructor.
 */
#include "frame_power_base.h"

#include "ini_file.h"
#include "main.h"

#include "advanced_string_grid.h"
#include "device.h"
#include "history.h"
#include "power_core.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

#include "tab_grid.h"

namespace {

const TFrameActionEntry PowerActions[] = {
    {"SaveToFile", "Сохранить таблицу максимальной мощности в формате .txt"},
    {"SaveToXLS", "Сохранить таблицу максимальной мощности в формате .xls"},
    {"PrintTable", "Печать таблицы максимальной мощности"},
    {nullptr, nullptr},
};

const QColor clInfoBk(255, 255, 225);

// Adapter that lets the reading code fill both grids and headers without knowing the widgets. It
// keeps a reference to the frame and takes the grid pointers at construction, so the grids must
// exist first and the view must not outlive the frame.
class TFramePowerView : public TPowerView {
 public:
  explicit TFramePowerView(TFramePowerBase& frame)
      : FFrame(frame), FAverage(frame.asgAveragePower), FMaximum(frame.asgMaxPower) {}
  TReadGrid& Average() override { return FAverage; }
  TReadGrid& Maximum() override { return FMaximum; }
  void SetHeader(const QString& text) override { FFrame.lbHeader->setText(text); }
  void SetAverageHeader(const QString& text) override { FFrame.AveHeader->setText(text); }
  // Stretching is switched off for the long layout so that the widths set here can hold. The loop
  // covers just the columns present at the call, so the column count has to be set earlier.
  void SetAverageLongLayout(bool longLayout) override {
    TAdvancedStringGrid* grid = FFrame.asgAveragePower;
    grid->SetAutoStretched(!longLayout);
    if (!longLayout) return;
    grid->setColumnWidth(0, 175);
    for (int c = 1; c < grid->ColCount(); ++c) grid->setColumnWidth(c, c <= 2 ? 85 : 80);
  }

 private:
  TFramePowerBase& FFrame;
  TAdvancedReadGrid FAverage, FMaximum;
};

}  // namespace

TFramePowerBase::TFramePowerBase(QWidget* owner) : TFrameBase(owner, PowerActions) {
  FActions = {faRead};
  FFilePrefix = QStringLiteral("POW");

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  lbHeader = new QLabel(QStringLiteral("Максимальные получасовые значения мощности"), this);
  lbHeader->setObjectName(QStringLiteral("lbHeader"));
  lbPower = new QLabel(QStringLiteral("Мощность: "), Panel1);
  lbPower->setObjectName(QStringLiteral("lbPower"));
  cbDirect = NewList(Panel1, "cbDirect", PowerDirectionItems());
  cbTarifs = NewList(Panel1, "cbTarifs", PowerTarifItemsBase());
  AveHeader = new QLabel(QStringLiteral("Усредненные значения мощности"), this);
  AveHeader->setObjectName(QStringLiteral("AveHeader"));
  asgAveragePower = new TAdvancedStringGrid(this);
  asgAveragePower->setObjectName(QStringLiteral("asgAveragePower"));
  asgMaxPower = new TAdvancedStringGrid(this);
  asgMaxPower->setObjectName(QStringLiteral("asgMaxPower"));
  FFormatGroup = TFormatGroup::Create(Panel1, PowerUnitItems());
  GroupBox2 = FFormatGroup.GroupBox2;
  Label5 = FFormatGroup.Label5;
  Label6 = FFormatGroup.Label6;
  cbKoef = FFormatGroup.cbKoef;
  cbFormat = FFormatGroup.cbFormat;
  cbMsur = FFormatGroup.cbMsur;
  cbFrmt = FFormatGroup.cbFrmt;
  // Settings go in and out through the group alone, so it needs these two lists as well, and
  // before RestoreSettings runs.
  FFormatGroup.cbDirect = cbDirect;
  FFormatGroup.cbTarifs = cbTarifs;
  AvePopupMenu = new QMenu(this);
  AvePopupMenu->setObjectName(QStringLiteral("AvePopupMenu"));
  txt1 = AvePopupMenu->addAction(QStringLiteral("Сохранить таблицу усредненных мощностей в формате .txt"));
  txt1->setObjectName(QStringLiteral("txt1"));
  xls1 = AvePopupMenu->addAction(QStringLiteral("Сохранить таблицу усредненных мощностей в формате .xls"));
  xls1->setObjectName(QStringLiteral("xls1"));
  N1 = AvePopupMenu->addAction(QStringLiteral("Печать таблицы усредненных мощностей"));
  N1->setObjectName(QStringLiteral("N1"));
  FCurrentTable = asgMaxPower;

  cbDirect->setCurrentIndex(0);
  cbTarifs->setCurrentIndex(2);

  QFont bold = lbHeader->font();
  bold.setBold(true);
  lbHeader->setFont(bold);
  lbHeader->setAlignment(Qt::AlignCenter);
  AveHeader->setAlignment(Qt::AlignCenter);

  auto* choices = new QVBoxLayout;
  auto* direction = new QHBoxLayout;
  direction->addWidget(lbPower);
  direction->addWidget(cbDirect);
  choices->addLayout(direction);
  choices->addWidget(cbTarifs);
  choices->addStretch();
  auto* top = new QHBoxLayout(Panel1);
  top->addLayout(choices);
  top->addWidget(GroupBox2);
  top->addStretch();

  auto* frame = new QVBoxLayout(this);
  frame->addWidget(Panel1);
  frame->addWidget(AveHeader);
  frame->addWidget(asgAveragePower);
  frame->addWidget(lbHeader);
  frame->addWidget(asgMaxPower, 1);

  asgAveragePower->SetStripColor(clInfoBk);
  asgAveragePower->SetRowCount(7);
  asgAveragePower->SetColCount(AverageShortColumns);
  asgAveragePower->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  asgAveragePower->verticalHeader()->setDefaultSectionSize(20);
  asgAveragePower->setFixedHeight(7 * 20 + 2 * asgAveragePower->frameWidth() + 18);
  const QStringList columnTitles = AverageColumnTitles();
  for (int c = 0; c < columnTitles.size(); ++c) asgAveragePower->SetCell(c, 0, columnTitles[c]);
  // Row titles must be written after the column titles: both lists have an entry for the corner
  // cell, and "Направление" has to replace the empty one.
  const QStringList rowTitles = AverageRowTitles();
  for (int r = 0; r < rowTitles.size(); ++r) asgAveragePower->SetCell(0, r, rowTitles[r]);
  asgAveragePower->SetAutoStretched(true);

  asgMaxPower->SetFixedCols(0);
  asgMaxPower->SetColCount(5);
  asgMaxPower->SetRowCount(2);
  const QStringList maxTitles = MaxColumnTitles();
  for (int c = 0; c < maxTitles.size(); ++c) asgMaxPower->SetCell(c, 0, maxTitles[c]);

  AttachGrid(asgMaxPower, PopupMenu, this);
  AttachGrid(asgAveragePower, AvePopupMenu, this);

  // Comes before the connections, so that filling the lists from the settings does not run the
  // change handlers.
  RestoreSettings();

  connect(cbFormat, &QCheckBox::clicked, this, [this] { cbFormatClick(); });
  connect(cbDirect, &QComboBox::currentIndexChanged, this, [this] { cbDirectChange(); });
  connect(cbTarifs, &QComboBox::currentIndexChanged, this, [this] { cbTarifsChange(); });
  connect(cbMsur, &QComboBox::currentIndexChanged, this, [this] { cbMsurChange(); });
  connect(cbFrmt, &QComboBox::currentIndexChanged, this, [this] { cbFrmtChange(); });
  connect(txt1, &QAction::triggered, this, [this] { txt1Click(); });
  connect(xls1, &QAction::triggered, this, [this] { xls1Click(); });
  connect(N1, &QAction::triggered, this, [this] { N1Click(); });
}

// The child widgets are still alive in this body, because Qt deletes them later in the QWidget
// destructor, so the choices can still be read from them.
TFramePowerBase::~TFramePowerBase() { SaveSettings(); }

// The tariff count comes from the list as it is now, so a derived frame that adds items has to
// call this again, as TFramePower_3 does.
void TFramePowerBase::RestoreSettings() {
  FFormatGroup.Restore(LoadPowerSettings(*CreateConfigIni(), cbTarifs->count()));
}

void TFramePowerBase::SaveSettings() {
  TValueSettings s;
  FFormatGroup.Collect(s);
  WriteSettingsOnClose([&](TIniFile& ini) { SavePowerSettings(ini, s); });
}

TValueSettings TFramePowerBase::Choices() const { return FFormatGroup.Current(); }

// The view lives on the stack for this one read. The columns are spread again after each outcome,
// but an exception from the read leaves without that step.
void TFramePowerBase::Read() {
  TFramePowerView view(*this);
  switch (ReadPowerTables(TabMeter(), Choices(), view, FState)) {
    case TPowerOutcome::Done: break;
    case TPowerOutcome::ClockMismatch: ShowError(QString::fromUtf8(PowerClockMismatchText)); break;
    case TPowerOutcome::NoData: ShowWarning(NoDataText(GetReportTitle())); break;
  }
  FrameResize();
}

void TFramePowerBase::SaveToFile(const QString& fileName) { SaveGridsToText(fileName, asgMaxPower, nullptr); }

void TFramePowerBase::SaveToXLS(const QString& fileName) { SaveGridToXLS(fileName, asgMaxPower); }

void TFramePowerBase::PrintTable() { PrintGrids(asgMaxPower, nullptr); }

// During an average-table operation FCurrentTable differs from asgMaxPower, and the title is then
// the average header as it stands on screen.
QString TFramePowerBase::GetReportTitle() {
  if (FCurrentTable == asgMaxPower)
    return MaxReportTitle(cbDirect->currentText(), cbDirect->currentIndex(), FState.Format.PowerUnit);
  return AveHeader->text();
}

// Gives op a hidden table with rows and columns swapped: 5 columns by 7 rows become 5 rows by 7
// columns. op has to finish with the table before it returns, since copy is destroyed at the end
// of this method.
template <typename Op>
void TFramePowerBase::WithAverageCopy(Op op) {
  const int rows = asgAveragePower->ColCount(), cols = asgAveragePower->RowCount();
  auto copy = std::make_unique<QTableWidget>(rows, cols, this);
  copy->hide();
  copy->resize(width(), copy->height());
  // Shares the frame's width among the columns, so 700 pixels and 7 columns give 100 each; the
  // qMax calls prevent a division by zero and a zero width.
  copy->horizontalHeader()->setDefaultSectionSize(qMax(1, width() / qMax(1, cols)));
  // Cell takes the column first and setItem the row first, so passing r and c in the same order to
  // both does the swap.
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) copy->setItem(r, c, new QTableWidgetItem(asgAveragePower->Cell(r, c)));
  FFilePrefix = QStringLiteral("POA");
  FCurrentTable = asgAveragePower;
  // The maximum table's key and title come back also when the operation fails.
  struct TRestore {
    TFramePowerBase* frame;
    ~TRestore() {
      frame->FFilePrefix = QStringLiteral("POW");
      frame->FCurrentTable = frame->asgMaxPower;
    }
  } restore{this};
  op(copy.get());
}

void TFramePowerBase::txt1Click() {
  WithAverageCopy([this](QTableWidget* copy) { SaveGridsToText(QString(), copy, nullptr); });
}

void TFramePowerBase::xls1Click() {
  WithAverageCopy([this](QTableWidget* copy) { SaveGridToXLS(QString(), copy); });
}

void TFramePowerBase::N1Click() {
  WithAverageCopy([this](QTableWidget* copy) { PrintGrids(copy, nullptr); });
}

void TFramePowerBase::FrameResize() { SpreadColumns(asgMaxPower, 150); }

void TFramePowerBase::cbFormatClick() { FFormatGroup.UpdateEnabled(); }
void TFramePowerBase::cbDirectChange() { SetComboTag(cbDirect, cbDirect->currentIndex()); }
void TFramePowerBase::cbTarifsChange() { SetComboTag(cbTarifs, cbTarifs->currentIndex()); }
void TFramePowerBase::cbMsurChange() { SetComboTag(cbMsur, cbMsur->currentIndex()); }
void TFramePowerBase::cbFrmtChange() { SetComboTag(cbFrmt, cbFrmt->currentIndex()); }

void TFramePowerBase::asgMaxPowerMouseWheelDown(QTableWidget* grid) { ScrollGridLine(grid, true); }
void TFramePowerBase::asgMaxPowerMouseWheelUp(QTableWidget* grid) { ScrollGridLine(grid, false); }

// A scroll area gets wheel and resize events on its viewport, hence the comparison with
// viewport(). Other events go on to the base filter.
bool TFramePowerBase::eventFilter(QObject* watched, QEvent* event) {
  for (TAdvancedStringGrid* grid : {asgMaxPower, asgAveragePower}) {
    if (watched != grid->viewport()) continue;
    // The viewport has its new size only once the grid has laid itself out.
    if (grid == asgMaxPower && event->type() == QEvent::Resize) FrameResize();
    if (event->type() == QEvent::Wheel) {
      ForEachWheelNotch(event, FWheelSteps, [this, grid](bool down) {
        down ? asgMaxPowerMouseWheelDown(grid) : asgMaxPowerMouseWheelUp(grid);
      });
      // Consumes the wheel event, so the grid does not scroll a second time by its own handling.
      return true;
    }
  }
  return TFrameBase::eventFilter(watched, event);
}
