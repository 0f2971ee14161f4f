#pragma once
// The three-phase family: its frame factory, LED dialog and add-on module dialogs.
#include "configurator.h"

class TConfigurator_3 : public TConfigurator {
 public:
  TFrameBase* CreateFrame(int frameId, QWidget* sheet) override;
  TLedConfigDlgBase* CreateLedConfigDlg(QWidget* mainForm) override;
  QDialog* CreateExtModDlg(QWidget* mainForm, const std::uint8_t* descriptor) override;
  TLoadControlDlgBase* CreateLoadControlDlg(QWidget* mainForm) override;
  TResursBatteryDlgBase* CreateResursBatteryDlg(QWidget* mainForm) override;
};

// Makes the three-phase family the program's family descriptor.
void InstallFamilyConfigurator();
