/*
 * Builds the loss tab, reads the loss table from the meter and keeps the shown numbers in step
 * with the chosen unit. The widgets and the two parsed multipliers go into a TLossChoices,
 * ReadLossTable fills the grid from it, and FState carries the result of that read over to a later
 * change of unit. List indexes are mirrored in Tags, which the destructor saves along with the
 * check boxes and multipliers. The constructor restores the settings before connecting the
 * signals, so it has to bring Tags, header and enabled states up to date itself.
 */
#include "frame_loss.h"

#include "ini_file.h"
#include "main.h"

#include "advanced_string_grid.h"
#include "device.h"
#include "format_group.h"
#include "tab_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The closing pair of nulls has to stay last, after any action added here.
const TFrameActionEntry LossActions[] = {
    {"SaveToFile", "Сохранить таблицу потерь в формате .txt"},
    {"SaveToXLS", "Сохранить таблицу потерь в формате .xls"},
    {"PrintTable", "Печать таблицы потерь"},
    {nullptr, nullptr},
};

const QColor clInfoBk(255, 255, 225);

// The text is decoded as UTF-8 because the captions are Russian, while the object names are plain
// ASCII. The parent owns the returned label, so callers do not delete it.
QLabel* NewLabel(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

TFrameLoss::TFrameLoss(QWidget* owner) : TFrameBase(owner, LossActions) {
  FActions = {faRead};
  FFilePrefix = QStringLiteral("LOS");

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  lbHeader = NewLabel(this, "lbHeader", "Потери I2,U2");
  cbGroupLoss = NewList(Panel1, "cbGroupLoss", LossGroupItems());
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  adLossGrid = new TAdvancedStringGrid(Panel2);
  adLossGrid->setObjectName(QStringLiteral("adLossGrid"));
  Label2 = NewLabel(Panel1, "Label2", "Потери:");
  gbMul = new QGroupBox(QStringLiteral("Множители"), Panel1);
  gbMul->setObjectName(QStringLiteral("gbMul"));
  cbKoef = new QCheckBox(QStringLiteral("Коэффициенты:"), gbMul);
  cbKoef->setObjectName(QStringLiteral("cbKoef"));
  eMulI2 = new QLineEdit(QStringLiteral("1"), gbMul);
  eMulI2->setObjectName(QStringLiteral("eMulI2"));
  eMulU2 = new QLineEdit(QStringLiteral("1"), gbMul);
  eMulU2->setObjectName(QStringLiteral("eMulU2"));
  LabelI2 = NewLabel(gbMul, "LabelI2", "       последовательной цепи I2:");
  LabelU2 = NewLabel(gbMul, "LabelU2", "       параллельной цепи U2:");
  gbShow = new QGroupBox(QStringLiteral("Формат данных"), Panel1);
  gbShow->setObjectName(QStringLiteral("gbShow"));
  Label4 = NewLabel(gbShow, "Label4", "Единицы измерения:");
  cbMsur = NewList(gbShow, "cbMsur", LossUnitItems());
  Label3 = NewLabel(gbShow, "Label3", "Знаков после запятой :");
  cbFrmt = NewList(gbShow, "cbFrmt", NumberFormatItems());
  cbKoefKIKU = new QCheckBox(QStringLiteral("Коэффициенты трансформации KI,KU"), gbMul);
  cbKoefKIKU->setObjectName(QStringLiteral("cbKoefKIKU"));

  cbGroupLoss->setCurrentIndex(2);

  QFont bold = lbHeader->font();
  bold.setBold(true);
  lbHeader->setFont(bold);
  lbHeader->setAlignment(Qt::AlignCenter);

  auto* mul = new QGridLayout(gbMul);
  mul->addWidget(cbKoefKIKU, 0, 0, 1, 2);
  mul->addWidget(cbKoef, 1, 0, 1, 2);
  mul->addWidget(LabelI2, 2, 0);
  mul->addWidget(eMulI2, 2, 1);
  mul->addWidget(LabelU2, 3, 0);
  mul->addWidget(eMulU2, 3, 1);
  auto* show = new QGridLayout(gbShow);
  show->addWidget(Label4, 0, 0);
  show->addWidget(cbMsur, 0, 1);
  show->addWidget(Label3, 1, 0);
  show->addWidget(cbFrmt, 1, 1);
  auto* group = new QVBoxLayout;
  group->addWidget(Label2);
  group->addWidget(cbGroupLoss);
  group->addStretch();
  auto* top = new QHBoxLayout(Panel1);
  top->addLayout(group);
  top->addWidget(gbMul);
  top->addWidget(gbShow);
  top->addStretch();
  auto* client = new QVBoxLayout(Panel2);
  client->setContentsMargins(0, 0, 0, 0);
  client->addWidget(adLossGrid);
  auto* frame = new QVBoxLayout(this);
  frame->addWidget(Panel1);
  frame->addWidget(lbHeader);
  frame->addWidget(Panel2, 1);

  adLossGrid->SetStripColor(clInfoBk);
  adLossGrid->verticalHeader()->setDefaultSectionSize(20);
  adLossGrid->SetColCount(7);
  adLossGrid->SetRowCount(2);
  AttachGrid(adLossGrid, PopupMenu, this);

  const TLossSettings s = LoadLossSettings(*CreateConfigIni());
  cbMsur->setCurrentIndex(s.Msur);
  cbFrmt->setCurrentIndex(s.Frmt);
  cbGroupLoss->setCurrentIndex(s.Group);
  // The change handlers are not connected yet. Without this line a user who changes nothing would
  // have Tags saved that were never set from the restored choices.
  for (QComboBox* box : {cbMsur, cbFrmt, cbGroupLoss}) SetComboTag(box, box->currentIndex());
  cbKoefKIKU->setChecked(s.KiKu);
  cbKoef->setChecked(s.Koef);
  // The numbers come straight from the settings. Because the edits are connected only further
  // down, setting their texts does not parse the numbers back from what is displayed.
  FMulI2 = s.MulI2;
  FMulU2 = s.MulU2;
  eMulI2->setText(MultiplierText(FMulI2));
  eMulU2->setText(MultiplierText(FMulU2));
  lbHeader->setText(LossHeader(cbMsur->currentText()));
  // Called directly because setChecked above ran before its connection existed; the edits and
  // their labels must match the restored box from the start.
  cbKoefClick();
  FrameResize();

  connect(cbGroupLoss, &QComboBox::currentIndexChanged, this, [this] { cbGroupLossChange(); });
  connect(cbFrmt, &QComboBox::currentIndexChanged, this, [this] { cbFrmtChange(); });
  connect(cbMsur, &QComboBox::currentIndexChanged, this, [this] { cbMsurChange(); });
  // Unlike clicked, toggled also fires when code changes the box, so the edits follow it in either
  // case.
  connect(cbKoef, &QCheckBox::toggled, this, [this] { cbKoefClick(); });
  connect(eMulI2, &QLineEdit::textChanged, this, [this] { eMulI2Change(); });
  connect(eMulU2, &QLineEdit::textChanged, this, [this] { eMulU2Change(); });
}

// Saves while the check boxes still exist, as Qt deletes the child widgets only after this body
// has run.
TFrameLoss::~TFrameLoss() { SaveSettings(); }

void TFrameLoss::SaveSettings() {
  TLossSettings s;
  s.Msur = ComboTag(cbMsur);
  s.Frmt = ComboTag(cbFrmt);
  s.Group = ComboTag(cbGroupLoss);
  s.KiKu = cbKoefKIKU->isChecked();
  s.Koef = cbKoef->isChecked();
  // The parsed numbers are saved, not the edit texts, so an edit left at "-" is stored as 1.
  s.MulI2 = FMulI2;
  s.MulU2 = FMulU2;
  WriteSettingsOnClose([&](TIniFile& ini) { SaveLossSettings(ini, s); });
}

void TFrameLoss::Read() {
  TLossChoices c;
  c.Group = cbGroupLoss->currentIndex();
  c.Msur = cbMsur->currentIndex();
  c.Frmt = cbFrmt->currentIndex();
  c.KiKu = cbKoefKIKU->isChecked();
  c.Koef = cbKoef->isChecked();
  // The multipliers are passed even while their box is off; the Koef flag beside them carries that
  // state.
  c.MulI2 = FMulI2;
  c.MulU2 = FMulU2;
  TAdvancedReadGrid grid(adLossGrid);
  // FrameResize is handed over as a callback, so the reader decides when the columns are spread
  // and titled. FState is passed to be filled, since cbMsurChange needs it after the read has
  // ended.
  switch (ReadLossTable(TabMeter(), c, grid, [this] { FrameResize(); }, FState)) {
    case TLossOutcome::Done: break;
    case TLossOutcome::ClockMismatch: ShowError(QString::fromUtf8(LossClockMismatchText)); break;
    case TLossOutcome::NoData: ShowWarning(NoDataText(GetReportTitle())); break;
    case TLossOutcome::NotCounted:
      // While a macro runs, this outcome passes without a message, whereas the clock mismatch and
      // the missing data are reported in either case. MainForm is tested first because it may be
      // null.
      if (!MainForm || !MainForm->FMacroRunning) ShowError(QString::fromUtf8(LossNotCountedText));
      break;
  }
}

void TFrameLoss::SaveToFile(const QString& fileName) { SaveGridsToText(fileName, adLossGrid, nullptr); }

void TFrameLoss::SaveToXLS(const QString& fileName) { SaveGridToXLS(fileName, adLossGrid); }

void TFrameLoss::PrintTable() { PrintGrids(adLossGrid, nullptr); }

QString TFrameLoss::GetReportTitle() { return lbHeader->text() + QLatin1Char(' ') + cbGroupLoss->currentText(); }

// Writes the titles along with the widths, so the read's callback and a resize of the viewport
// both leave the title row complete.
void TFrameLoss::FrameResize() {
  SpreadColumns(adLossGrid, 130);
  const QStringList titles = LossColumnTitles();
  // Starts at 1 and so leaves the corner cell alone. For a column beyond the end of the list,
  // value() returns an empty text, where indexing would go out of range.
  for (int c = 1; c < adLossGrid->ColCount(); ++c) adLossGrid->SetCell(c, 0, titles.value(c));
}

void TFrameLoss::cbGroupLossChange() { SetComboTag(cbGroupLoss, cbGroupLoss->currentIndex()); }
void TFrameLoss::cbFrmtChange() { SetComboTag(cbFrmt, cbFrmt->currentIndex()); }

void TFrameLoss::cbMsurChange() {
  SetComboTag(cbMsur, cbMsur->currentIndex());
  lbHeader->setText(LossHeader(cbMsur->currentText()));
  // The numbers follow their unit at once, as the title does.
  TAdvancedReadGrid grid(adLossGrid);
  // Works from FState and the new unit without being given the meter, so changing the unit needs
  // no new read.
  RescaleLossTable(FState, cbMsur->currentIndex(), grid);
}

void TFrameLoss::cbKoefClick() {
  const bool on = cbKoef->isChecked();
  // The casts give the braced list a single element type, which cannot be deduced from a mix of
  // QLineEdit and QLabel pointers. The box for KI and KU is left out because it does not depend on
  // this one.
  for (QWidget* w : {static_cast<QWidget*>(eMulI2), static_cast<QWidget*>(eMulU2), static_cast<QWidget*>(LabelI2),
                     static_cast<QWidget*>(LabelU2)})
    w->setEnabled(on);
}

// The user may pass through texts that are no number ("", "-", "0,") while typing: the text
// stays, and the multiplier counts as 1 until it is a number again.
void TFrameLoss::eMulI2Change() { FMulI2 = MultiplierOf(eMulI2->text()); }
// Runs on each keystroke, so Read and SaveSettings find the number ready and need not parse the
// text.
void TFrameLoss::eMulU2Change() { FMulU2 = MultiplierOf(eMulU2->text()); }

void TFrameLoss::adLossGridMouseWheelDown() { ScrollGridLine(adLossGrid, true); }
void TFrameLoss::adLossGridMouseWheelUp() { ScrollGridLine(adLossGrid, false); }

// Handles only events of the grid's viewport. A wheel event ends here with true, so the grid does
// not scroll a second time on top of ScrollGridLine, while a resize still reaches the base class.
bool TFrameLoss::eventFilter(QObject* watched, QEvent* event) {
  if (watched == adLossGrid->viewport() && event->type() == QEvent::Resize) {
    FrameResize();
  } else if (watched == adLossGrid->viewport() && event->type() == QEvent::Wheel) {
    ForEachWheelNotch(event, FWheelSteps, [this](bool down) { down ? adLossGridMouseWheelDown() : adLossGridMouseWheelUp(); });
    return true;
  }
  return TFrameBase::eventFilter(watched, event);
}
