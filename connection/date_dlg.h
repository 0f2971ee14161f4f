#pragma once
// The date-and-time dialog of the clock setting.
#include <QDateTime>
#include <QDialog>

class QDateEdit;
class QTimeEdit;
class QPushButton;

class TDlgAnyDataTimeSet : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgAnyDataTimeSet(QWidget* owner = nullptr);

  // Presets both pickers and the result.
  void SetDateTime(const QDateTime& value);

  QDateEdit* dtpDate;
  QTimeEdit* dtpTime;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QDateTime FDateTime;

  void OKBtnClick();
};
