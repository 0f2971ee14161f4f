#pragma once
// The range dialog of ForConnection: which numbers of the range the loop visits.
#include <QDialog>

#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;

class TForConnectionForm : public QDialog {
  Q_OBJECT
 public:
  explicit TForConnectionForm(QWidget* owner = nullptr);

  QLabel* ForConnectionLabel;
  QListWidget* clbNumber;
  QMenu* PopupMenu;
  QLabel* OtLabel;
  QSpinBox* OtUpDown;  // its edit is "OtEdit"
  QLabel* DoLabel;
  QSpinBox* DoUpDown;  // its edit is "DoEdit"
  QPushButton* ChangeBtn;
  QPushButton* RecoverBtn;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;

  int First() const;
  int Last() const;
  void SetRange(int first, int last);
  // Tick state of the check list, item by item.
  std::vector<bool> Ticks() const;

  void FormShow();
  void ChangeBtnClick();
  void RecoverBtnClick();
  void SelectAllMenuClick();
  void UnselectAllMenuClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  int FShownFirst = 0;
  int FShownLast = 0;
};
