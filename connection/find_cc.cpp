#include "find_cc.h"

#include "config_core.h"
#include "config_dlg.h"
#include "config_file.h"
#include "device.h"
#include "exception.h"
#include "ini_file.h"
#include "line_hold.h"
#include "link.h"
#include "prompter.h"
#include "wait_state.h"

#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

TFindCC* FindCC = nullptr;

namespace {

const QString Section = QStringLiteral("config");

void Inform(QWidget* parent, const QString& text) {
  platform::MessageBox(parent, QStringLiteral("Информация"), text, platform::MB_OK | platform::MB_ICONINFORMATION);
}

// The search's own wait window, unless one is already shown.
class TSearchWait {
 public:
  explicit TSearchWait(QWidget* owner) {
    FOwn = platform::CreateWaitForm();
    if (!FOwn) return;
    Searching();
    if (auto* w = dynamic_cast<QWidget*>(WaitForm)) {
      // Owned by the search window: a window of its own would be blocked by this modal one,
      // and its Cancel would never be seen.
      w->setParent(owner, w->windowFlags());
      w->move(owner->x(), owner->frameGeometry().bottom() + 1);
      w->show();
    }
  }
  ~TSearchWait() {
    if (FOwn && WaitForm == FOwn) platform::DestroyWaitForm();
  }
  // Also once the link is open: opening it shows what the transport does (a dial).
  void Searching() {
    if (FOwn && WaitForm == FOwn) WaitForm->FStatusText = QStringLiteral("Идет поиск счетчиков.");
  }
  TSearchWait(const TSearchWait&) = delete;
  TSearchWait& operator=(const TSearchWait&) = delete;

 private:
  TWaitFormState* FOwn = nullptr;
};

// The inputs rest while the search runs, and come back also when it fails.
class TInputsRest {
 public:
  explicit TInputsRest(QList<QWidget*> inputs) : FInputs(std::move(inputs)) {
    for (QWidget* w : FInputs) w->setEnabled(false);
  }
  ~TInputsRest() {
    for (QWidget* w : FInputs) w->setEnabled(true);
  }
  TInputsRest(const TInputsRest&) = delete;
  TInputsRest& operator=(const TInputsRest&) = delete;

 private:
  QList<QWidget*> FInputs;
};

}  // namespace

TFindCC::TFindCC(QWidget* parent) : QDialog(parent), FConnection(new TConnection) {
  setObjectName(QStringLiteral("FindCC"));
  setWindowTitle(QStringLiteral("Поиск счетчиков"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  Label2 = Named(new QLabel(QStringLiteral("Параметры поиска"), this), "Label2");
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  LoSN = Named(new QLineEdit(this), "LoSN");
  LoSN->setMaxLength(8);
  LoSN->setToolTip(QStringLiteral("Данное поле должно содержать минимальные значения цифр заводского номера искомых счетчиков"));
  HiSN = Named(new QLineEdit(this), "HiSN");
  HiSN->setMaxLength(8);
  HiSN->setToolTip(QStringLiteral("Данное поле должно содержать максимальные значения цифр заводского номера искомых счетчиков"));
  Edit1 = Named(new QLineEdit(QStringLiteral("0"), this), "Edit1");
  Edit1->setToolTip(QStringLiteral("Если указать значение больше нуля, то поиск будет остановлен как только будет найдено искомое количество счетчиков"));
  UpDown1 = Named(AttachUpDown(Edit1, 0, 10000), "UpDown1");
  Edit2 = Named(new QLineEdit(QStringLiteral("300"), this), "Edit2");
  Edit2->setToolTip(QStringLiteral("Максимальное время ожидания ответа"));
  UpDown2 = Named(AttachUpDown(Edit2, 0, 5000, 100), "UpDown2");
  Button3 = Named(new QPushButton(QStringLiteral("Найти"), this), "Button3");
  Button1 = Named(new QPushButton(QStringLiteral("Сохранить"), this), "Button1");
  Button2 = Named(new QPushButton(QStringLiteral("Выход"), this), "Button2");
  GroupBox1 = Named(new QGroupBox(QStringLiteral("Найденные счетчики"), this), "GroupBox1");
  ListBox1 = Named(new QListWidget(GroupBox1), "ListBox1");
  ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1");
  ProgressBar1->setRange(0, 99999999);
  ProgressBar1->setValue(0);

  FLineWait = new QTimer(this);
  FLineWait->setInterval(20);
  connect(FLineWait, &QTimer::timeout, this, [this] {
    if (TLineHold::Taken()) return;
    EndLineWait();
    Button3Click();
  });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

  auto* params = new QGridLayout;
  params->addWidget(Label2, 0, 0, 1, 3);
  params->addWidget(new QLabel(QStringLiteral("Начальный S/N: "), this), 1, 0);
  params->addWidget(LoSN, 1, 1);
  params->addWidget(new QLabel(QStringLiteral("Конечный S/N: "), this), 2, 0);
  params->addWidget(HiSN, 2, 1);
  params->addWidget(new QLabel(QStringLiteral("Количество счетчиков:"), this), 3, 0);
  params->addWidget(Edit1, 3, 1);
  params->addWidget(UpDown1, 3, 2);
  params->addWidget(new QLabel(QStringLiteral("Таймаут для поиска:"), this), 4, 0);
  params->addWidget(Edit2, 4, 1);
  params->addWidget(UpDown2, 4, 2);
  auto* found = new QVBoxLayout(GroupBox1);
  found->addWidget(ListBox1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button3);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(params);
  layout->addWidget(GroupBox1, 1);
  layout->addWidget(ProgressBar1);
  layout->addLayout(buttons);
  ReadSettings();
}

TFindCC::~TFindCC() { delete FConnection; }

void TFindCC::ReadSettings() {
  const TIniFile ini(LinkConfigFileName());
  LoSN->setText(ini.ReadString(Section, QStringLiteral("FindCC_LoSN"), QStringLiteral("00000000")));
  HiSN->setText(ini.ReadString(Section, QStringLiteral("FindCC_HiSN"), QStringLiteral("99999999")));
  Edit1->setText(QString::number(qBound(0, ini.ReadInteger(Section, QStringLiteral("FindCC_CntNode"), 0), 10000)));
  Edit2->setText(QString::number(qBound(0, ini.ReadInteger(Section, QStringLiteral("FindCC_TmOut"), 300), 5000)));
}

void TFindCC::WriteSettings() {
  TIniFile ini(LinkConfigFileName());
  ini.WriteString(Section, QStringLiteral("FindCC_LoSN"), LoSN->text());
  ini.WriteString(Section, QStringLiteral("FindCC_HiSN"), HiSN->text());
  ini.WriteInteger(Section, QStringLiteral("FindCC_CntNode"), NumberOr(Edit1->text(), 0));
  ini.WriteInteger(Section, QStringLiteral("FindCC_TmOut"), NumberOr(Edit2->text(), 300));
}

void TFindCC::done(int result) {
  // Esc or the title bar's close while the search runs: cancel it rather than hide the window
  // under it.
  if (FSearching) {
    if (WaitForm) WaitForm->FCancelled = true;
    return;
  }
  // Likewise a search that waits for the line: it will not begin.
  if (FLineWait->isActive()) {
    EndLineWait();
    return;
  }
  try {
    WriteSettings();
  } catch (const std::exception& e) {
    ShowError(ExceptionText(e));
  }
  QDialog::done(result);
}

QStringList TFindCC::FoundSerials() const {
  QStringList list;
  for (int i = 0; i < ListBox1->count(); ++i) list << ListBox1->item(i)->text();
  return list;
}

bool TFindCC::Probe() {
  FFound = false;
  ++FProbes;
  std::uint8_t data[6] = {0, 3, 0, 0, 0, 0};
  TMeterRequest r;
  r.Data = data;
  r.Length = 6;
  r.AnswerLength = 18;
  r.Timeout = NumberOr(Edit2->text(), 300);
  // Nothing by the search time-out is a silent probe; only an answer that has begun is waited for.
  r.Prompt = true;
  // Cleared, so that a failure the transport raised itself (a lost call) is told from one the
  // link counted.
  FConnection->FLastResult.clear();
  try {
    FConnection->ExchangeFixed(r);
  } catch (const std::exception&) {
    if (WaitForm && WaitForm->FCancelled) return false;
    const QString result = FConnection->FLastResult;
    // A garbled answer means several meters answered together; silence or an echo, no meter.
    if (result == QString::number(LINK_BAD_ANSWER)) return true;
    if (result == QString::number(LINK_NO_ANSWER) || result == QString::number(LINK_ECHO)) return false;
    // The link is gone (a transmit error, a lost call): no later probe would reach a meter.
    throw;
  }
  FFound = true;
  FConnection->FSerialMask = FConnection->FLastResult;
  return true;
}

bool TFindCC::Search(const QString& lo, const QString& hi) {
  ListBox1->clear();
  FProbes = 0;
  FFound = false;
  const int limit = NumberOr(Edit1->text(), 0);
  FConnection->FAddressBySerial = true;
  // The walk keeps its own mask: an answer never moves it, so every probe tries a new one.
  QString mask = QStringLiteral("????????");
  const QString last = hi.left(1) + QStringLiteral("???????");
  int p = 1;
  while (!(mask == last && FFound)) {
    if (limit > 0 && ListBox1->count() >= limit) break;
    while (!NextCandidate(mask, p, lo, hi)) {
      mask[p - 1] = QLatin1Char('?');
      if (--p == 0) return true;
    }
    ProgressBar1->setValue(limit > 0 ? qMin(ListBox1->count() + 1, limit) : MaskProgress(mask));
    // Input that came while the link was busy without pumping (the modem's pause after CONNECT)
    // is seen before the probe goes out.
    if (PollCancel()) return false;
    FConnection->FSerialMask = mask;
    if (!Probe()) {
      if (WaitForm && WaitForm->FCancelled) return false;
      continue;
    }
    if (FFound) {
      ListBox1->addItem(FConnection->FLastResult);
      GroupBox1->setTitle(QStringLiteral("Найденные счетчики - ") + QString::number(ListBox1->count()));
      for (int i = p; i < 8; ++i) mask[i] = QLatin1Char('?');
    } else if (p < 8) {
      ++p;
    }
  }
  return true;
}

void TFindCC::Button3Click() {
  // Bounds that are no digits would keep the walk on masks no meter can answer: refused before
  // the main link is touched.
  for (const auto& [edit, field] : {std::pair{LoSN, QStringLiteral("Начальный S/N")},
                                    std::pair{HiSN, QStringLiteral("Конечный S/N")}}) {
    const QString error = SearchBoundError(edit->text(), field);
    if (!error.isEmpty()) {
      ShowError(error);
      return;
    }
  }
  // Another user has the line (a hang-up under way, whose wait served this click): the search
  // begins once the line is free. Run inside that user, it would probe within the hang-up.
  if (TLineHold::Taken()) {
    for (QWidget* w : Inputs()) w->setEnabled(false);
    FLineWait->start();
    return;
  }
  const TInputsRest rest(Inputs());
  // Held from the main link's hang-up to the close of the search's own line.
  std::optional<TLineHold> line(std::in_place);
  FSearched = false;
  QString lost;  // the error of a link lost during the search
  const int limit = NumberOr(Edit1->text(), 0);
  ProgressBar1->setRange(0, limit > 0 ? limit : 99999999);
  try {
    // From here the main window's countdown rests: the line is the search's.
    FSearching = true;
    // Up before the main link closes and this one opens: a held call's hang-up and a dial take
    // seconds, the hang-up needs a wait window, and Cancel must reach the dial.
    TSearchWait wait(this);
    Device.Disconnect();
    wait.Searching();
    const auto cancelled = [] { return WaitForm && WaitForm->FCancelled; };
    bool stopped = cancelled();
    if (!stopped) {
      try {
        FConnection->Open(FConnectionString);
      } catch (const std::exception&) {
        if (!cancelled()) throw;
        stopped = true;  // the transport has given up the dial or the connect itself
      }
    }
    // Stopped before the first probe: the list and what the settings dialog saved stay as they are.
    if (!stopped && !cancelled()) {
      wait.Searching();
      try {
        Search(PadBound(LoSN->text(), QLatin1Char('0')), PadBound(HiSN->text(), QLatin1Char('9')));
      } catch (const std::exception& e) {
        lost = ExceptionText(e);
      }
      // Only a list a search found and did not lose its link on replaces the known one.
      FSearched = lost.isEmpty() && ListBox1->count() > 0;
    }
    FConnection->ClosePort();
    line.reset();
    FSearching = false;
  } catch (const std::exception&) {
    try {
      FConnection->ClosePort();
    } catch (...) {
    }
    line.reset();
    FSearching = false;
    Inform(this, QStringLiteral("COM-порт занят. Перед поиском счетчиков закройте соединение."));
    return;
  }
  // What was found before the link was lost stays in the window.
  if (!lost.isEmpty()) {
    ShowError(lost);
    return;
  }
  ProgressBar1->setValue(ProgressBar1->maximum());
  Inform(this, QStringLiteral("Поиск завершен"));
}

QList<QWidget*> TFindCC::Inputs() const { return {LoSN, HiSN, Edit1, UpDown1, Edit2, UpDown2, Button3, Button1, Button2}; }

void TFindCC::EndLineWait() {
  FLineWait->stop();
  for (QWidget* w : Inputs()) w->setEnabled(true);
}

void TFindCC::Button1Click() {
  QDir().mkpath(SerialListDir());
  QString path;
  if (!platform::FileDialog(SerialListDialog(true), path)) return;
  try {
    WriteSerialList(path, FoundSerials());
  } catch (const std::exception& e) {
    ShowError(ExceptionText(e));
  }
}
