#pragma once
// The add-on module dialogs that main-window actions run. Their classes live in the modules
// library, which builds on the shell; the family's descriptor creates them.
#include <QDialog>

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
