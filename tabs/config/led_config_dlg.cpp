/*
 * Lets the user choose what drives the LED and which mode the meter works in. LoadFromMeter must
 * run before StoreToMeter: it remembers the version and the bytes read, which later select the
 * command and fill in what the user left alone. From version 300 both bytes travel in one command;
 * below it only the mode is exchanged and the source boxes are hidden. The click handlers keep the
 * 16-second signal and the power sources from being ticked together.
 */
#include "led_config_dlg.h"

#include "device.h"
#include "led_config_core.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TLedConfigDlg::TLedConfigDlg(QWidget* owner) : TLedConfigDlgBase(owner) {
  setObjectName(QStringLiteral("LedConfigDlg"));
  setWindowTitle(QStringLiteral("Конфигурация светодиода"));
  GroupBox1 = new QGroupBox(QStringLiteral("Светодиод подключен к"), this);
  auto* boxes = new QVBoxLayout(GroupBox1);
  cbPplus = new QCheckBox(QStringLiteral("импортируемая активная мощность (P+)"), GroupBox1);
  cbPminus = new QCheckBox(QStringLiteral("экспортируемая активная мощность (P-)"), GroupBox1);
  cbQplus = new QCheckBox(QStringLiteral("импортируемая реактивная мощность (Q+)"), GroupBox1);
  cbQminus = new QCheckBox(QStringLiteral("экспортируемая реактивная мощность (Q-)"), GroupBox1);
  cb16sec = new QCheckBox(QStringLiteral("16-ти секундный периодический сигнал"), GroupBox1);
  for (QCheckBox* b : {cbPplus, cbPminus, cbQplus, cbQminus, cb16sec}) boxes->addWidget(b);

  rgMode = new QGroupBox(QStringLiteral("Режим работы электросчетчика"), this);
  auto* modes = new QHBoxLayout(rgMode);
  FModeGroup = new QButtonGroup(this);
  rgModeItems[0] = new QRadioButton(QStringLiteral("основной"), rgMode);
  rgModeItems[1] = new QRadioButton(QStringLiteral("поверка"), rgMode);
  for (int i = 0; i < 2; ++i) {
    modes->addWidget(rgModeItems[i]);
    // The button's id is its item index, so checkedId returns just what led::ModeByte expects.
    FModeGroup->addButton(rgModeItems[i], i);
  }
  rgModeItems[0]->setChecked(true);
  // Hidden, the group still takes the mode read and supplies the mode written; TLedConfigDlg_3
  // makes it visible.
  rgMode->setVisible(false);

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
  OKBtn->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addWidget(rgMode);
  layout->addLayout(buttons);
  resize(373, 246);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // The clicked signal comes from the user and not from setChecked, so the handlers do not trigger
  // each other and loading sets the boxes exactly as read.
  connect(cb16sec, &QCheckBox::clicked, this, [this] { cb16secClick(); });
  for (QCheckBox* b : {cbPplus, cbPminus, cbQplus, cbQminus})
    connect(b, &QCheckBox::clicked, this, [this] { cbPowerClick(); });
}

int TLedConfigDlg::ModeItemIndex() const { return FModeGroup->checkedId(); }

void TLedConfigDlg::SetModeItemIndex(int index) {
  if (index >= 0) {
    rgModeItems[index]->setChecked(true);
    return;
  }
  // No item for a mode this program has no text for.
  FModeGroup->setExclusive(false);
  // An exclusive group does not let its checked button be unchecked, so exclusivity is off during
  // this loop.
  for (QRadioButton* b : rgModeItems) b->setChecked(false);
  FModeGroup->setExclusive(true);
}

void TLedConfigDlg::cb16secClick() {
  // Unticking the 16-second box changes nothing else, so all five boxes may end up empty.
  if (!cb16sec->isChecked()) return;
  for (QCheckBox* b : {cbPplus, cbPminus, cbQplus, cbQminus}) b->setChecked(false);
}

void TLedConfigDlg::cbPowerClick() {
  // The four power boxes may be combined with one another; any of them only excludes the 16-second
  // signal.
  if (cbPplus->isChecked() || cbPminus->isChecked() || cbQplus->isChecked() || cbQminus->isChecked())
    cb16sec->setChecked(false);
}

std::uint8_t TLedConfigDlg::BoxesByte() const {
  // P+ and Q+ ticked give 0x01 | 0x04 = 0x05.
  std::uint8_t b = 0;
  if (cbPplus->isChecked()) b |= led::SrcPplus;
  if (cbPminus->isChecked()) b |= led::SrcPminus;
  if (cbQplus->isChecked()) b |= led::SrcQplus;
  if (cbQminus->isChecked()) b |= led::SrcQminus;
  if (cb16sec->isChecked()) b |= led::Src16Sec;
  return b;
}

void TLedConfigDlg::LoadFromMeter() {
  if (Device.GetDeviceType() == 3)
    throw Exception(QStringLiteral("Этот тип электросчетчика не позволяет изменить конфигурацию светодиода"));
  // Kept for StoreToMeter, which has to choose the same command; with the initial 0 it would take
  // the one for older versions.
  FVersion = Device.GetVersion();
  const std::uint8_t* d;
  if (FVersion >= led::NewCommandsFrom) {
    d = Device.RequestShort(led::CmdLedMode, 1, 0);
    // The length is checked before the second byte of the answer is used.
    Device.RequireAnswerLength(2, led::CmdLedMode);
    FSourcesRead = d[1];
    cbPplus->setChecked(FSourcesRead & led::SrcPplus);
    cbPminus->setChecked(FSourcesRead & led::SrcPminus);
    cbQplus->setChecked(FSourcesRead & led::SrcQplus);
    cbQminus->setChecked(FSourcesRead & led::SrcQminus);
    cb16sec->setChecked(FSourcesRead & led::Src16Sec);
    setWindowTitle(QStringLiteral("Конфигурация светодиода"));
    GroupBox1->setVisible(true);
    resize(width(), 280);
  } else {
    // Has to precede the request it applies to, and StoreToMeter repeats it before its write.
    Device.SkipEchoCheck();
    d = Device.RequestShort(led::CmdMeterMode, 0, 0);
    Device.RequireAnswerLength(1, led::CmdMeterMode);
    setWindowTitle(QStringLiteral("Режим счетчика"));
    GroupBox1->setVisible(false);
    resize(width(), 135);
  }
  FModeRead = d[0];
  SetModeItemIndex(led::ModeItem(FModeRead));
}

void TLedConfigDlg::StoreToMeter() {
  // A mode without an item survives: 5 as read leaves no button checked, item -1 gives 5 back. A
  // mode of 1 is shown as item 0 and written as 0.
  const std::uint8_t mode = led::ModeByte(ModeItemIndex(), FModeRead);
  if (FVersion >= led::NewCommandsFrom) {
    const std::uint8_t data[2] = {mode, led::SourcesByte(BoxesByte(), FSourcesRead)};
    Device.Write(led::CmdLedMode, 1, 1, data, sizeof data);
  } else {
    Device.SkipEchoCheck();
    // The older command carries the mode as its parameter, with no data bytes.
    Device.Write(led::CmdMeterMode, mode, 0, nullptr, 0);
  }
}

TLedConfigDlg_3::TLedConfigDlg_3(QWidget* owner) : TLedConfigDlg(owner) {
  setObjectName(QStringLiteral("LedConfigDlg_3"));
  // This title lasts until LoadFromMeter, which sets its own in both branches.
  setWindowTitle(QStringLiteral("Режим и конфигурация светодиода"));
  rgMode->setVisible(true);
}
