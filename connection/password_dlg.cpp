/*
 * Builds two modal password dialogs in code and hooks them up as the callbacks that ask the user
 * for a password. The installer hands over two lambdas; each creates its dialog on the stack, runs
 * it through platform::ExecDialog and copies the entered text out only after acceptance. Both
 * dialogs share the same masking set-up for their edits. The change dialog also compares its two
 * entries before it accepts, and reports which of two password levels was chosen.
 */
#include "password_dlg.h"

#include "device.h"
#include "prompter.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

void MakePasswordEdit(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  // 42 is the character code of '*'; the style sheet replaces the mask character of the current
  // widget style.
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  edit->setContextMenuPolicy(Qt::NoContextMenu);
  edit->setDragEnabled(false);
  // Keeps typed characters out of an input method, whose composition window could show them in
  // clear.
  edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

namespace {

// The parent owns the button and deletes it; the object name lets findChild locate it.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

// Build must come first: it creates the label that the prompt is then written to.
TPasswordDlg::TPasswordDlg(const QString& prompt) : QDialog(nullptr) {
  Build();
  Label->setText(prompt);
}

TPasswordDlg::TPasswordDlg(QWidget* owner) : QDialog(owner) { Build(); }

void TPasswordDlg::Build() {
  setObjectName(QStringLiteral("PasswordDlg"));
  setWindowTitle(QStringLiteral("Пароль"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  Label = new QLabel(QStringLiteral("Введите основной пароль"), this);
  Label->setObjectName(QStringLiteral("Label"));
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  MakePasswordEdit(Password);
  OKBtn = MakeButton(this, "OKBtn", QStringLiteral("OK"));
  // Enter pressed in the edit triggers the default button, so it accepts the dialog.
  OKBtn->setDefault(true);
  CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Отмена"));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label);
  layout->addWidget(Password);
  layout->addLayout(buttons);
  Password->setFocus();
}

TChangePasswordDlg::TChangePasswordDlg(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("ChangePasswordDlg"));
  setWindowTitle(QStringLiteral("Изменение пароля электросчетчика"));
  // With CustomizeWindowHint only the hints listed here apply: the title bar stays, but no close
  // button is asked for.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

  auto* newLabel = new QLabel(QStringLiteral("Новый пароль:"), this);
  NewPassword = new QLineEdit(this);
  NewPassword->setObjectName(QStringLiteral("NewPassword"));
  // Typed or pasted text beyond 8 characters is cut off, here and in the confirmation alike, so
  // both entries meet the same limit.
  NewPassword->setMaxLength(8);
  MakePasswordEdit(NewPassword);
  auto* acnLabel = new QLabel(QStringLiteral("Подтверждение пароля:"), this);
  AcnPassword = new QLineEdit(this);
  AcnPassword->setObjectName(QStringLiteral("AcnPassword"));
  AcnPassword->setMaxLength(8);
  MakePasswordEdit(AcnPassword);

  rgSelect = new QGroupBox(QStringLiteral("Пароль"), this);
  rgSelect->setObjectName(QStringLiteral("rgSelect"));
  rbMain = new QRadioButton(QStringLiteral("основной "), rgSelect);
  rbAdditional = new QRadioButton(QStringLiteral("дополнительный"), rgSelect);
  FGroup = new QButtonGroup(this);
  // The button ids double as the level numbers, so checkedId needs no translation.
  FGroup->addButton(rbMain, 0);
  FGroup->addButton(rbAdditional, 1);
  rbMain->setChecked(true);
  auto* radios = new QHBoxLayout(rgSelect);
  radios->addWidget(rbMain);
  radios->addWidget(rbAdditional);
  // idClicked fires on user clicks only, not on setChecked; code that changes the choice must
  // refresh the note itself.
  connect(FGroup, &QButtonGroup::idClicked, this, [this](int) { rgSelectClick(); });

  lbComment = new QLabel(
      QStringLiteral("Внимание !!!  Дополнительный пароль позволяет изменять только: сетевой адрес, параметры "
                     "канала связи и перечень отображаемых параметров на индикаторе электросчетчика."),
      this);
  lbComment->setObjectName(QStringLiteral("lbComment"));
  lbComment->setWordWrap(true);
  lbComment->setVisible(false);

  OKBtn = MakeButton(this, "OKBtn", QStringLiteral("OK"));
  OKBtn->setDefault(true);
  CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Отмена"));
  // OK goes through the comparison instead of straight to accept, so a mismatch keeps the dialog
  // open.
  connect(OKBtn, &QPushButton::clicked, this, &TChangePasswordDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(newLabel, 0, 0);
  grid->addWidget(NewPassword, 0, 1);
  grid->addWidget(acnLabel, 1, 0);
  grid->addWidget(AcnPassword, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(rgSelect);
  layout->addWidget(lbComment);
  layout->addLayout(buttons);
  // A fixed width makes the wrapped note grow downwards instead of widening the dialog.
  setFixedWidth(360);
}

// checkedId is -1 when no button is checked; that counts as level 0.
int TChangePasswordDlg::SelectedLevel() const { return FGroup->checkedId() < 0 ? 0 : FGroup->checkedId(); }

// Only 1 selects the additional password; any other index, such as 2 or -1, falls back to the main
// one.
void TChangePasswordDlg::SetSelectedLevel(int index) {
  (index == 1 ? rbAdditional : rbMain)->setChecked(true);
  rgSelectClick();
}

void TChangePasswordDlg::rgSelectClick() { lbComment->setVisible(SelectedLevel() == 1); }

// The comparison is exact, so case and blanks count: "Abc" and "abc" do not match.
void TChangePasswordDlg::OKBtnClick() {
  if (NewPassword->text() != AcnPassword->text()) {
    platform::MessageBox(this, QStringLiteral("Ошибка ввода"),
                         QStringLiteral("Подтверждение пароля не соответствует новому паролю !\nПовторите ввод."),
                         platform::MB_OK | platform::MB_ICONERROR);
    // Masked text does not show which entry was mistyped, so both are emptied and typing restarts
    // at the first.
    NewPassword->clear();
    AcnPassword->clear();
    NewPassword->setFocus();
    return;
  }
  accept();
}

// The lambdas capture nothing, so they depend on no object's lifetime. Cancelling returns false
// and leaves the caller's variables untouched.
void InstallPasswordDialogs() {
  SetPasswordPrompt([](const QString& prompt, QString& password) {
    TPasswordDlg dlg(prompt);
    if (platform::ExecDialog(dlg) != QDialog::Accepted) return false;
    password = dlg.Password->text();
    return true;
  });
  SetNewPasswordPrompt([](QString& password, int& level) {
    TChangePasswordDlg dlg;
    if (platform::ExecDialog(dlg) != QDialog::Accepted) return false;
    password = dlg.NewPassword->text();
    level = dlg.SelectedLevel();
    return true;
  });
}
