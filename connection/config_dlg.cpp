/*
 * Shows a connection string as an editable dialog and turns the dialog back into a string. Load
 * parses the string into shared values and a port object; each page then fills itself from that
 * port if it is of the page's own type, or from defaults if not. On the way back
 * GetConnectionString has the current page copy its controls into its record and builds the text
 * from the record, so ApplyControls must run before GetSettingsText. OKBtnClick tests the result
 * before the dialog may close, and ExecConfigDlg builds the string once more afterwards.
 */
#include "config_dlg.h"

#include "config_core.h"
#include "device.h"
#include "exception.h"
#include "find_cc.h"
#include "link.h"
#include "prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Nine digits at most keep a typed number within both int and 32-bit unsigned range. An empty edit
// is accepted as well, so readers of these edits have to deal with it.
QLineEdit* DigitsEdit(QWidget* parent, const char* name) {
  auto* e = Named(new QLineEdit(parent), name);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), e));
  return e;
}

// The number after "COM" in a port list entry; 1 when there is none.
int PortOf(const QString& entry) {
  const int n = NumberOr(entry.mid(3), 1);
  return entry.startsWith(QLatin1String("COM")) && n > 0 ? n : 1;
}

// A port missing from the list selects the first entry, and an empty list selects nothing.
void SelectPort(QComboBox* box, const QStringList& ports, unsigned port) {
  box->addItems(ports);
  const int i = box->findText(QStringLiteral("COM%1").arg(port));
  box->setCurrentIndex(i >= 0 ? i : (box->count() > 0 ? 0 : -1));
}

// The platform's text for a number that is none.
std::uint32_t StrToInt(const QString& text) {
  bool ok = false;
  // Parsed as 64 bits so that a number above 0xFFFFFFFF is seen and refused instead of wrapping
  // round.
  const qint64 v = text.trimmed().toLongLong(&ok, 10);
  if (!ok || v < 0 || v > 0xFFFFFFFFLL) throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// Keeps the edit and the arrows in step both ways. The start value is taken from the edit before
// the signals are connected, so attaching does not change the text.
QSpinBox* AttachUpDown(QLineEdit* edit, int min, int max, int step) {
  auto* ud = new QSpinBox(edit->parentWidget());
  ud->setRange(min, max);
  ud->setSingleStep(step);
  ud->setFixedWidth(18);
  ud->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  ud->setValue(qBound(min, NumberOr(edit->text(), min), max));
  // The text is rewritten only when its number differs, so a typed "007" survives the value 7. An
  // empty edit reads as -1 here and therefore receives the new value.
  QObject::connect(ud, &QSpinBox::valueChanged, edit, [edit](int v) {
    if (NumberOr(edit->text(), -1) != v) edit->setText(QString::number(v));
  });
  QObject::connect(edit, &QLineEdit::textChanged, ud, [ud](const QString& t) {
    // Without the block, typing 300 against a maximum of 255 would set the box to 255, and its
    // signal would overwrite what the user is typing.
    const QSignalBlocker block(ud);
    ud->setValue(NumberOr(t, ud->minimum()));
  });
  return ud;
}

// ---- pages ------------------------------------------------------------------------------------

TPortFace::TPortFace(std::uint8_t typeCode, QWidget* parent) : QWidget(parent), FTypeCode(typeCode) {}

// Builds the controls but does not load values: GetDefaultSettings is pure virtual here, and a
// call from this constructor would not reach the derived class. The serial pages therefore call
// ShowSettings from their own constructors.
TComFace::TComFace(std::uint8_t typeCode, const TPort*, const QStringList& ports, QWidget* parent)
    : TPortFace(typeCode, parent) {
  // The serial controls sit in a widget of their own so that TXPortFace can hide them in one call.
  FSerialBox = new QWidget(this);
  auto* form = new QFormLayout(FSerialBox);
  cbNumPort = Named(new QComboBox(FSerialBox), "cbNumPort");
  cbNumPort->addItems(ports);
  cbBaudrate = Named(new QComboBox(FSerialBox), "cbBaudrate");
  cbBaudrate->setEditable(true);
  for (int b : {100, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400}) cbBaudrate->addItem(QString::number(b));
  cbParity = Named(new QComboBox(FSerialBox), "cbParity");
  // The item order is the stored value: 0 none, 1 odd, 2 even. ShowSettings and ApplyControls use
  // the index directly, so items must not be reordered; the same holds for the handshake list.
  cbParity->addItems({QStringLiteral("без паритета"), QStringLiteral("нечетность"), QStringLiteral("четность")});
  cbNumStop = Named(new QComboBox(FSerialBox), "cbNumStop");
  cbNumStop->addItems({QStringLiteral("1"), QStringLiteral("2")});
  cbHandshake = Named(new QComboBox(FSerialBox), "cbHandshake");
  cbHandshake->addItems({QStringLiteral("нет"), QStringLiteral("запитка от RTS"), QStringLiteral("аппаратное"),
                         QStringLiteral("переключение RTS ")});
  eTimeout = DigitsEdit(FSerialBox, "eTimeout");
  eTimeInterval = DigitsEdit(FSerialBox, "eTimeInterval");
  cbEchoPresent = Named(new QCheckBox(QStringLiteral("Контроль ''эхо-сигнала'"), FSerialBox), "cbEchoPresent");
  form->addRow(QStringLiteral("Номер  порта:"), cbNumPort);
  form->addRow(QStringLiteral("Скорость обмена:"), cbBaudrate);
  form->addRow(QStringLiteral("Вид паритета:"), cbParity);
  form->addRow(QStringLiteral("Число стоповых бит:"), cbNumStop);
  form->addRow(QStringLiteral("Управление потоком:"), cbHandshake);
  form->addRow(QStringLiteral("Время ожидания ответа (мс):"), eTimeout);
  form->addRow(QStringLiteral("Интервал между байтами (мс):"), eTimeInterval);
  form->addRow(cbEchoPresent);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FSerialBox);
  layout->addStretch();
}

// The cast alone is not enough, since several port types derive from TCom. Comparing type codes
// keeps an RS485 port's settings out of the RS232 page, which then shows its own defaults.
void TComFace::ShowSettings(const TPort* port) {
  const auto* com = dynamic_cast<const TCom*>(port);
  FMatchesPort = com && port->GetTypeCode() == FTypeCode;
  FSettings = FMatchesPort ? com->Settings() : GetDefaultSettings();
  const int i = cbNumPort->findText(QStringLiteral("COM%1").arg(FSettings.Port));
  cbNumPort->setCurrentIndex(i >= 0 ? i : (cbNumPort->count() > 0 ? 0 : -1));
  // The box is editable, so a rate outside the list is shown as it is.
  cbBaudrate->setCurrentText(QString::number(FSettings.BaudRate));
  // A value with no matching item shows as the first one, here and for the handshake.
  cbParity->setCurrentIndex(FSettings.Parity <= 2 ? FSettings.Parity : 0);
  cbHandshake->setCurrentIndex(FSettings.Handshake <= 3 ? FSettings.Handshake : 0);
  cbNumStop->setCurrentIndex(FSettings.StopBits == 2 ? 1 : 0);
  eTimeout->setText(QString::number(FSettings.AnswerTimeout));
  eTimeInterval->setText(QString::number(FSettings.ByteInterval));
  cbEchoPresent->setChecked(FSettings.Echo != 0);
}

// StrToInt can throw halfway, leaving the record partly updated. Callers must drop the result
// then, as GetConnectionString does by letting the exception through.
void TComFace::ApplyControls() {
  FSettings.Port = static_cast<std::uint32_t>(PortOf(cbNumPort->currentText()));
  FSettings.BaudRate = StrToInt(cbBaudrate->currentText());
  // The index is -1 when nothing is selected; the cast would turn that into 255.
  FSettings.Parity = static_cast<std::uint8_t>(qMax(0, cbParity->currentIndex()));
  FSettings.Handshake = static_cast<std::uint8_t>(qMax(0, cbHandshake->currentIndex()));
  FSettings.StopBits = static_cast<std::uint8_t>(cbNumStop->currentIndex() == 1 ? 2 : 1);
  // An empty time-out means 0, whereas an empty baud rate is refused by StrToInt.
  FSettings.AnswerTimeout = eTimeout->text().isEmpty() ? 0 : StrToInt(eTimeout->text());
  FSettings.ByteInterval = eTimeInterval->text().isEmpty() ? 0 : StrToInt(eTimeInterval->text());
  FSettings.Echo = cbEchoPresent->isChecked() ? 1 : 0;
}

// Reads the record, not the controls, so later edits show up only after ApplyControls.
QString TComFace::GetSettingsText() const { return FormatComSettings(GetDefaultSettings(), FSettings); }

// The disabled controls still hold the values from ShowSettings, and ApplyControls copies them
// back into the record.
TOptoFace::TOptoFace(const TPort* port, const QStringList& ports, QWidget* parent)
    : TComFace(PORT_OPTO, port, ports, parent) {
  for (QWidget* w : {static_cast<QWidget*>(cbBaudrate), static_cast<QWidget*>(cbParity),
                     static_cast<QWidget*>(cbNumStop), static_cast<QWidget*>(cbHandshake)})
    w->setEnabled(false);
  cbEchoPresent->hide();
  // Runs in the derived constructor, where GetDefaultSettings already resolves to this page's
  // version.
  ShowSettings(port);
}

TRS232Face::TRS232Face(const TPort* port, const QStringList& ports, QWidget* parent)
    : TComFace(PORT_RS232, port, ports, parent) {
  ShowSettings(port);
}

TRS485Face::TRS485Face(const TPort* port, const QStringList& ports, QWidget* parent)
    : TComFace(PORT_RS485, port, ports, parent) {
  // Hidden but still in use: the box carries the echo setting from ShowSettings through to
  // ApplyControls.
  cbEchoPresent->hide();
  ShowSettings(port);
}

TPLCModemFace::TPLCModemFace(const TPort* port, const QStringList& ports, QWidget* parent)
    : TComFace(PORT_PLCMODEM, port, ports, parent) {
  ShowSettings(port);
}

// Unlike the serial pages, this one fills its controls as it creates them, as its defaults come
// from an empty TModemPrm and not from a virtual method.
TModemFace::TModemFace(const TPort* port, const QStringList& ports, QWidget* parent)
    : TPortFace(PORT_MODEM, parent) {
  const auto* modem = dynamic_cast<const TModem*>(port);
  FMatchesPort = modem != nullptr;
  FPrm = modem ? modem->Settings() : TModemPrm{};
  auto* form = new QFormLayout;
  cbNumPort = Named(new QComboBox(this), "cbNumPort");
  SelectPort(cbNumPort, ports, FPrm.Port);
  cbBaudrate = Named(new QComboBox(this), "cbBaudrate");
  cbBaudrate->setEditable(true);
  for (int b : {1200, 2400, 4800, 9600, 19200, 38400}) cbBaudrate->addItem(QString::number(b));
  const int baud = cbBaudrate->findText(QString::number(FPrm.BaudRate));
  // A stored rate that is not in the list shows as 9600.
  cbBaudrate->setCurrentIndex(baud >= 0 ? baud : cbBaudrate->findText(QStringLiteral("9600")));
  cbTypeDial = Named(new QComboBox(this), "cbTypeDial");
  cbTypeDial->addItems({QStringLiteral("импульсный"), QStringLiteral("тональный")});
  QString phone = FPrm.Phone;
  // The dialling type travels as the first letter of the phone text: "P123" shows as pulse with
  // 123 in the edit. A text without the letter, or an empty one, shows as tone.
  cbTypeDial->setCurrentIndex(phone.startsWith(QLatin1Char('P')) ? 0 : 1);
  if (phone.startsWith(QLatin1Char('P')) || phone.startsWith(QLatin1Char('T'))) phone.remove(0, 1);
  edTelNumber = Named(new QLineEdit(phone, this), "edTelNumber");
  edInitString = Named(new QLineEdit(FPrm.InitString, this), "edInitString");
  edWaitConnect = DigitsEdit(this, "edWaitConnect");
  edWaitConnect->setText(QString::number(FPrm.ConnectWait));
  eTimeout = DigitsEdit(this, "eTimeout");
  eTimeout->setText(QString::number(FPrm.IdleDisconnect));
  useRLSD = Named(new QCheckBox(QStringLiteral("Использовать RLSD"), this), "useRLSD");
  useRLSD->setChecked(FPrm.UseRLSD);
  form->addRow(QStringLiteral("Номер  порта:"), cbNumPort);
  form->addRow(QStringLiteral("Скорость обмена:"), cbBaudrate);
  form->addRow(QStringLiteral("Тип набора номера:"), cbTypeDial);
  form->addRow(QStringLiteral("Номер телефона:"), edTelNumber);
  form->addRow(QStringLiteral("Строка инициализации:"), edInitString);
  form->addRow(QStringLiteral("Ожидать соединение (с):"), edWaitConnect);
  form->addRow(QStringLiteral("Отключить модем при простое (с):"), eTimeout);
  form->addRow(useRLSD);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch();
}

void TModemFace::ApplyControls() {
  const QString number = edTelNumber->text();
  // Puts the letter back that the constructor took off. An empty number stores no letter either,
  // so the dialling type is not kept without a number.
  FPrm.Phone = number.isEmpty() ? QString() : (cbTypeDial->currentIndex() == 0 ? QStringLiteral("P") : QStringLiteral("T")) + number;
  const int port = PortOf(cbNumPort->currentText());
  // An empty edit gives 15 seconds to connect, and 10 for the idle time below.
  const int wait = NumberOr(edWaitConnect->text(), 15);
  const int idle = NumberOr(eTimeout->text(), 10);
  // The record's fields are single bytes: a bigger number is refused, never cut.
  if (port > 255 || wait < 0 || wait > 255 || idle < 0 || idle > 255) throw Exception(ModemSettingsErrorText());
  FPrm.Port = static_cast<std::uint8_t>(port);
  FPrm.InitString = edInitString->text();
  // A negative number typed into the editable box becomes 0 instead of a huge unsigned rate.
  FPrm.BaudRate = static_cast<std::uint32_t>(qMax(0, NumberOr(cbBaudrate->currentText(), 9600)));
  FPrm.ConnectWait = static_cast<std::uint8_t>(wait);
  FPrm.IdleDisconnect = static_cast<std::uint8_t>(idle);
  FPrm.UseRLSD = useRLSD->isChecked();
}

// Reuses TComFace for its layout and type only. ShowSettings is not called, so FMatchesPort is set
// here, and the settings live in FTexts rather than in FSettings.
TXPortFace::TXPortFace(const TPort* port, const QStringList& ports, QWidget* parent)
    : TComFace(PORT_XPORT, port, ports, parent) {
  FSerialBox->hide();
  const auto* x = dynamic_cast<const TXPort*>(port);
  FMatchesPort = x != nullptr;
  FTexts = x ? QStringList{x->Host(), x->PortText(), QString::number(x->ReplyTimeout()),
                           QString::number(x->ByteInterval()), QString::number(x->OpenTimeout())}
             : QStringList{QStringLiteral("192.168.1.100"), QStringLiteral("10001"), QStringLiteral("200"),
                           QStringLiteral("0"), QStringLiteral("2000")};
  auto* form = new QFormLayout;
  const char* names[] = {"LabeledEdit1", "LabeledEdit2", "LabeledEdit3", "LabeledEdit4", "LabeledEdit5"};
  const QString labels[] = {QStringLiteral("IP адрес:"), QStringLiteral("Номер порта:"),
                            QStringLiteral("Время ожидания ответа (мс):"), QStringLiteral("Интервал между байтами (мс):"),
                            QStringLiteral("Таймаут открытия соединения [ms]:")};
  // One index ties together an edit, its name, its label and its place in FTexts. All four orders
  // must stay the same, or values would land under the wrong label.
  QLineEdit** edits[] = {&LabeledEdit1, &LabeledEdit2, &LabeledEdit3, &LabeledEdit4, &LabeledEdit5};
  for (int i = 0; i < 5; ++i) {
    *edits[i] = Named(new QLineEdit(FTexts.value(i), this), names[i]);
    form->addRow(labels[i], *edits[i]);
  }
  // The base constructor installed a QVBoxLayout, which makes the cast valid. Position 0 puts the
  // form above the hidden serial box.
  static_cast<QVBoxLayout*>(layout())->insertLayout(0, form);
}

// Joined with no escaping, so a comma inside one text would shift the fields after it.
// ConnectionFieldsError refuses such texts when OK is pressed.
QString TXPortFace::GetSettingsText() const { return FTexts.join(QLatin1Char(',')); }

// Nothing is parsed here; the numbers stay text as typed until OKBtnClick hands the whole string
// to ParseConnectionString.
void TXPortFace::ApplyControls() {
  FTexts = {LabeledEdit1->text(), LabeledEdit2->text(), LabeledEdit3->text(), LabeledEdit4->text(),
            LabeledEdit5->text()};
}

// ---- the dialog -------------------------------------------------------------------------------

TConfigDlg::TConfigDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ConfigDlg"));
  setWindowTitle(QStringLiteral("Подключение"));
  eNameConnect = Named(new QLineEdit(this), "eNameConnect");
  eNetAdr = DigitsEdit(this, "eNetAdr");
  // Set before AttachUpDown, which takes the start value of the arrows from this text.
  eNetAdr->setText(QStringLiteral("0"));
  UpDown1 = Named(AttachUpDown(eNetAdr, 0, 255), "UpDown1");
  eNumAttempts = DigitsEdit(this, "eNumAttempts");
  eNumAttempts->setText(QStringLiteral("0"));
  udAttempts = Named(AttachUpDown(eNumAttempts, 0, 255), "udAttempts");
  // Setting the text fires this signal again, but "0" passes ByteEditText unchanged, so the second
  // call ends it. Clearing the edit or typing 256 gives "0" at once.
  for (QLineEdit* e : {eNetAdr, eNumAttempts})
    connect(e, &QLineEdit::textChanged, this, [e](const QString& t) {
      const QString fixed = ByteEditText(t);
      if (fixed != t) e->setText(fixed);
    });
  cbProtocol = Named(new QCheckBox(QStringLiteral("Использовать расширенный протокол"), this), "cbProtocol");
  SNCheck = Named(new QCheckBox(QStringLiteral("Использовать адресацию по заводскому номеру [S/N]"), this), "SNCheck");
  SNLabel = Named(new QLabel(QStringLiteral("Маска S/N:"), this), "SNLabel");
  SNEdit = Named(new QComboBox(this), "SNEdit");
  // Editable, so that masks with "?" can be typed besides picking a listed serial number.
  SNEdit->setEditable(true);
  SNEdit->setMaxVisibleItems(20);
  SNEdit->setEditText(QStringLiteral("????????"));
  SNEdit->setToolTip(QStringLiteral("Введите заводской номер из 8 симвлов (?-любой символ)"));
  SNFind = Named(new QPushButton(QStringLiteral("Найти"), this), "SNFind");
  SNLoad = Named(new QPushButton(QStringLiteral("Загрузить"), this), "SNLoad");
  pcFaces = Named(new QTabWidget(this), "pcFaces");
  pcFaces->setUsesScrollButtons(false);  // all six pages in sight
  OKBtn = Named(new QPushButton(QStringLiteral("OK"), this), "OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = Named(new QPushButton(QStringLiteral("Отмена"), this), "CancelBtn");

  // clicked comes only from the user, not from setChecked, so SetSerialControls can set the box
  // without calling back into this handler.
  connect(SNCheck, &QCheckBox::clicked, this, [this] { SNCheckClick(); });
  connect(SNFind, &QPushButton::clicked, this, [this] { SNFindClick(); });
  connect(SNLoad, &QPushButton::clicked, this, [this] { SNLoadClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* common = new QGridLayout;
  common->addWidget(new QLabel(QStringLiteral("Название подключения"), this), 0, 0);
  common->addWidget(eNameConnect, 0, 1, 1, 3);
  common->addWidget(new QLabel(QStringLiteral("Сетевой адрес устройства:"), this), 1, 0);
  common->addWidget(eNetAdr, 1, 1);
  common->addWidget(UpDown1, 1, 2);
  common->addWidget(new QLabel(QStringLiteral("Количество повторов при ошибках"), this), 2, 0);
  common->addWidget(eNumAttempts, 2, 1);
  common->addWidget(udAttempts, 2, 2);
  common->addWidget(cbProtocol, 3, 0, 1, 4);
  common->addWidget(SNCheck, 4, 0, 1, 4);
  auto* sn = new QHBoxLayout;
  sn->addWidget(SNLabel);
  sn->addWidget(SNEdit, 1);
  sn->addWidget(SNFind);
  sn->addWidget(SNLoad);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(common);
  layout->addLayout(sn);
  layout->addWidget(pcFaces, 1);
  layout->addLayout(buttons);
  SetSerialControls(false);
}

// Sets the check box along with the controls, so Load and the click handler cannot leave the two
// out of step.
void TConfigDlg::SetSerialControls(bool on) {
  for (QWidget* w : {static_cast<QWidget*>(SNEdit), static_cast<QWidget*>(SNLabel), static_cast<QWidget*>(SNLoad),
                     static_cast<QWidget*>(SNFind)})
    w->setEnabled(on);
  SNCheck->setChecked(on);
}

// Meant to be called once per dialog: the pages are appended to the tab widget, and a second call
// would add six more.
void TConfigDlg::Load(const QString& connectionString) {
  TConnectionValues v;
  std::unique_ptr<TPort> port;
  try {
    port.reset(TConnection::ParseConnectionString(connectionString, v));
  } catch (const std::exception&) {
    port = std::make_unique<TUnknownPort>();
  }
  if (QFileInfo::exists(SerialSaveFileName())) {
    try {
      SNEdit->addItems(ReadSerialList(SerialSaveFileName()));
    } catch (const std::exception& e) {
      // A list that cannot be read is reported, and loading goes on without it.
      ShowError(ExceptionText(e));
    }
  }

  QStringList ports;
  GetComPortList(ports);  // once, for the first page; the others copy it
  // The pages copy what they need while being built, so the port can be freed when Load returns.
  // They start without a parent; addTab hands them to the tab widget, which deletes them.
  const std::vector<TPortFace*> faces = {
      new TOptoFace(port.get(), ports), new TRS232Face(port.get(), ports), new TRS485Face(port.get(), ports),
      new TPLCModemFace(port.get(), ports), new TModemFace(port.get(), ports), new TXPortFace(port.get(), ports)};
  for (TPortFace* f : faces) {
    const int index = pcFaces->addTab(f, f->GetCaption());
    if (f->TypeCode() == port->GetTypeCode()) pcFaces->setCurrentIndex(index);
  }
  eNameConnect->setText(v.Name);
  eNetAdr->setText(QString::number(v.Address));
  eNumAttempts->setText(QString::number(v.Attempts));
  cbProtocol->setChecked(v.Protocol == 1);
  // Has to follow the filling of the list, because adding items to an empty editable combo box
  // puts the first one into its edit.
  if (!v.Mask.isEmpty()) SNEdit->setEditText(v.Mask);
  SetSerialControls(!v.Mask.isEmpty());
}

TPortFace* TConfigDlg::CurrentFace() const { return qobject_cast<TPortFace*>(pcFaces->currentWidget()); }

// Changes the current page's record as a side effect and passes on any exception from
// ApplyControls. The other pages are left alone, so only the visible tab decides the transport.
QString TConfigDlg::GetConnectionString() {
  TPortFace* face = CurrentFace();
  if (!face) return QString();
  face->ApplyControls();
  return TConnection::FormatConnectionString(
      eNameConnect->text(), face->GetKeyword(), NumberOr(eNetAdr->text(), 0), NumberOr(eNumAttempts->text(), 0),
      SNCheck->isChecked(), PadMask(SNEdit->currentText()), cbProtocol->isChecked() ? 1 : 0, face->GetSettingsText());
}

void TConfigDlg::SNCheckClick() { SetSerialControls(SNCheck->isChecked()); }

// Searches with the settings now on screen, even if they were never confirmed with OK. If they do
// not form a string, the error is shown and the search window does not open.
void TConfigDlg::SNFindClick() {
  QString connection;
  try {
    connection = GetConnectionString();
  } catch (const std::exception& e) {
    ShowError(ExceptionText(e));
    return;
  }
  // One window is created on first use and kept for later searches. That is why FSearched is reset
  // before each run: the value from the last run would count as a new search.
  if (!FindCC) FindCC = new TFindCC;
  FindCC->FConnectionString = connection;
  FindCC->FSearched = false;
  platform::ExecDialog(*FindCC);
  // Closed without a search: the known list and sn_save.cfg stay as they are.
  if (!FindCC->FSearched) return;
  // Clearing and refilling the box changes its edit text, so the typed mask is saved first and put
  // back at the end.
  const QString text = SNEdit->currentText();
  SNEdit->clear();
  SNEdit->addItems(FindCC->FoundSerials());
  SNEdit->setEditText(text);
  // The file is rewritten only if it is already there, and the found numbers replace its whole
  // content.
  if (QFileInfo::exists(SerialSaveFileName())) {
    try {
      WriteSerialList(SerialSaveFileName(), FindCC->FoundSerials());
    } catch (const std::exception& e) {
      ShowError(ExceptionText(e));
    }
  }
}

// The list is read before the box is cleared, so a cancelled choice, a missing file or a read
// error leaves the known serials in place.
void TConfigDlg::SNLoadClick() {
  QString path;
  if (!platform::FileDialog(SerialListDialog(false), path) || !QFileInfo::exists(path)) return;
  QStringList serials;
  try {
    serials = ReadSerialList(path);
  } catch (const std::exception& e) {
    ShowError(ExceptionText(e));
    return;
  }
  const QString text = SNEdit->currentText();
  SNEdit->clear();
  SNEdit->addItems(serials);
  SNEdit->setEditText(text);
}

void TConfigDlg::OKBtnClick() {
  try {
    // Must come first: it runs ApplyControls, which fills the InitString, FTexts and settings text
    // read below.
    const QString result = GetConnectionString();
    if (TPortFace* face = CurrentFace()) {
      TConnectionFields f;
      f.Name = eNameConnect->text();
      f.BySerial = SNCheck->isChecked();
      // Taken as typed, not padded: PadMask cuts to 8 characters, so in "12345678," it would drop
      // the comma before the check could see it.
      f.Mask = SNEdit->currentText();
      if (auto* m = qobject_cast<TModemFace*>(face)) {
        f.Modem = true;
        f.Phone = m->edTelNumber->text();
        f.InitString = m->FPrm.InitString;
      }
      if (auto* x = qobject_cast<TXPortFace*>(face)) {
        f.Tcp = true;
        f.TcpTexts = x->FTexts;
      }
      f.Settings = face->GetSettingsText();
      const QString refusal = ConnectionFieldsError(f);
      if (!refusal.isEmpty()) {
        ShowError(refusal);
        return;
      }
      // The transport's own check, as the next connect would make it.
      TConnectionValues v;
      // The caller owns the returned port. Only whether parsing throws matters here, so the object
      // is deleted at once.
      delete TConnection::ParseConnectionString(result, v);
    }
  } catch (const std::exception& e) {
    ShowError(ExceptionText(e));
    return;
  }
  accept();
}

// An accepted dialog has already passed the checks in OKBtnClick, and its controls still hold the
// same values, so the string built here is the one that was tested.
QString ExecConfigDlg(const QString& title, const QString& connectionString) {
  TConfigDlg dlg;
  dlg.Load(connectionString);
  dlg.setWindowTitle(title);
  if (platform::ExecDialog(dlg) != QDialog::Accepted) return QString();
  return dlg.GetConnectionString();
}

// Registers the function rather than a dialog object, so each edit starts with a newly built
// TConfigDlg.
void InstallConnectionDialog() { SetConnectionEditor(ExecConfigDlg); }
