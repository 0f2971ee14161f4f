#pragma once
// Load control of kind-1 meters from version 3.30 to 3.49: the four load outputs P+, P-, Q+ and Q-
// (meter parameter 67). The main window's runner reads and writes; the dialog only shows them.
#include "module_dialogs.h"

#include <cstdint>

class QGroupBox;
class QPushButton;
class QRadioButton;
class TMainForm;

// One output: "включена" is item 0, "выключена" item 1.
class TLoadRadioGroup {
 public:
  TLoadRadioGroup(QWidget* owner, const QString& name);
  QGroupBox* Box;
  QRadioButton* Items[2];
  int ItemIndex() const;
  void SetItemIndex(int index);
};

// The load state byte of parameter 67 from the four "on" flags, and back.
std::uint8_t LoadStateByte(const bool on[4]);
void LoadStateFlags(std::uint8_t state, bool on[4]);

class TLoadControl3 : public TLoadControlDlgBase {
  Q_OBJECT
 public:
  explicit TLoadControl3(TMainForm* owner);
  ~TLoadControl3() override;

  TLoadRadioGroup* LoadPP;
  TLoadRadioGroup* LoadPM;
  TLoadRadioGroup* LoadQP;
  TLoadRadioGroup* LoadQM;
  QPushButton* Button1;
  QPushButton* Button2;

  void ReadLoadState() override;
  void WriteLoadState() override;
  void Button2Click();

 private:
  TLoadRadioGroup* Groups(int i) const;
};
