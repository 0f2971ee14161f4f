#include "resurs_battery_dlg_3.h"

#include "device.h"
#include "ini_file.h"
#include "main.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr std::uint8_t CmdBatteryResurs = 0x69;
}

std::optional<std::uint32_t> ParseResursValue(const QString& text) {
  bool ok = false;
  const qulonglong v = text.trimmed().toULongLong(&ok, 10);
  if (!ok || v > 0xFFFFFFFFull || text.trimmed().startsWith(QLatin1Char('+'))) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

TResursBatteryDlg::TResursBatteryDlg(TMainForm* owner) : TResursBatteryDlgBase(owner) {
  setObjectName(QStringLiteral("ResursBatteryDlg"));
  setWindowTitle(QStringLiteral("Ресурс батареи"));
  auto* layout = new QFormLayout(this);
  leCurrentResursBat = new QLineEdit(this);
  leCurrentResursBat->setReadOnly(true);
  leNewResursBat = new QLineEdit(this);
  layout->addRow(QStringLiteral("Текущий ресурс: "), leCurrentResursBat);
  layout->addRow(QString(), leNewResursBat);
  auto* buttons = new QHBoxLayout;
  btnWrite = new QPushButton(QStringLiteral("Записать "), this);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addWidget(btnWrite);
  buttons->addWidget(btnCancel);
  layout->addRow(buttons);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  leNewResursBat->setText(QString::number(
      CreateConfigIni()->ReadInteger(QStringLiteral("config"), QStringLiteral("bat_resurs"), DefaultResurs)));
}

void TResursBatteryDlg::SetNewResursText(const QString& text) { leNewResursBat->setText(text); }

void TResursBatteryDlg::WriteResurs() {
  FVersion = Device.GetVersion();
  FSerialCrc = Device.GetSerialCrc8();
  Device.RequireAnswerLength(10, 18);  // the guard covers the whole serial number
  // A value that is no number fails the operation, so a macro does not go on as if it had been
  // written; nothing is sent.
  const std::optional<std::uint32_t> value = ParseResursValue(leNewResursBat->text());
  if (!value) throw Exception(QStringLiteral("Неправильно задано новое значение ресурса батареи"));
  const std::uint8_t data[4] = {static_cast<std::uint8_t>(*value), static_cast<std::uint8_t>(*value >> 8),
                                static_cast<std::uint8_t>(*value >> 16), static_cast<std::uint8_t>(*value >> 24)};
  const auto write = [&] { Device.Write(CmdBatteryResurs, 0, FSerialCrc, data, sizeof data); };
  // Older meters take the value only inside a write session, which ends as every session does.
  if (FVersion < 302)
    Device.InSession(5, write);
  else
    write();
}
