/*
 * Builds the energy tab, runs its read and hands the filled grid to saving and printing. The list
 * choices are gathered into a TEnergyChoices, ReadEnergyTable writes the rows through a small
 * adapter around the grid, and the outcome decides which message appears. The change handlers copy
 * a list's index into its Tag, and the destructor saves the settings. The constructor restores the
 * settings before it connects the signals, so restoring there does not run the handlers.
 */
#include "frame_energy_base.h"

#include "ini_file.h"
#include "main.h"

#include "advanced_string_grid.h"
#include "device.h"
#include "energy_core.h"
#include "grid_wheel.h"
#include "tab_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The pair of nulls closes the list, so new actions belong before it.
const TFrameActionEntry EnergyActions[] = {
    {"SaveToFile", "Сохранить таблицу энергии в формате .txt"},
    {"SaveToXLS", "Сохранить таблицу энергии в формате .xls"},
    {"PrintTable", "Печать таблицы энергии"},
    {nullptr, nullptr},
};

const QColor clInfoBk(255, 255, 225);

// Writes the table's rows into the grid as the read goes.
class TGridEnergyTable : public TEnergyTable {
 public:
  // The method comes in as a pointer because ResizeColumns is protected: the frame's own Read may
  // take its address, while this class could not name it.
  explicit TGridEnergyTable(TFrameEnergyBase& frame, void (TFrameEnergyBase::*resize)())
      : FFrame(frame), FResize(resize) {}
  int RowCount() const override { return FFrame.adEnergyGrid->RowCount(); }
  void SetRowCount(int rows) override { FFrame.adEnergyGrid->SetRowCount(rows); }
  void SetCell(int col, int row, const QString& text) override {
    // Cells beyond the grid's last column are dropped here instead of reaching SetCell.
    if (col < FFrame.adEnergyGrid->ColCount()) FFrame.adEnergyGrid->SetCell(col, row, text);
  }
  void StartRows() override {
    // Shrinking to 2 rows discards the rest of a longer earlier read. Row 1 survives this, which
    // is why the reader blanks it itself.
    FFrame.adEnergyGrid->SetRowCount(2);
    (FFrame.*FResize)();
  }
  void SetHeader(const QString& header) override { FFrame.lbHeader->setText(header); }

 private:
  TFrameEnergyBase& FFrame;
  void (TFrameEnergyBase::*FResize)();
};

}  // namespace

TFrameEnergyBase::TFrameEnergyBase(QWidget* owner) : TFrameBase(owner, EnergyActions) {
  FActions = {faRead};
  FFilePrefix = QStringLiteral("ENG");

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  cbGroupEnergy = NewList(Panel1, "cbGroupEnergy", EnergyGroupItems());
  lbEnergy = new QLabel(QStringLiteral("Энергия: "), Panel1);
  lbEnergy->setObjectName(QStringLiteral("lbEnergy"));
  cbDirect = NewList(Panel1, "cbDirect", EnergyDirectionItemsBase());
  adEnergyGrid = new TAdvancedStringGrid(Panel2);
  adEnergyGrid->setObjectName(QStringLiteral("adEnergyGrid"));
  cbTarifs = NewList(Panel1, "cbTarifs", EnergyTarifItemsBase());
  lbHeader = new QLabel(QStringLiteral("Энергия"), this);
  lbHeader->setObjectName(QStringLiteral("lbHeader"));
  FFormatGroup = TFormatGroup::Create(Panel1, EnergyUnitItems());
  // These members only point to widgets the format group has created, so both names reach the same
  // object.
  GroupBox2 = FFormatGroup.GroupBox2;
  Label5 = FFormatGroup.Label5;
  Label6 = FFormatGroup.Label6;
  cbKoef = FFormatGroup.cbKoef;
  cbFormat = FFormatGroup.cbFormat;
  cbMsur = FFormatGroup.cbMsur;
  cbFrmt = FFormatGroup.cbFrmt;
  // The frame creates these two lists but lends them to the group, so that Restore, Collect and
  // Current handle direction and tariffs together with the format choices. The group list is not
  // among them and is handled separately.
  FFormatGroup.cbDirect = cbDirect;
  FFormatGroup.cbTarifs = cbTarifs;

  // Form defaults, before the settings.
  cbGroupEnergy->setCurrentIndex(0);
  cbDirect->setCurrentIndex(0);
  cbTarifs->setCurrentIndex(2);

  QFont bold = lbHeader->font();
  bold.setBold(true);
  lbHeader->setFont(bold);
  lbHeader->setAlignment(Qt::AlignCenter);

  auto* choices = new QGridLayout;
  choices->addWidget(lbEnergy, 0, 0);
  choices->addWidget(cbDirect, 0, 1);
  choices->addWidget(cbGroupEnergy, 1, 1);
  choices->addWidget(cbTarifs, 2, 1);
  auto* top = new QHBoxLayout(Panel1);
  top->addLayout(choices);
  top->addWidget(GroupBox2);
  top->addStretch();

  auto* client = new QVBoxLayout(Panel2);
  client->setContentsMargins(0, 0, 0, 0);
  client->addWidget(adEnergyGrid);

  auto* frame = new QVBoxLayout(this);
  frame->addWidget(Panel1);
  frame->addWidget(lbHeader);
  frame->addWidget(Panel2, 1);

  adEnergyGrid->SetStripColor(clInfoBk);
  adEnergyGrid->SetFixedRows(1);
  // The title row stays in place while the periods scroll.
  adEnergyGrid->SetFixedRowsFrozen(true);
  adEnergyGrid->SetFixedCols(1);
  adEnergyGrid->verticalHeader()->setDefaultSectionSize(20);
  adEnergyGrid->SetRowCount(2);
  // The settings are not restored yet, so the item is still the default 2 and the grid gets 2 + 2
  // = 4 columns: the date, the total and two tariffs.
  adEnergyGrid->SetColCount(cbTarifs->currentIndex() + 2);
  const QStringList titles = EnergyColumnTitles(adEnergyGrid->ColCount());
  for (int c = 0; c < titles.size(); ++c) adEnergyGrid->SetCell(c, 0, titles[c]);
  AttachGrid(adEnergyGrid, PopupMenu, this);

  RestoreSettings();

  connect(cbFormat, &QCheckBox::clicked, this, [this] { cbFormatClick(); });
  connect(cbDirect, &QComboBox::currentIndexChanged, this, [this] { cbDirectChange(); });
  // The lambda calls a virtual method, so once a derived frame is constructed its own
  // cbTarifsChange runs from this same connection.
  connect(cbTarifs, &QComboBox::currentIndexChanged, this, [this] { cbTarifsChange(); });
  connect(cbGroupEnergy, &QComboBox::currentIndexChanged, this, [this] { cbGroupEnergyChange(); });
  connect(cbMsur, &QComboBox::currentIndexChanged, this, [this] { cbMsurChange(); });
  connect(cbFrmt, &QComboBox::currentIndexChanged, this, [this] { cbFrmtChange(); });
}

// The widgets can still be read here, because Qt deletes the children later, in the destructor of
// QWidget.
TFrameEnergyBase::~TFrameEnergyBase() { SaveSettings(); }

// Takes the tariff list's present length as the limit, so a derived frame can lengthen the list
// and call this again. The Tag is set by hand because no signal does it while the handlers are
// unconnected.
void TFrameEnergyBase::RestoreSettings() {
  const TEnergySettings s = LoadEnergySettings(*CreateConfigIni(), cbTarifs->count());
  cbGroupEnergy->setCurrentIndex(s.Group);
  SetComboTag(cbGroupEnergy, cbGroupEnergy->currentIndex());
  FFormatGroup.Restore(s);
}

void TFrameEnergyBase::SaveSettings() {
  TEnergySettings s;
  FFormatGroup.Collect(s);
  // Comes from the Tag, not the current index, so code that changes this list with its signals
  // blocked has to set the Tag as well.
  s.Group = ComboTag(cbGroupEnergy);
  WriteSettingsOnClose([&](TIniFile& ini) { SaveEnergySettings(ini, s); });
}

TEnergyChoices TFrameEnergyBase::Choices() const {
  TEnergyChoices c;
  static_cast<TValueSettings&>(c) = FFormatGroup.Current();
  c.Group = cbGroupEnergy->currentIndex();
  return c;
}

// Rows written before a refusal stay in the grid under each outcome. A device failure that
// ReadEnergyTable passes on is not caught here and goes to the caller.
void TFrameEnergyBase::Read() {
  TGridEnergyTable table(*this, &TFrameEnergyBase::ResizeColumns);
  switch (ReadEnergyTable(TabMeter(), Choices(), table, FState)) {
    case TEnergyOutcome::Done: break;
    case TEnergyOutcome::ClockMismatch: ShowError(QString::fromUtf8(EnergyClockMismatchText)); break;
    case TEnergyOutcome::NoData: ShowWarning(NoDataText(GetReportTitle())); break;
    case TEnergyOutcome::NotCounted: ShowError(QString::fromUtf8(EnergyNotCountedText)); break;
  }
}

void TFrameEnergyBase::SaveToFile(const QString& fileName) {
  // Worked out at each save because the direction may have changed since the last one: item 0
  // gives ENEP, item 7 gives ENRO.
  FFilePrefix = EnergyDirectionKey(cbDirect->currentIndex());
  SaveGridsToText(fileName, adEnergyGrid, nullptr);
}

void TFrameEnergyBase::SaveToXLS(const QString& fileName) {
  FFilePrefix = EnergyDirectionKey(cbDirect->currentIndex());
  SaveGridToXLS(fileName, adEnergyGrid);
}

void TFrameEnergyBase::PrintTable() { PrintGrids(adEnergyGrid, nullptr); }

// Joins the header with the list texts as they are selected now, not as they were at the last
// read.
QString TFrameEnergyBase::GetReportTitle() {
  return lbHeader->text() + QLatin1Char(' ') + cbDirect->currentText() + QLatin1Char(' ') +
         cbGroupEnergy->currentText();
}

// Kept apart from the virtual FrameResize so that Read can spread the columns without running a
// derived frame's override, which may also change the column count and titles.
void TFrameEnergyBase::ResizeColumns() { SpreadColumns(adEnergyGrid, 130); }

void TFrameEnergyBase::FrameResize() { ResizeColumns(); }

void TFrameEnergyBase::cbFormatClick() { FFormatGroup.UpdateEnabled(); }

void TFrameEnergyBase::cbDirectChange() { SetComboTag(cbDirect, cbDirect->currentIndex()); }
void TFrameEnergyBase::cbTarifsChange() { SetComboTag(cbTarifs, cbTarifs->currentIndex()); }
void TFrameEnergyBase::cbGroupEnergyChange() { SetComboTag(cbGroupEnergy, cbGroupEnergy->currentIndex()); }
void TFrameEnergyBase::cbMsurChange() { SetComboTag(cbMsur, cbMsur->currentIndex()); }
void TFrameEnergyBase::cbFrmtChange() { SetComboTag(cbFrmt, cbFrmt->currentIndex()); }

void TFrameEnergyBase::adEnergyGridMouseWheelDown() { ScrollGridLine(adEnergyGrid, true); }

void TFrameEnergyBase::adEnergyGridMouseWheelUp() { ScrollGridLine(adEnergyGrid, false); }

bool TFrameEnergyBase::eventFilter(QObject* watched, QEvent* event) {
  // The viewport has its new size only once the grid has laid itself out.
  if (watched == adEnergyGrid->viewport() && event->type() == QEvent::Resize) {
    FrameResize();
  } else if (watched == adEnergyGrid->viewport() && event->type() == QEvent::Wheel) {
    // Returning true afterwards ends the wheel event here; otherwise the grid would also scroll by
    // its own rule. A resize, in contrast, is passed on to the base class.
    ForEachWheelNotch(event, FWheelSteps, [this](bool down) { down ? adEnergyGridMouseWheelDown() : adEnergyGridMouseWheelUp(); });
    return true;
  }
  return TFrameBase::eventFilter(watched, event);
}
