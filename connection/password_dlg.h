#pragma once
// The password prompt of the access flow and the new-password dialog. Both are shown through
// platform::ExecDialog so tests and unattended runs can answer them.
#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

class TPasswordDlg : public QDialog {
  Q_OBJECT
 public:
  // The prompt replaces the resource text.
  explicit TPasswordDlg(const QString& prompt);
  explicit TPasswordDlg(QWidget* owner = nullptr);

  QLabel* Label;
  QLineEdit* Password;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 private:
  void Build();
};

class TChangePasswordDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TChangePasswordDlg(QWidget* owner = nullptr);

  // 0 main, 1 additional.
  int SelectedLevel() const;
  void SetSelectedLevel(int index);

  QLineEdit* NewPassword;
  QLineEdit* AcnPassword;
  QGroupBox* rgSelect;
  QRadioButton* rbMain;
  QRadioButton* rbAdditional;
  QLabel* lbComment;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void rgSelectClick();
  void OKBtnClick();

 private:
  QButtonGroup* FGroup;
};

// Password edits show one '*' per character and give nothing away through copy or drag.
void MakePasswordEdit(QLineEdit* edit);

// Makes the access flow and the password change of the meter layer ask through these dialogs.
void InstallPasswordDialogs();
