// Tabs inside the main window at the sizes users give it: what stays in view after the window
// is resized, and what the smallest window shows.
#include "advanced_string_grid.h"
#include "family_configurator.h"
#include "frame_gsm_modul.h"
#include "frame_main_base.h"
#include "main.h"
#include "main_window_fixture.h"
#include "painted_texts.h"
#include "scripted_prompter.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindowScreens : public TMainWindowFixture {
 protected:
  TMainForm& Open(QSize size) {
    form = std::make_unique<TMainForm>();
    form->resize(size);
    form->show();
    form->FormActivate();
    QApplication::processEvents();
    return *form;
  }
  static void Settle(TMainForm& f) {
    QApplication::processEvents();
    f.update();
    QApplication::processEvents();
  }
};

// The current values grid after the window was resized while another tab was shown: when the tab
// comes back, each column is client width ÷ column count − 1 wide and the last ends in view.
TEST_F(MainWindowScreens, CurrentValuesColumnsFitTheGridAfterAResizeOnAnotherTab) {
  const QSize sizes[] = {{1280, 800}, {900, 650}, {1400, 800}};
  for (const QSize& size : sizes) {
    TMainForm& f = Open(QSize(1280, 800));
    auto* frame = qobject_cast<TFrameMainBase*>(f.FCurrentFrame);
    ASSERT_NE(frame, nullptr);
    f.PageControl->setCurrentIndex(1);
    Settle(f);
    f.resize(size);
    Settle(f);
    f.PageControl->setCurrentIndex(0);
    Settle(f);
    TAdvancedStringGrid* g = frame->asgMomentary;
    const int client = g->ClientWidth();
    const int cols = g->ColCount();
    EXPECT_EQ(client, g->width() - 2 * g->frameWidth()) << size.width();
    EXPECT_LE(g->mapTo(&f, QPoint(g->width(), 0)).x(), f.width()) << size.width();
    for (int c = 0; c < cols; ++c) EXPECT_EQ(g->columnWidth(c), client / cols - 1) << size.width() << " column " << c;
    EXPECT_LE(g->columnViewportPosition(cols - 1) + g->columnWidth(cols - 1), client) << size.width();
    QDir().mkpath(QStringLiteral(VELMAR_SCREENSHOT_DIR));
    f.grab().save(QStringLiteral(VELMAR_SCREENSHOT_DIR "/current_after_resize_%1.png").arg(size.width()));
    form.reset();
  }
}

// The GSM tab in the smallest main window: every edit is wide enough for its usual text, and the
// captions and units of the time-correction line stay beside their edits.
TEST_F(MainWindowScreens, GsmTabAtTheSmallestWindowShowsEveryTextOnItsLine) {
  TMainForm& f = Open(QSize(800, 600));
  f.PageControl->setCurrentIndex(8);
  Settle(f);
  auto* frame = qobject_cast<TFrameSetGSM*>(f.FCurrentFrame);
  ASSERT_NE(frame, nullptr);
  frame->btnEditDstClick();  // the recipient's edit takes the list's place
  const struct {
    QLineEdit* Edit;
    const char* Text;
  } usual[] = {{frame->SmtpServerEdit, "smtp.mail.ru"},      {frame->SmtpPortEdit, "65535"},
               {frame->SmtpUserEdit, "meter.20014455"},      {frame->SmtpPasswordEdit, "Pa55word"},
               {frame->MailFromNameEdit, "Подстанция 12"},   {frame->MailFromEdit, "meter@energo.ru"},
               {frame->ApnEdit, "internet.mts.ru"},          {frame->ApnUserEdit, "mts"},
               {frame->ApnPasswordEdit, "mts"},              {frame->ServerPortEdit, "10001"},
               {frame->RepeatTimeoutEdit, "65535"},          {frame->ExchangeTimeoutEdit, "65535"},
               {frame->ServerTimeoutEdit, "65535"},          {frame->SmsEdit, "65535"},
               {frame->NTPServerEdit, "pool.ntp.org"},       {frame->NTPPortEdit, "123"},
               {frame->UTCEdit, "+12"},                      {frame->SyncTimeEdit, "168"},
               {frame->AboveTimeEdit, "65535"},              {frame->BelowTimeEdit, "65535"},
               {frame->MailToEdit, "+79161234567"}};
  for (const auto& u : usual) {
    QLineEdit* e = u.Edit;
    e->setText(QString::fromUtf8(u.Text));
    // What the line edit needs around its text, from the style.
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
    const QFontMetrics fm = e->fontMetrics();
    const QSize need = e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt,
                                                    QSize(fm.horizontalAdvance(e->text()) + 4, fm.height()), e);
    EXPECT_TRUE(e->isVisible()) << e->objectName().toStdString();
    EXPECT_GE(e->width(), need.width()) << e->objectName().toStdString() << " shows " << e->width() << " px of "
                                        << need.width();
  }
  Settle(f);

  // Captions in painting order with their baselines, in the group's coordinates.
  QWidget* group = frame->GroupBox5;
  const std::vector<TPaintedText> texts = PaintedTexts(group);
  const auto caption = [&](const QString& text, int nth = 0) -> const TPaintedText* {
    for (const TPaintedText& t : texts)
      if (t.Text == text && nth-- == 0) return &t;
    return nullptr;
  };
  const auto line = [&](QWidget* w) { return QRect(w->mapTo(group, QPoint(0, 0)), w->size()); };
  const TPaintedText* lessThan = caption(QStringLiteral("с  и меньше"));
  ASSERT_NE(lessThan, nullptr);
  const TPaintedText* unit = caption(QStringLiteral("с"));
  ASSERT_NE(unit, nullptr);
  const QRect above = line(frame->AboveTimeEdit), below = line(frame->BelowTimeEdit);
  // "[1] с  и меньше [60] с": the unit of the lower bound follows its edit on its line.
  EXPECT_GE(lessThan->At.x(), above.right());
  EXPECT_LE(lessThan->At.x() + group->fontMetrics().horizontalAdvance(lessThan->Text), below.left());
  EXPECT_GE(unit->At.x(), below.right());
  EXPECT_EQ(lessThan->At.y(), unit->At.y());
  for (const TPaintedText* t : {lessThan, unit}) {
    EXPECT_GT(t->At.y(), above.top()) << t->Text.toStdString();
    EXPECT_LT(t->At.y(), above.bottom()) << t->Text.toStdString();
  }
  EXPECT_EQ(above.top(), below.top());
  // Each caption of the group is painted whole inside the group.
  for (const TPaintedText& t : texts)
    EXPECT_LE(t.At.x() + group->fontMetrics().horizontalAdvance(t.Text), group->width()) << t.Text.toStdString();

  frame->MailToCancelBtnClick();
  Settle(f);
  QDir().mkpath(QStringLiteral(VELMAR_SCREENSHOT_DIR));
  f.grab().save(QStringLiteral(VELMAR_SCREENSHOT_DIR "/gsm_tab_800x600.png"));
  frame->ScrollBox->widget()->grab().save(QStringLiteral(VELMAR_SCREENSHOT_DIR "/gsm_tab_800x600_page.png"));
}

}  // namespace
