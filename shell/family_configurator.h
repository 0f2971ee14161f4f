#pragma once
// The three-phase family: its frame factory and LED dialog.
#include "configurator.h"

class TConfigurator_3 : public TConfigurator {
 public:
  TFrameBase* CreateFrame(int frameId, QWidget* sheet) override;
  QDialog* CreateLedConfigDlg(QWidget* mainForm) override;
};

// Makes the three-phase family the program's family descriptor.
void InstallFamilyConfigurator();
