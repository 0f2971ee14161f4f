#pragma once
// The busy window of a meter operation: the status line sways, a spinner turns in the main
// window's status bar, and Cancel raises the flag that the transports poll.
#include "wait_state.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TWaitForm : public QDialog, public TWaitFormState {
  Q_OBJECT
 public:
  // With a delay the window comes on screen only then, unless it is gone by that time.
  explicit TWaitForm(QWidget* owner = nullptr, int showAfterMs = 0);
  ~TWaitForm() override;

  void ButtonClick();
  void Timer1Timer();

  // What the spinner shows for an index 0..7.
  static QString SpinnerChar(int index);

  bool TakesInput() const override { return isVisible(); }

  QLabel* stStatus;
  QPushButton* Button;
  QTimer* Timer1;
  QTimer* ShowTimer = nullptr;

  int FPadCount = 0;
  int FSpinIndex = 0;
  bool FPadGrowing = true;

 protected:
  // Esc (or a close request) is Cancel: the window has no way to be closed but by its creator.
  void reject() override { ButtonClick(); }
  void showEvent(QShowEvent* event) override;
  void ShowLate();
  void changeEvent(QEvent* event) override;
};

// Makes TWait and the meter search create this window.
void InstallWaitForm();
