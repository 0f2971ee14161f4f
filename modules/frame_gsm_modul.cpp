/*
 * Builds and runs the page that reads and writes the GSM module's settings, edits four recipients
 * with their profiles and shows the module's live state. Signal handlers write each edit into the
 * model; ShowModel copies the model back to the form under FFilling, which mutes the text
 * handlers. The selected recipient's index also picks the profile shown in the grid. Meter work
 * runs inside Guard, and Read and Write refresh FInfo first, because its gates decide what the
 * meter offers. Special starts a test or a time synchronisation and then opens the monitor.
 */
#include "frame_gsm_modul.h"

#include "clock.h"
#include "device.h"
#include "exception.h"
#include "main.h"
#include "prompter.h"
#include "test_gsm_form.h"
#include "wait_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace gsm;

const char* const GsmNoSupportText = "Счетчик не поддерживает работу с GSM-модемом!";

namespace {

const TFrameActionEntry SetGSMActions[] = {
    {nullptr, nullptr},
};

// The tick-box pictures: 0 not selected, 1 selected, 2 selected on a disabled grid.
QIcon TickPicture(int kind) {
  QPixmap p(13, 13);
  p.fill(Qt::white);
  QPainter g(&p);
  g.setPen(kind == 2 ? Qt::gray : Qt::black);
  // A one-pixel pen paints one pixel beyond the given size, so 12 puts the frame on pixels 0 to 12
  // of the 13.
  g.drawRect(0, 0, 12, 12);
  if (kind != 0) {
    QPen pen(kind == 2 ? Qt::gray : Qt::black, 2);
    g.setPen(pen);
    g.drawLine(3, 6, 5, 9);
    g.drawLine(5, 9, 10, 3);
  }
  // Painting ends before the pixmap is shared with the icon.
  g.end();
  QIcon icon;
  icon.addPixmap(p, QIcon::Normal);
  icon.addPixmap(p, QIcon::Disabled);  // the picture itself says whether the grid is disabled
  return icon;
}

// Ctrl and Alt held, as the runner started the operation.
bool ModifiersHeld() {
  // Asks the system for the keys as they are now; keyboardModifiers would give them as of the last
  // event handled.
  const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  return (m & Qt::ControlModifier) && (m & Qt::AltModifier);
}

// The tick pictures sit in the middle of their cells.
class TCentredPictures : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Column 0 holds the row titles and keeps the usual alignment.
    if (index.column() == 0) return;
    option->decorationAlignment = Qt::AlignCenter;
    option->decorationPosition = QStyleOptionViewItem::Top;
    // The size TickPicture draws, or less when the cell itself is smaller.
    option->decorationSize = option->rect.size().boundedTo(QSize(13, 13));
  }
};

// False without a main window, so callers need not test the pointer.
bool MacroRunning() { return MainForm && MainForm->FMacroRunning; }

// Makes Enter and Escape in the recipient edit act as its two buttons. Returning true stops the
// key there, so it does not also reach the widgets around the edit. The frame is the parent and so
// owns the filter.
class TMailToEditKeys : public QObject {
 public:
  TMailToEditKeys(TFrameSetGSM* frame) : QObject(frame), FFrame(frame) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        FFrame->MailToOkBtnClick();
        return true;
      }
      if (key == Qt::Key_Escape) {
        FFrame->MailToCancelBtnClick();
        return true;
      }
    }
    return QObject::eventFilter(o, e);
  }
  TFrameSetGSM* FFrame;
};

}  // namespace

// Works in three stages: build the widgets, connect the handlers, then bring model and grid into
// step. The NTP server's preset text is set before its handler is connected, so it has to be
// copied into the model by hand at the end. The closing calls need the finished grid and the
// recipient list, so they stay last.
TFrameSetGSM::TFrameSetGSM(QWidget* owner) : TFrameBase(owner, SetGSMActions) {
  setObjectName(QStringLiteral("FrameSetGSM"));
  FActions = {faRead, faWrite};
  FFilePrefix = QStringLiteral("GSM");

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  // The page follows the size of the scroll area but stops at its minimum size; below that the
  // area scrolls instead of squeezing the edits.
  ScrollBox->setWidgetResizable(true);
  outer->addWidget(ScrollBox);
  auto* content = new QWidget;
  content->setMinimumSize(800, 580);
  ScrollBox->setWidget(content);
  auto* column = new QVBoxLayout(content);
  lbHeader = new QLabel(QStringLiteral("Конфигурация модуля расширения GSM-модема"), content);
  lbHeader->setObjectName(QStringLiteral("lbHeader"));
  lbHeader->setAlignment(Qt::AlignCenter);
  column->addWidget(lbHeader);
  Panel2 = new QWidget(content);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  column->addWidget(Panel2, 1);
  auto* top = new QHBoxLayout(Panel2);

  const auto edit = [](QWidget* parent, const char* name, int max, const QString& text = QString()) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(max);
    return e;
  };
  const auto box = [](QWidget* parent, const char* name, const char* caption) {
    auto* b = new QCheckBox(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  const auto group = [](QWidget* parent, const char* name, const char* caption) {
    auto* g = new QGroupBox(QString::fromUtf8(caption), parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
  };

  // Module settings.
  GroupBox1 = group(Panel2, "GroupBox1", " Параметры GSM-модема ");
  top->addWidget(GroupBox1, 3);
  auto* g1 = new QGridLayout(GroupBox1);
  int r = 0;
  // Puts a caption and its widget on the next grid row. `row` is a reference, so successive calls
  // fill the grid downwards. The label is returned for the one caption that ShowInfo rewrites
  // later.
  const auto labelled = [&](QGridLayout* grid, int& row, const char* caption, QWidget* w, const QString& hint = {}) {
    auto* l = new QLabel(QString::fromUtf8(caption), w->parentWidget());
    grid->addWidget(l, row, 0);
    grid->addWidget(w, row, 1);
    if (!hint.isEmpty()) w->setToolTip(hint);
    ++row;
    return l;
  };
  SmtpServerEdit = edit(GroupBox1, "SmtpServerEdit", 80);
  SmtpPortEdit = edit(GroupBox1, "SmtpPortEdit", 5, QStringLiteral("25"));
  SmtpUserEdit = edit(GroupBox1, "SmtpUserEdit", 80);
  SmtpPasswordEdit = edit(GroupBox1, "SmtpPasswordEdit", 79);
  MailFromNameEdit = edit(GroupBox1, "MailFromNameEdit", 80);
  MailFromEdit = edit(GroupBox1, "MailFromEdit", 80);
  ApnEdit = edit(GroupBox1, "ApnEdit", 80);
  ApnUserEdit = edit(GroupBox1, "ApnUserEdit", 80);
  ApnPasswordEdit = edit(GroupBox1, "ApnPasswordEdit", 79);
  labelled(g1, r, "SMTP-сервер:", SmtpServerEdit);
  labelled(g1, r, "Порт:", SmtpPortEdit);
  labelled(g1, r, "Пользователь:", SmtpUserEdit);
  labelled(g1, r, "Пароль:", SmtpPasswordEdit);
  labelled(g1, r, "Имя отправителя:", MailFromNameEdit);
  labelled(g1, r, "Адрес E-Mail отправителя:", MailFromEdit);
  labelled(g1, r, "Точка доступа (APN):", ApnEdit);
  labelled(g1, r, "Пользователь APN:", ApnUserEdit);
  labelled(g1, r, "Пароль APN:", ApnPasswordEdit);
  cbShowPasswords = box(GroupBox1, "cbShowPasswords", "Показать текст паролей");
  g1->addWidget(cbShowPasswords, r++, 0, 1, 2);
  for (QLineEdit* p : {SmtpPasswordEdit, ApnPasswordEdit}) {
    p->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    p->setEchoMode(QLineEdit::Password);
  }

  GroupBox2 = group(GroupBox1, "GroupBox2", " Режимы ");
  g1->addWidget(GroupBox2, r++, 0, 1, 2);
  auto* g2 = new QGridLayout(GroupBox2);
  int r2 = 0;
  cbServer = box(GroupBox2, "cbServer", "Режим TCP-сервера");
  cbEnableInputSMS = box(GroupBox2, "cbEnableInputSMS", "Обработка входящих SMS");
  cbEnableRouter = box(GroupBox2, "cbEnableRouter", "Маршрутизация на основной интерфейс");
  cbEnableModem = box(GroupBox2, "cbEnableModem", "Разрешение модемных соединений");
  g2->addWidget(cbServer, r2++, 0, 1, 2);
  ServerPortEdit = edit(GroupBox2, "ServerPortEdit", 5, QStringLiteral("0"));
  RepeatTimeoutEdit = edit(GroupBox2, "RepeatTimeoutEdit", 5, QStringLiteral("300"));
  ExchangeTimeoutEdit = edit(GroupBox2, "ExchangeTimeoutEdit", 5, QStringLiteral("0"));
  ServerTimeoutEdit = edit(GroupBox2, "ServerTimeoutEdit", 5, QStringLiteral("0"));
  SmsEdit = edit(GroupBox2, "SmsEdit", 5, QStringLiteral("10"));
  labelled(g2, r2, "Порт:", ServerPortEdit);
  g2->addWidget(cbEnableInputSMS, r2++, 0, 1, 2);
  g2->addWidget(cbEnableRouter, r2++, 0, 1, 2);
  labelled(g2, r2, "Таймаут повтора по ошибке, c:     ", RepeatTimeoutEdit,
           QStringLiteral("Таймаут повтора передачи SMS/E-Mail/TCP/FTP после ошибок"));
  labelled(g2, r2, "Таймаут отсутствия обмена, c:     ", ExchangeTimeoutEdit,
           QStringLiteral("Таймаут перезапуска модуля при отсутствии обмена через установленное соединение"));
  ServerTimeoutLabel = labelled(g2, r2, "Таймаут перезапуска модема, c: ", ServerTimeoutEdit,
                                QStringLiteral("Таймаут безусловного перезапуска GSM-модема"));
  labelled(g2, r2, "Таймаут проверки SMS, c:            ", SmsEdit,
           QStringLiteral("Таймаут проверки наличия входящих SMS"));
  GroupBox4 = group(GroupBox2, "GroupBox4", "");
  // These boxes report what the meter offers; ShowInfo sets them and the user cannot.
  GroupBox4->setEnabled(false);
  auto* g4 = new QHBoxLayout(GroupBox4);
  g4->addWidget(new QLabel(QStringLiteral("Доступно:"), GroupBox4));
  cbCSD = box(GroupBox4, "cbCSD", "CSD");
  cbSMS = box(GroupBox4, "cbSMS", "SMS");
  cbGPRS = box(GroupBox4, "cbGPRS", "GPRS");
  cbROUTER = box(GroupBox4, "cbROUTER", "ROUTER");
  for (QCheckBox* b : {cbCSD, cbSMS, cbGPRS, cbROUTER}) g4->addWidget(b);
  g2->addWidget(GroupBox4, r2++, 0, 1, 2);
  g2->addWidget(cbEnableModem, r2++, 0, 1, 2);

  GroupBox5 = group(GroupBox2, "GroupBox5", "");
  g2->addWidget(GroupBox5, r2++, 0, 1, 2);
  auto* g5 = new QGridLayout(GroupBox5);
  int r5 = 0;
  cbEnableNTP = box(GroupBox5, "cbEnableNTP", "Синхронизация времени на сервере NTP:");
  NTPServerEdit = edit(GroupBox5, "NTPServerEdit", 80, QStringLiteral(VELMAR_GSM_NTP_SERVER));
  // A host name needs the group's width, more than is left beside the box's caption.
  g5->addWidget(cbEnableNTP, r5++, 0, 1, 2);
  g5->addWidget(NTPServerEdit, r5++, 0, 1, 2);
  NTPPortEdit = edit(GroupBox5, "NTPPortEdit", 5, QStringLiteral("123"));
  UTCEdit = edit(GroupBox5, "UTCEdit", 5, QStringLiteral("+3"));
  SyncTimeEdit = edit(GroupBox5, "SyncTimeEdit", 5, QStringLiteral("24"));
  AboveTimeEdit = edit(GroupBox5, "AboveTimeEdit", 5, QStringLiteral("1"));
  BelowTimeEdit = edit(GroupBox5, "BelowTimeEdit", 5, QStringLiteral("60"));
  labelled(g5, r5, "Порт NTP:", NTPPortEdit);
  labelled(g5, r5, "UTC", UTCEdit, QStringLiteral("Часовой пояс"));
  labelled(g5, r5, "Таймаут синхронизации, ч:         ", SyncTimeEdit, QStringLiteral("Таймаут синхронизации времени"));
  // One sentence, "... больше [1] с  и меньше [60] с": its long start has a line of its own, so
  // neither it nor the units squeeze the edits above.
  g5->addWidget(new QLabel(QStringLiteral("Корректировать часы, если разница во времени больше"), GroupBox5), r5++, 0,
                1, 2);
  auto* bounds = new QHBoxLayout;
  for (QLineEdit* e : {AboveTimeEdit, BelowTimeEdit}) {
    // Their five digits and one to spare, so the units stay close to the numbers.
    QStyleOptionFrame opt;
    opt.initFrom(e);
    // initFrom leaves the frame width at 0, and sizeFromContents adds it on both sides of the
    // text; without this line the edit would come out too narrow.
    opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
    const QFontMetrics fm = e->fontMetrics();
    const QSize text(fm.horizontalAdvance(QStringLiteral("000000")) + 4, fm.height());
    e->setFixedWidth(e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, e).width());
  }
  bounds->addWidget(AboveTimeEdit);
  bounds->addWidget(new QLabel(QStringLiteral("с  и меньше"), GroupBox5));
  bounds->addWidget(BelowTimeEdit);
  bounds->addWidget(new QLabel(QStringLiteral("с"), GroupBox5));
  bounds->addStretch(1);
  g5->addLayout(bounds, r5++, 0, 1, 2);
  SyncBtn = new QPushButton(QStringLiteral("Синхронизировать сейчас"), GroupBox5);
  SyncBtn->setObjectName(QStringLiteral("SyncBtn"));
  SyncBtn->setToolTip(QStringLiteral("Запуск синхронизации времени NTP"));
  g5->addWidget(SyncBtn, r5++, 0, 1, 2);
  // Limits typing to digits but lets the edit be empty. setText is not held back by a validator,
  // so ShowModel can still put "-" into the NTP port.
  const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  ServerPortEdit->setValidator(digits);
  NTPPortEdit->setValidator(digits);

  // Recipients and profiles.
  auto* right = new QVBoxLayout;
  top->addLayout(right, 4);
  GroupBox3 = group(Panel2, "GroupBox3", "Получатели");
  right->addWidget(GroupBox3);
  auto* g3 = new QVBoxLayout(GroupBox3);
  cbMailTo = new QComboBox(GroupBox3);
  cbMailTo->setObjectName(QStringLiteral("cbMailTo"));
  cbMailTo->setToolTip(QStringLiteral("Телефоны, адреса IP, FTP, E-Mail получателей"));
  // An item's index is also the index into FRecipients and FProfiles, so the four items stay in
  // place even when empty.
  for (int i = 0; i < 4; ++i) cbMailTo->addItem(QString());
  cbMailTo->setCurrentIndex(0);
  MailToEdit = edit(GroupBox3, "MailToEdit", 80);
  MailToEdit->hide();
  MailToEdit->installEventFilter(new TMailToEditKeys(this));
  g3->addWidget(cbMailTo);
  g3->addWidget(MailToEdit);
  // The two button pointers are taken by reference, so the call fills the frame's own members.
  const auto buttonPanel = [&](const char* name, QPushButton*& a, const char* an, const char* ac, QPushButton*& b,
                               const char* bn, const char* bc) {
    auto* p = new QWidget(GroupBox3);
    p->setObjectName(QString::fromLatin1(name));
    auto* l = new QHBoxLayout(p);
    a = new QPushButton(QString::fromUtf8(ac), p);
    a->setObjectName(QString::fromLatin1(an));
    b = new QPushButton(QString::fromUtf8(bc), p);
    b->setObjectName(QString::fromLatin1(bn));
    l->addWidget(a);
    l->addWidget(b);
    g3->addWidget(p);
    return p;
  };
  DstBtnPanel = buttonPanel("DstBtnPanel", btnEditDst, "btnEditDst", "Изменить", btnDelDst, "btnDelDst", "Очистить");
  MailToBtnPanel = buttonPanel("MailToBtnPanel", MailToOkBtn, "MailToOkBtn", "Ввод", MailToCancelBtn,
                               "MailToCancelBtn", "Отмена");
  MailToBtnPanel->hide();
  cbEnableProfile = box(GroupBox3, "cbEnableProfile", "Разрешение профиля");
  g3->addWidget(cbEnableProfile);
  TestBtn = new QPushButton(QStringLiteral("Тестовая передача"), GroupBox3);
  TestBtn->setObjectName(QStringLiteral("TestBtn"));
  g3->addWidget(TestBtn);

  sgParam = new QTableWidget(ProfileRowCount, 8, content);
  sgParam->setObjectName(QStringLiteral("sgParam"));
  QStringList titles;
  for (const char* t : ProfileColumnTitles) titles << QString::fromUtf8(t);
  sgParam->setHorizontalHeaderLabels(titles);
  sgParam->verticalHeader()->hide();
  sgParam->verticalHeader()->setDefaultSectionSize(21);
  sgParam->setColumnWidth(0, 325);
  for (int c = 1; c < 8; ++c) sgParam->setColumnWidth(c, 35);
  sgParam->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgParam->setSelectionMode(QAbstractItemView::NoSelection);
  // Disabled until cbMailToChange finds the selected profile enabled.
  sgParam->setEnabled(false);
  sgParam->setItemDelegate(new TCentredPictures(sgParam));
  sgParam->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgParam->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(sgParam);

  // Every change writes through into the model.
  const auto text = [this](QLineEdit* e, TTextSlot& slot) {
    // The lambda keeps a reference to the frame's own field, not to a copy. With the frame as
    // context object the connection ends with it, so the reference does not outlive the field. The
    // FFilling test keeps ShowModel's texts, such as the "-" of a setting the meter lacks, out of
    // the model.
    connect(e, &QLineEdit::textChanged, this, [this, &slot](const QString& t) {
      if (!FFilling) slot = TextToSlot(t);
    });
  };
  text(SmtpServerEdit, FSmtpServer);
  text(SmtpUserEdit, FSmtpUser);
  text(SmtpPasswordEdit, FSmtpPassword);
  text(MailFromNameEdit, FSenderName);
  text(MailFromEdit, FSenderAddress);
  text(ApnEdit, FApn);
  text(ApnUserEdit, FApnUser);
  text(ApnPasswordEdit, FApnPassword);
  text(NTPServerEdit, FNtpServer);
  // textEdited answers the user's typing but not setText, so filling the form from the model does
  // not mark a password as typed.
  connect(SmtpPasswordEdit, &QLineEdit::textEdited, this, [this] { FSmtpPasswordTyped = true; });
  connect(ApnPasswordEdit, &QLineEdit::textEdited, this, [this] { FApnPasswordTyped = true; });
  const auto number = [this](QLineEdit* e, int& field, int fallback) {
    // The handler hands its own fallback to NumberOr, so an edit emptied halfway through typing
    // does not stop the write-through.
    connect(e, &QLineEdit::textChanged, this, [this, &field, fallback](const QString& t) {
      if (!FFilling) field = NumberOr(t, fallback);
    });
  };
  number(SmtpPortEdit, FSmtpPort, 25);
  number(NTPPortEdit, FNtpPort, 123);
  number(UTCEdit, FUtcOffset, 3);
  // Position is meaning: the edit at index i writes FTimeouts[i]. ShowModel lists the same edits
  // in the same order, so change both lists together.
  const std::pair<QLineEdit*, int> words[] = {{RepeatTimeoutEdit, 300}, {ExchangeTimeoutEdit, 10},
                                              {ServerTimeoutEdit, 10},  {SmsEdit, 10},
                                              {SyncTimeEdit, 1},        {AboveTimeEdit, 1},
                                              {BelowTimeEdit, 60}};
  for (int i = 0; i < 7; ++i) number(words[i].first, FTimeouts[size_t(i)], words[i].second);
  // `clicked` answers the user alone, so the setChecked calls in ShowModel and in the port handler
  // do not come back here. Ticking the box with port 0 proposes 10001 and keeps any other port;
  // clearing it sets 0, which stands for no server.
  connect(cbServer, &QCheckBox::clicked, this, [this](bool on) {
    if (on && NumberOr(ServerPortEdit->text(), 0) == 0) ServerPortEdit->setText(QStringLiteral("10001"));
    else if (!on) ServerPortEdit->setText(QStringLiteral("0"));
    FServerPort = NumberOr(ServerPortEdit->text(), 0);
  });
  connect(ServerPortEdit, &QLineEdit::textChanged, this, [this](const QString& t) {
    // ShowModel empties this edit when the meter lacks the service; without the test that would
    // overwrite the stored port with 0.
    if (FFilling) return;
    FServerPort = NumberOr(t, 0);
    cbServer->setChecked(FServerPort != 0);
  });
  // These four switches belong to the whole module but are kept in word 0 of profile 0, whichever
  // recipient is selected. Each handler changes its own bit and leaves the others. `toggled` also
  // answers setChecked and there is no FFilling test, so a box changed by ShowModel writes its bit
  // as well.
  const std::pair<QCheckBox*, std::uint32_t> switches[] = {
      {cbEnableInputSMS, BitIncomingSms}, {cbEnableRouter, BitRouter}, {cbEnableNTP, BitNtp}, {cbEnableModem, BitModem}};
  for (const auto& [b, bit] : switches)
    connect(b, &QCheckBox::toggled, this, [this, bit = bit](bool on) {
      std::uint32_t& w = FProfiles[0].Words[0];
      w = on ? (w | bit) : (w & ~bit);
    });
  connect(cbShowPasswords, &QCheckBox::toggled, this, [this](bool on) {
    for (QLineEdit* p : {SmtpPasswordEdit, ApnPasswordEdit}) p->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
  });
  connect(cbMailTo, &QComboBox::currentIndexChanged, this, [this] { cbMailToChange(); });
  connect(cbEnableProfile, &QCheckBox::clicked, this, [this] { cbEnableProfileClick(); });
  connect(btnEditDst, &QPushButton::clicked, this, [this] { btnEditDstClick(); });
  connect(btnDelDst, &QPushButton::clicked, this, [this] { btnDelDstClick(); });
  connect(MailToOkBtn, &QPushButton::clicked, this, [this] { MailToOkBtnClick(); });
  connect(MailToCancelBtn, &QPushButton::clicked, this, [this] { MailToCancelBtnClick(); });
  connect(sgParam, &QTableWidget::cellClicked, this, [this](int row, int col) { sgParamClick(row, col); });
  connect(TestBtn, &QPushButton::clicked, this, [this] { TestBtnClick(); });
  connect(SyncBtn, &QPushButton::clicked, this, [this] { SyncBtnClick(); });

  // The model from the form's texts.
  FNtpServer = TextToSlot(NTPServerEdit->text());
  RefreshGrid();
  cbMailToChange();
  ScrollBoxResize();
}

void TFrameSetGSM::resizeEvent(QResizeEvent* event) {
  TFrameBase::resizeEvent(event);
  ScrollBoxResize();
}

// Sizes the grid to show all its rows and columns, then the page around it. Runs once at the end
// of the constructor and again on each resize.
void TFrameSetGSM::ScrollBoxResize() {
  QHeaderView* header = sgParam->horizontalHeader();
  int title = 0;
  for (int c = 1; c < sgParam->columnCount(); ++c) {
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.section = c;
    opt.text = sgParam->horizontalHeaderItem(c)->text();
    const QSize text = header->fontMetrics().size(0, opt.text);
    // The style adds its own margins to the text, so the widest title is measured through it and
    // not by the font alone.
    title = std::max(title, header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, text, header).width());
  }
  // The seven tick columns share what column 0 and a reserve of 80 leave, but none gets narrower
  // than the widest title. With a page width of 1000 and column 0 at 325 each gets (1000 - 325 -
  // 80) / 7 = 85.
  const int period = std::max((width() - sgParam->columnWidth(0) - 80) / 7, title);
  int total = sgParam->columnWidth(0);
  for (int c = 1; c < sgParam->columnCount(); ++c) {
    sgParam->setColumnWidth(c, period);
    total += period;
  }
  // The page scrolls, not the grid: every row and column title of the profile is in view.
  const int frame = 2 * sgParam->frameWidth();
  sgParam->setFixedSize(total + frame, header->sizeHint().height() + sgParam->rowCount() * sgParam->verticalHeader()->defaultSectionSize() + frame);
  // The page is at least its form's 800 x 580 and grows to what its parts need.
  QWidget* page = ScrollBox->widget();
  // Has to follow setFixedSize, because the layout's minimum includes the grid's new size.
  page->setMinimumSize(page->layout()->minimumSize().expandedTo(QSize(800, 580)));
}

bool TFrameSetGSM::CtrlAltHeld() const { return ModifiersHeld(); }

int TFrameSetGSM::Selected() const { return cbMailTo->currentIndex(); }

// Runs the work and tells whether it reached its end. Device error 2 is taken as "no GSM support"
// and gives false, with a warning unless a macro is running. Other device errors and other
// exceptions go on to the caller, so false does not cover every failure.
bool TFrameSetGSM::Guard(const std::function<void()>& work) {
  try {
    work();
  } catch (const TDeviceException& e) {
    if (e.Code != 2) throw;
    // Not an error: macros run over meters with and without the module.
    if (!MacroRunning()) ShowWarning(QString::fromUtf8(GsmNoSupportText));
    return false;
  }
  return true;
}

// The same time-out has two meanings: with the Restart gate it restarts the modem unconditionally,
// without it the TCP server when no connection is set up. Caption and hint follow the meter just
// read.
void TFrameSetGSM::ShowInfo() {
  if (FInfo.Gates.Restart) {
    ServerTimeoutLabel->setText(QStringLiteral("Таймаут перезапуска модема, c: "));
    ServerTimeoutEdit->setToolTip(QStringLiteral("Таймаут безусловного перезапуска GSM-модема"));
  } else {
    ServerTimeoutLabel->setText(QStringLiteral("Таймаут рестарта сервера, с:       "));
    ServerTimeoutEdit->setToolTip(QStringLiteral("Таймаут перезапуска TCP-сервера без установленного соединения"));
  }
  const TServiceBoxes s = ServiceBoxes(FInfo);
  cbCSD->setChecked(s.Csd);
  cbSMS->setChecked(s.Sms);
  cbGPRS->setChecked(s.Gprs);
  cbROUTER->setChecked(s.Router);
}

void TFrameSetGSM::ShowModel() {
  const TGsmGates& g = FInfo.Gates;
  // Set before the first setText. Otherwise a "-" shown for a missing setting would be stored as a
  // server name, or replace a number with its fallback.
  FFilling = true;
  // Clears the flag on every way out, exceptions included; left set, it would mute the text
  // handlers for good.
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{FFilling};
  const QString dash = QStringLiteral("-");
  ApnEdit->setText(SlotText(FApn));
  ApnUserEdit->setText(SlotText(FApnUser));
  ApnPasswordEdit->setText(SlotText(FApnPassword));
  SmtpPortEdit->setText(QString::number(FSmtpPort));
  SmtpServerEdit->setText(SlotText(FSmtpServer));
  SmtpUserEdit->setText(SlotText(FSmtpUser));
  SmtpPasswordEdit->setText(SlotText(FSmtpPassword));
  MailFromNameEdit->setText(SlotText(FSenderName));
  MailFromEdit->setText(SlotText(FSenderAddress));
  QLineEdit* const words[] = {RepeatTimeoutEdit, ExchangeTimeoutEdit, ServerTimeoutEdit, SmsEdit,
                              SyncTimeEdit,      AboveTimeEdit,       BelowTimeEdit};
  // Indexes 4 to 6 are the three clock synchronisation edits, which show "-" on a meter without
  // the Time gate. The values in FTimeouts stay as they are.
  for (int i = 0; i < 7; ++i) words[i]->setText(i >= 4 && !g.Time ? dash : QString::number(FTimeouts[size_t(i)]));
  if (g.Services) {
    ServerPortEdit->setText(QString::number(FServerPort));
    cbServer->setChecked(FServerPort != 0);
    cbServer->setEnabled(true);
  } else {
    ServerPortEdit->clear();
    cbServer->setChecked(false);
    cbServer->setEnabled(false);
  }
  if (g.Time) {
    NTPServerEdit->setText(SlotText(FNtpServer));
    NTPPortEdit->setText(QString::number(FNtpPort));
    UTCEdit->setText(UtcText(FUtcOffset));
  } else {
    NTPServerEdit->setText(dash);
    NTPPortEdit->setText(dash);
    UTCEdit->setText(dash);
  }
  // All four states are taken before the first setChecked, because the `toggled` handlers change
  // the word that holds these switches.
  const TSwitchBoxes s = SwitchBoxes(*this, FInfo);
  cbEnableInputSMS->setChecked(s.IncomingSms);
  cbEnableRouter->setChecked(s.Router);
  cbEnableModem->setChecked(s.Modem);
  cbEnableNTP->setChecked(s.Ntp);
}

// Renames the items in place instead of rebuilding the list, so the selection stays; with nothing
// selected the first recipient is chosen.
void TFrameSetGSM::RefillRecipients() {
  const int keep = Selected();
  for (int i = 0; i < 4; ++i) cbMailTo->setItemText(i, SlotText(FRecipients[size_t(i)]));
  cbMailTo->setCurrentIndex(keep < 0 ? 0 : keep);
}

// With Ctrl and Alt held it opens the monitor and reads no settings.
void TFrameSetGSM::Read() {
  if (CtrlAltHeld()) {
    ShowMonitor();
    return;
  }
  // The destructor refreshes the form however the reading ends, so after a failure halfway the
  // form still shows what the model now holds. Declared before Guard is called, it runs after the
  // work is done.
  struct TRefill {
    TFrameSetGSM* F;
    ~TRefill() {
      F->RefillRecipients();
      // Closes a recipient edit left open and drops its unconfirmed text. isVisibleTo also finds
      // the panel open while the page itself is not on the screen.
      if (F->MailToEdit->isVisible() || F->MailToBtnPanel->isVisibleTo(F)) F->MailToCancelBtnClick();
      F->ShowModel();
      F->cbMailToChange();
    }
  } refill{this};
  Guard([this] {
    // The gates come first: ShowInfo and ReadSettings both depend on what this meter supports.
    FInfo = ReadMeterInfo(*this);
    ShowInfo();
    ReadSettings(*this, FInfo);
  });
}

// With Ctrl and Alt held it starts a test transmission to the selected recipient and writes no
// settings.
void TFrameSetGSM::Write() {
  if (CtrlAltHeld()) {
    Guard([this] { StartTestTransmission(Selected()); });
    return;
  }
  Guard([this] {
    // Read afresh, so the gates belong to the meter now on the line and not to one read earlier.
    FInfo = ReadMeterInfo(*this);
    ShowInfo();
    // Created after the meter information has been read: if that fails the edits stay untouched,
    // while the end of WriteSettings, good or bad, refreshes them from the model.
    struct TShow {
      TFrameSetGSM* F;
      ~TShow() {
        F->ShowModel();
        F->cbMailToChange();
      }
    } show{this};
    WriteSettings(*this, FInfo);
  });
}

// FSpecialMode tells which button asked: 1 for the test transmission, 2 for the NTP
// synchronisation. The monitor opens only when the start went through; after the "no support"
// warning there is nothing to watch.
void TFrameSetGSM::Special() {
  if (Guard([this] { StartSpecial(FSpecialMode, Selected()); })) ShowMonitor();
}

// Polls the module and refreshes the window about ten times a second, plus the time of the polling
// itself, until the window is closed. An exception from a poll leaves the loop, and the unique_ptr
// then destroys the window.
void TFrameSetGSM::ShowMonitor() {
  Guard([this] {
    const int kind = Device.GetDeviceType();
    // The operation's wait window is modal: the monitor, the user's own window in it, is given to
    // it, so that its buttons take input beside Cancel.
    auto* wait = dynamic_cast<QWidget*>(WaitForm);
    std::unique_ptr<TTestGSMForm> form(new TTestGSMForm(wait && wait->isVisible() ? wait : MainForm));
    form->show();
    form->OkBtn->setFocus();
    // Worked out here and not taken from FInfo, because Ctrl+Alt can open the monitor before
    // anything has been read.
    const TGsmGates gates = TGsmGates::For(Device.GetVersion(), kind);
    for (;;) {
      const TMonitorPoll p = PollMonitor(gates);
      // A null pointer tells the form that this poll brought no flags; the clock below is passed
      // the same way.
      form->ShowChannels(p.HaveFlags ? p.Flags : nullptr);
      form->ShowTexts(MonitorTexts(p.Transmit, p.HaveClock ? &p.Clock : nullptr, gates.Services));
      // The window has no event loop of its own, so its button presses are handled here, before
      // the flags they set are tested below.
      QCoreApplication::processEvents();
      if (OnMonitorTurn) OnMonitorTurn(*form);
      // Unattended, the window is answered with its default button after one turn.
      if (platform::NonInteractive()) form->OkBtnClick();
      // Tested before the reset, so closing the window in the same turn drops a restart that was
      // also asked for.
      if (form->FClosed) break;
      if (form->FResetRequested) {
        // Cleared first, so one press gives one restart. Without the Restart gate the press is
        // dropped.
        form->FResetRequested = false;
        if (gates.Restart) RestartModule();
      }
      platform::Sleep(100);
    }
  });
}

void TFrameSetGSM::TestBtnClick() {
  // Set before the action starts, because Special takes no argument and reads the mode from this
  // field.
  FSpecialMode = 1;
  ExecuteAction(QStringLiteral("Special"));
}

void TFrameSetGSM::SyncBtnClick() {
  FSpecialMode = 2;
  ExecuteAction(QStringLiteral("Special"));
}

// Brings the grid and the enable box into step with the selected recipient. RefreshGrid comes
// last, since it draws grey or black ticks by the grid's enabled state. setChecked does not emit
// `clicked`, so cbEnableProfileClick is not called from here. With nothing selected, box and grid
// are both off.
void TFrameSetGSM::cbMailToChange() {
  const int i = Selected();
  const bool enabled = i >= 0 && (FProfiles[size_t(i)].Words[0] & BitProfileEnabled);
  sgParam->setEnabled(enabled);
  cbEnableProfile->setChecked(enabled);
  RefreshGrid();
}

void TFrameSetGSM::cbEnableProfileClick() {
  const int i = Selected();
  if (i < 0) return;
  std::uint32_t& w = FProfiles[size_t(i)].Words[0];
  // Changes the enable bit alone; the profile's other ticks stay and show again when it is
  // switched back on.
  w = cbEnableProfile->isChecked() ? (w | BitProfileEnabled) : (w & ~BitProfileEnabled);
  cbMailToChange();
}

// Puts the edit and its two buttons in place of the list and its buttons. The grid is switched off
// meanwhile, so no tick changes while the recipient is being edited, and is redrawn to show it.
void TFrameSetGSM::btnEditDstClick() {
  cbMailTo->hide();
  DstBtnPanel->hide();
  sgParam->setEnabled(false);
  RefreshGrid();
  MailToEdit->setText(cbMailTo->currentText());
  MailToEdit->show();
  MailToBtnPanel->show();
  // Focus goes to the edit, so that Enter and Escape reach its key filter at once.
  MailToEdit->setFocus();
}

void TFrameSetGSM::MailToOkBtnClick() {
  const int i = Selected();
  if (i >= 0) {
    FRecipients[size_t(i)] = TextToSlot(MailToEdit->text());
    // The list shows the text read back from the slot, so the user sees what was stored and not
    // just what was typed.
    cbMailTo->setItemText(i, SlotText(FRecipients[size_t(i)]));
  }
  MailToCancelBtnClick();
}

// Closes the edit without storing anything; MailToOkBtnClick and Read's refresh use it too.
// cbMailToChange then gives the grid back the enabled state that btnEditDstClick took away.
void TFrameSetGSM::MailToCancelBtnClick() {
  MailToEdit->hide();
  MailToBtnPanel->hide();
  cbMailTo->show();
  DstBtnPanel->show();
  cbMailToChange();
}

void TFrameSetGSM::btnDelDstClick() {
  const int i = Selected();
  if (i < 0) return;
  FRecipients[size_t(i)] = {};
  // Word 0 of the first profile also holds the module-wide switches; without this, clearing the
  // first recipient would switch them off as well. The other profiles are cleared whole.
  const std::uint32_t kept = i == 0 ? (FProfiles[0].Words[0] & ModuleSwitchBits) : 0;
  FProfiles[size_t(i)] = {};
  FProfiles[size_t(i)].Words[0] = kept;
  cbMailTo->setItemText(i, QString());
  cbMailToChange();
}

void TFrameSetGSM::sgParamClick(int row, int column) {
  const int i = Selected();
  // The grid's state is tested as well, so a profile that is not enabled, or whose recipient is
  // being edited, keeps its ticks.
  if (i < 0 || row < 0 || row >= ProfileRowCount || !sgParam->isEnabled()) return;
  // Redraws only when ToggleCell reports a change.
  if (ToggleCell(FProfiles[size_t(i)], FRowTable[row], column)) RefreshGrid();
}

// Draws the selected recipient's profile into the grid. Cell items are created on the first pass
// and reused later, so it can be called after any change.
void TFrameSetGSM::RefreshGrid() {
  // Built on the first call and then kept. They cannot be file-level constants, because a QPixmap
  // needs the running GUI application.
  static const QIcon pictures[3] = {TickPicture(0), TickPicture(1), TickPicture(2)};
  const bool enabled = sgParam->isEnabled();
  // With nothing selected the first profile is drawn; cbMailToChange has then disabled the grid.
  const int i = std::max(0, Selected());
  QFont bold = sgParam->font();
  bold.setBold(true);
  for (int row = 0; row < ProfileRowCount; ++row) {
    const TProfileRow& r = FRowTable[row];
    const QColor back = row % 2 == 0 ? sgParam->palette().base().color() : QColor(0xFF, 0xFF, 0xE1);  // clInfoBk
    for (int c = 0; c < 8; ++c) {
      QTableWidgetItem* item = sgParam->item(row, c);
      if (!item) {
        item = new QTableWidgetItem;
        sgParam->setItem(row, c, item);
      }
      item->setBackground(c == 0 ? sgParam->palette().button().color() : back);
      if (c == 0) {
        item->setText(QString::fromUtf8(r.Text));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (RowIsTitle(r)) item->setFont(bold);
        continue;
      }
      // A column this row does not offer gets neither picture nor data, which also removes what an
      // earlier pass may have left there.
      if (!RowOffers(r, c)) {
        item->setIcon(QIcon());
        item->setData(Qt::UserRole, QVariant());
        continue;
      }
      const bool ticked = CellTicked(FProfiles[size_t(i)], r, c);
      // An empty box looks the same on an enabled and a disabled grid; a tick is picture 1 or,
      // when disabled, 2.
      const int picture = ticked ? (enabled ? 1 : 2) : 0;
      item->setIcon(pictures[picture]);
      // The picture's number is kept beside the icon, so a cell's state can be read without
      // comparing images.
      item->setData(Qt::UserRole, picture);
    }
  }
}
