#pragma once
// The battery resource: its action writes a new value with command 0x69 without showing the
// form. The value proposed without a macro argument is velmar.cfg [config] bat_resurs.
#include "module_dialogs.h"

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class TMainForm;

// The value of the edit: a decimal number from 0 to 4294967295, nothing otherwise.
std::optional<std::uint32_t> ParseResursValue(const QString& text);

class TResursBatteryDlg : public TResursBatteryDlgBase {
  Q_OBJECT
 public:
  static constexpr int DefaultResurs = 281088;
  explicit TResursBatteryDlg(TMainForm* owner);

  QLineEdit* leCurrentResursBat;
  QLineEdit* leNewResursBat;
  QPushButton* btnWrite;
  QPushButton* btnCancel;

  void SetNewResursText(const QString& text) override;
  void WriteResurs() override;

 private:
  int FVersion = 0;
  std::uint8_t FSerialCrc = 0;
};
