#pragma once
// Dialogs of service actions whose meter work the main window's runner carries out. Their
// classes live in the tab and module libraries, which build on the shell; the family's
// descriptor creates them.
#include <QDialog>

// LED and meter mode: the runner reads before the dialog is shown and writes after OK.
class TLedConfigDlgBase : public QDialog {
 public:
  using QDialog::QDialog;
  virtual void LoadFromMeter() = 0;
  virtual void StoreToMeter() = 0;
};

// Load control: the runner reads the state before the dialog is shown and writes it after OK.
class TLoadControlDlgBase : public QDialog {
 public:
  using QDialog::QDialog;
  virtual void ReadLoadState() = 0;
  virtual void WriteLoadState() = 0;
};

// Battery resource: never shown by its action, which puts a macro argument into the value and
// runs the write.
class TResursBatteryDlgBase : public QDialog {
 public:
  using QDialog::QDialog;
  virtual void SetNewResursText(const QString& text) = 0;
  virtual void WriteResurs() = 0;
};
