/*
 * A fixed-size, always-on-top window that displays the GSM module's monitor: code and description
 * edits for transmissions, profile and time synchronisation, and a strip of coloured channel
 * panels. The constructor builds every widget and measures the longest possible description before
 * freezing the size. After that ShowTexts and ShowChannels only refill what exists, so they can be
 * called on each monitor turn. The texts and colours themselves are worked out in the gsm
 * namespace.
 */
#include "test_gsm_form.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

QString ColorName(gsm::TPanelColor c) {
  switch (c) {
    case gsm::TPanelColor::Red: return QStringLiteral("red");
    case gsm::TPanelColor::Yellow: return QStringLiteral("yellow");
    case gsm::TPanelColor::Lime: return QStringLiteral("lime");
    case gsm::TPanelColor::Aqua: return QStringLiteral("aqua");
    // BtnFace has no name here; Paint takes the empty string as "no colour of its own".
    default: return QString();
  }
}

// The width an edit needs to show `text` whole.
int EditWidthFor(QLineEdit* e, const QString& text) {
  // The option is filled by hand as a line edit would do it, so that the style can add its own
  // frame to the text width. For a 300 px text and no margins, `inner` is 305 before that.
  QStyleOptionFrame opt;
  opt.initFrom(e);
  opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
  opt.state |= QStyle::State_Sunken;
  const QMargins text_ = e->textMargins(), contents = e->contentsMargins();
  // 2 px each side inside the frame, as the edit lays out its text, and one for the cursor.
  const int inner = e->fontMetrics().horizontalAdvance(text) + 4 + 1 + text_.left() + text_.right() +
                    contents.left() + contents.right();
  // Only the width is used; the height from sizeHint just completes the size the style expects.
  return e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, e->sizeHint().height()), e).width();
}

// The longest line a description edit can get: a status text with a test's detail number, or
// with the time of a synchronisation before it, or the two correction times.
QString WidestDescription(const QFontMetrics& fm) {
  QString status;
  // A status code is one byte, so trying all 256 covers every text StatusText can return. Widths
  // are compared in pixels of the given font, because the text with the most characters need not
  // be the widest.
  for (int code = 0; code < 256; ++code) {
    const QString t = gsm::StatusText(code);
    if (fm.horizontalAdvance(t) > fm.horizontalAdvance(status)) status = t;
  }
  // Stands in for any date and time, as digits have equal width in usual interface fonts.
  const QString stamp = QStringLiteral("[00-00-0000 00:00:00]");
  QString widest;
  // -32768 is the longest value the 16-bit detail number can take.
  for (const QString& t : {status + QStringLiteral(" (-32768)"), stamp + QLatin1Char(' ') + status,
                           stamp + QStringLiteral("  =>  ") + stamp})
    if (fm.horizontalAdvance(t) > fm.horizontalAdvance(widest)) widest = t;
  return widest;
}

void Paint(QWidget* w, gsm::TPanelColor c) {
  const QString name = ColorName(c);
  // The property keeps the colour's name readable on the widget, with "btnface" for the uncoloured
  // state.
  w->setProperty("panelColor", name.isEmpty() ? QStringLiteral("btnface") : name);
  // The rule has no selector, so Qt also applies it to child widgets. A channel panel without a
  // colour of its own, and the two arrow labels, therefore take on the colour of StatPanel. An
  // empty sheet removes the widget's own colour.
  w->setStyleSheet(name.isEmpty() ? QString() : QStringLiteral("background-color: %1;").arg(name));
}

}  // namespace

TTestGSMForm::TTestGSMForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TestGSMForm"));
  setWindowTitle(QStringLiteral("Результаты тестов"));
  // CustomizeWindowHint drops the default title-bar buttons, and only the title is asked for
  // again, so the title bar offers no close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  auto* grid = new QGridLayout(this);
  const auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
  };
  CurKodEdit = edit("CurKodEdit");
  CurDescrEdit = edit("CurDescrEdit");
  TestKodEdit = edit("TestKodEdit");
  TestDescrEdit = edit("TestDescrEdit");
  ProfileEdit = edit("ProfileEdit");
  ProfileDescEdit = edit("ProfileDescEdit");
  SyncKodEdit = edit("SyncKodEdit");
  SyncDescEdit = edit("SyncDescEdit");
  SuccessSyncKodEdit = edit("SuccessSyncKodEdit");
  SuccessSyncDescEdit = edit("SuccessSyncDescEdit");
  SuccessTimeEdit = edit("SuccessTimeEdit");
  // One line per grid row: caption in column 0, code in column 1, description in column 2. A new
  // pair also needs an entry in ShowTexts.
  const struct {
    const char* caption;
    QLineEdit *kod, *descr;
  } rows[] = {
      {"Текущая передача:", CurKodEdit, CurDescrEdit},
      {"Тестовая передача:", TestKodEdit, TestDescrEdit},
      {"Текущий профиль:", ProfileEdit, ProfileDescEdit},
      {"Синхронизация времени:", SyncKodEdit, SyncDescEdit},
      {"Синхронизация времени (успешная):", SuccessSyncKodEdit, SuccessSyncDescEdit},
  };
  QFont bold = font();
  bold.setBold(true);
  int row = 0;
  for (const auto& r : rows) {
    auto* label = new QLabel(QString::fromUtf8(r.caption), this);
    label->setFont(bold);
    grid->addWidget(label, row, 0);
    r.kod->setMaximumWidth(60);
    grid->addWidget(r.kod, row, 1);
    grid->addWidget(r.descr, row, 2);
    ++row;
  }
  // The time has no code or caption, so it sits alone in the description column. The row counter
  // goes from 5 to 6, which puts the panels in row 6 and the buttons in row 7.
  grid->addWidget(SuccessTimeEdit, row++, 2);
  // One edit is measured for all six, as they are created alike. This has to precede setFixedSize,
  // which takes its size from these minimum widths.
  const int descriptionWidth = EditWidthFor(SuccessTimeEdit, WidestDescription(SuccessTimeEdit->fontMetrics()));
  for (QLineEdit* e : {CurDescrEdit, TestDescrEdit, ProfileDescEdit, SyncDescEdit, SuccessSyncDescEdit, SuccessTimeEdit})
    e->setMinimumWidth(descriptionWidth);

  StatPanel = new QFrame(this);
  StatPanel->setObjectName(QStringLiteral("StatPanel"));
  auto* panels = new QHBoxLayout(StatPanel);
  // Panels appear from left to right in the order of the calls below, between the two arrow
  // labels.
  const auto panel = [this, panels](const char* name, const char* caption) {
    auto* p = new QLabel(QString::fromLatin1(caption), StatPanel);
    p->setObjectName(QString::fromLatin1(name));
    p->setFrameShape(QFrame::Panel);
    p->setFrameShadow(QFrame::Sunken);
    p->setAlignment(Qt::AlignCenter);
    p->setMinimumWidth(60);
    panels->addWidget(p);
    return p;
  };
  auto* left = new QLabel(QStringLiteral("<"), StatPanel);
  left->setFont(bold);
  panels->addWidget(left);
  CSDPanel = panel("CSDPanel", "CSD");
  TCPPanel = panel("TCPPanel", "TCP");
  NTPPanel = panel("NTPPanel", "NTP");
  SMSPanel = panel("SMSPanel", "SMS");
  SendPanel = panel("SendPanel", "SEND");
  auto* right = new QLabel(QStringLiteral(">"), StatPanel);
  right->setFont(bold);
  panels->addWidget(right);
  // The window has a fixed size: the panels and the restart button keep their room while hidden.
  QSizePolicy keep = StatPanel->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  StatPanel->setSizePolicy(keep);
  // Stays hidden until ShowChannels is given flags.
  StatPanel->hide();
  grid->addWidget(StatPanel, row, 0, 1, 3);

  auto* buttons = new QHBoxLayout;
  NeedResetBtn = new QPushButton(QStringLiteral("Перезапуск\nGSM-модема"), this);
  NeedResetBtn->setObjectName(QStringLiteral("NeedResetBtn"));
  // The variable is reused, but loaded with the button's own policy first, so the frame's policy
  // is not carried over.
  keep = NeedResetBtn->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  NeedResetBtn->setSizePolicy(keep);
  NeedResetBtn->hide();
  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  buttons->addWidget(NeedResetBtn);
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  grid->addLayout(buttons, row + 1, 0, 1, 3);
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(NeedResetBtn, &QPushButton::clicked, this, [this] { NeedResetBtnClick(); });
  // Must come last: the size is taken once from the finished layout, and widgets added later would
  // not enlarge the window.
  setFixedSize(sizeHint());
}

void TTestGSMForm::ShowTexts(const gsm::TMonitorTexts& t) {
  // The pairs point into `t` and are used only within this call, so nothing refers to the caller's
  // texts afterwards.
  const std::pair<QLineEdit*, const QString*> texts[] = {
      {ProfileEdit, &t.Profile},       {ProfileDescEdit, &t.ProfileDesc},
      {CurKodEdit, &t.CurKod},         {CurDescrEdit, &t.CurDescr},
      {TestKodEdit, &t.TestKod},       {TestDescrEdit, &t.TestDescr},
      {SyncKodEdit, &t.SyncKod},       {SyncDescEdit, &t.SyncDescr},
      {SuccessSyncKodEdit, &t.SuccessSyncKod}, {SuccessSyncDescEdit, &t.SuccessSyncDescr},
      {SuccessTimeEdit, &t.SuccessTime}};
  for (const auto& [edit, text] : texts) {
    edit->setText(*text);
    edit->setCursorPosition(0);  // a text read from its start, should it ever be too long
  }
}

void TTestGSMForm::ShowChannels(const std::uint8_t* flags) {
  // A null pointer means there are no channel flags for this meter or turn: the panels and the
  // restart button both disappear, and the return below comes before anything reads the flags.
  // Otherwise `flags` must point to ChannelFlagsSize bytes.
  NeedResetBtn->setVisible(flags != nullptr);
  StatPanel->setVisible(flags != nullptr);
  if (!flags) return;
  const gsm::TChannelLooks l = gsm::ChannelLooks(flags);
  // The frame's colour is the background that uncoloured panels show, so its state affects more
  // than its own border.
  Paint(StatPanel, l.Stat);
  const std::pair<QLabel*, const gsm::TPanelLook*> panels[] = {
      {CSDPanel, &l.Csd}, {TCPPanel, &l.Tcp}, {NTPPanel, &l.Ntp}, {SMSPanel, &l.Sms}, {SendPanel, &l.Send}};
  for (const auto& [panel, look] : panels) {
    Paint(panel, look->Color);
    // An empty caption means no change, so the panel keeps the text of an earlier turn, or its
    // initial one, while its colour is renewed each time.
    if (!look->Caption.isEmpty()) panel->setText(look->Caption);
  }
}
