/*
 * Shows and edits the on/off state of four load outputs, each as a pair of radio buttons, and
 * converts them to and from one state byte of a meter parameter. ReadLoadState checks the meter,
 * then fills the groups; WriteLoadState collects them and sends the byte in a session. Groups
 * fixes the output order, and with it the bit numbers, for both directions.
 */
#include "load_control_dlg_3.h"

#include "device.h"
#include "main.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr std::uint8_t PrmLoadState = 67;
}

// The box and everything in it belong to Qt's parent chain under `owner`; this object only holds
// pointers to them. The group starts as "on" until a read sets it.
TLoadRadioGroup::TLoadRadioGroup(QWidget* owner, const QString& name) {
  Box = new QGroupBox(owner);
  auto* layout = new QVBoxLayout(Box);
  Items[0] = new QRadioButton(QStringLiteral("Нагрузка %1 включена").arg(name), Box);
  Items[1] = new QRadioButton(QStringLiteral("Нагрузка %1 выключена").arg(name), Box);
  for (QRadioButton* b : Items) layout->addWidget(b);
  Items[0]->setChecked(true);
}

// Gives -1 when neither button is checked, which WriteLoadState treats as off.
int TLoadRadioGroup::ItemIndex() const { return Items[0]->isChecked() ? 0 : Items[1]->isChecked() ? 1 : -1; }

// Any index other than 0 selects "off".
void TLoadRadioGroup::SetItemIndex(int index) { Items[index == 0 ? 0 : 1]->setChecked(true); }

// Bit i is output i: P+ and Q- on, the others off, gives 1 + 8 = 9.
std::uint8_t LoadStateByte(const bool on[4]) {
  std::uint8_t b = 0;
  for (int i = 0; i < 4; ++i)
    if (on[i]) b |= 1 << i;
  return b;
}

// The inverse of LoadStateByte; bits 4 to 7 are ignored.
void LoadStateFlags(std::uint8_t state, bool on[4]) {
  for (int i = 0; i < 4; ++i) on[i] = state & (1 << i);
}

TLoadControl3::TLoadControl3(TMainForm* owner) : TLoadControlDlgBase(owner) {
  setObjectName(QStringLiteral("LoadControl3"));
  setWindowTitle(QStringLiteral("Управление нагрузкой"));
  auto* layout = new QVBoxLayout(this);
  LoadPP = new TLoadRadioGroup(this, QStringLiteral("P+"));
  LoadPM = new TLoadRadioGroup(this, QStringLiteral("P-"));
  LoadQP = new TLoadRadioGroup(this, QStringLiteral("Q+"));
  LoadQM = new TLoadRadioGroup(this, QStringLiteral("Q-"));
  // Groups reads the four pointers, so all of them must be assigned before this loop.
  for (int i = 0; i < 4; ++i) layout->addWidget(Groups(i)->Box);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(QStringLiteral("Применить"), this);
  Button2 = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  // Accepting only closes the dialog with a result; nothing is sent to the meter from here.
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

TLoadControl3::~TLoadControl3() {
  // Deletes just the helper objects, which are not QObjects; the boxes are children of the dialog
  // and go with it.
  delete LoadPP;
  delete LoadPM;
  delete LoadQP;
  delete LoadQM;
}

TLoadRadioGroup* TLoadControl3::Groups(int i) const {
  // The array index is the bit number in the state byte, so reordering it would switch the wrong
  // outputs.
  TLoadRadioGroup* const groups[4] = {LoadPP, LoadPM, LoadQP, LoadQM};
  return groups[i];
}

void TLoadControl3::Button2Click() { reject(); }

void TLoadControl3::ReadLoadState() {
  if (Device.GetDeviceType() != 1)
    throw Exception(QStringLiteral("Этот тип электросчетчика не позволяет управлять нагрузкой"));
  // Versions 330 to 349 pass; these checks come before the parameter is requested.
  const int version = Device.GetVersion();
  if (version < 330) throw Exception(QStringLiteral("Данная функция доступна начиная с версии 3.30"));
  if (version >= 350) throw Exception(QStringLiteral("Используйте управление нагрузкой в закладке \"Мониторинг\""));
  Device.SkipEchoCheck();
  const std::uint8_t* d = Device.ReadParam(PrmLoadState);
  Device.RequireAnswerLength(2, PrmLoadState);
  bool on[4];
  // Two bytes are required, but only the first carries the flags; the write sends the second as 0.
  LoadStateFlags(d[0], on);
  for (int i = 0; i < 4; ++i) Groups(i)->SetItemIndex(on[i] ? 0 : 1);
}

void TLoadControl3::WriteLoadState() {
  bool on[4];
  for (int i = 0; i < 4; ++i) on[i] = Groups(i)->ItemIndex() == 0;
  const std::uint8_t data[2] = {LoadStateByte(on), 0};
  // The session ends on every way out while the link is up; after a link failure nothing more
  // is sent, so the error is not held back by a second time-out.
  Device.InSession(5, [&] { Device.WriteParam(PrmLoadState, data, sizeof data); });
}
