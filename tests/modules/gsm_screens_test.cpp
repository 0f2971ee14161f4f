// What the GSM screens give their contents: the monitor window's rows, captions and texts, and
// the tab's profile grid, offscreen at the sizes a user has.
#include "frame_gsm_modul.h"
#include "gsm_core.h"
#include "painted_texts.h"
#include "test_gsm_form.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// The widest of the module's status texts in `fm`.
QString WidestStatus(const QFontMetrics& fm) {
  // Tries every one-byte code and measures in pixels, because the text with the most characters
  // need not be the widest. Among equals the first is kept.
  QString widest;
  for (int code = 0; code < 256; ++code)
    if (fm.horizontalAdvance(gsm::StatusText(code)) > fm.horizontalAdvance(widest)) widest = gsm::StatusText(code);
  return widest;
}

// True when `child` lies whole inside `top`.
bool Inside(QWidget* child, QWidget* top) {
  // The child's corner is mapped into the coordinates of `top`, so this works at any depth of
  // nesting. A child cut off by even one pixel fails.
  return top->rect().contains(QRect(child->mapTo(top, QPoint(0, 0)), child->size()));
}

// Fills the fields with the widest texts they may have to show, then measures the laid-out window
// instead of comparing images.
TEST(GsmScreens, TheMonitorWindowShowsEveryRowCaptionAndText) {
  TTestGSMForm form(nullptr);
  const QString status = WidestStatus(form.SyncDescEdit->fontMetrics());
  gsm::TMonitorTexts t;
  t.Profile = QStringLiteral("05");
  t.ProfileDesc = QStringLiteral("Синхронизация времени");
  t.CurKod = t.TestKod = t.SyncKod = t.SuccessSyncKod = QStringLiteral("00A8");
  t.CurDescr = t.SuccessSyncDescr = status;
  // -32768 is the lowest signed 16-bit number, and so the longest code that can follow the status.
  t.TestDescr = status + QStringLiteral(" (-32768)");
  t.SyncDescr = QStringLiteral("[17-12-2026 10:00:00] ") + status;
  t.SuccessTime = QStringLiteral("[17-12-2026 09:59:58]  =>  [17-12-2026 10:00:00]");
  form.ShowTexts(t);
  const std::uint8_t flags[2] = {0xFF, 0x02};
  form.ShowChannels(flags);
  form.show();
  // Lets the pending show and layout events run; the geometry read below isn't final before that.
  QApplication::processEvents();

  // Each text is seen from its first character to its last.
  for (QLineEdit* e : form.findChildren<QLineEdit*>()) {
    const QRect inside = e->contentsRect();
    const int y = inside.center().y();
    // The character under a point near the left edge must be the first, so the text isn't
    // scrolled. The same test near the right edge must give the end of the text, which proves that
    // it fits.
    EXPECT_EQ(e->cursorPositionAt(QPoint(inside.left() + 3, y)), 0) << e->objectName().toStdString();
    EXPECT_EQ(e->cursorPositionAt(QPoint(inside.right() - 3, y)), e->text().size()) << e->objectName().toStdString();
  }
  // The row of indicators and the two-line restart button have their full size in the window.
  for (QWidget* w : std::initializer_list<QWidget*>{form.StatPanel, form.NeedResetBtn, form.OkBtn}) {
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_GE(w->height(), w->sizeHint().height()) << w->objectName().toStdString();
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
    EXPECT_TRUE(Inside(w, &form)) << w->objectName().toStdString();
  }
  for (QLabel* p : {form.CSDPanel, form.TCPPanel, form.NTPPanel, form.SMSPanel, form.SendPanel}) {
    EXPECT_GE(p->width(), p->fontMetrics().horizontalAdvance(p->text())) << p->objectName().toStdString();
    EXPECT_GE(p->height(), p->sizeHint().height()) << p->objectName().toStdString();
    EXPECT_TRUE(Inside(p, &form)) << p->objectName().toStdString();
  }
  // With no flags, the size of a text with line breaks is the width of its longest line and the
  // height of all its lines.
  const QSize caption = form.NeedResetBtn->fontMetrics().size(0, form.NeedResetBtn->text());
  // The 4 spare pixels leave 2 on each side for the button's edge.
  EXPECT_GE(form.NeedResetBtn->height(), caption.height() + 4);
  EXPECT_GE(form.NeedResetBtn->width(), caption.width() + 4);
  // Creates missing parent directories too. The picture is for people to look at, and its saving
  // isn't checked.
  QDir().mkpath(QStringLiteral(VELMAR_SCREENSHOT_DIR));
  form.grab().save(QStringLiteral(VELMAR_SCREENSHOT_DIR "/gsm_monitor.png"));
}

TEST(GsmScreens, TheProfileGridShowsEveryRowAndColumnTitle) {
  // A wide page, where the columns share the space left over, and a narrow one, where the titles
  // still have to fit.
  for (const int width : {1600, 800}) {
    QWidget sheet;
    // The sheet owns the frame and deletes it at the end of each pass.
    auto* frame = new TFrameSetGSM(&sheet);
    sheet.resize(width, 900);
    frame->setGeometry(0, 0, width, 900);
    sheet.show();
    QApplication::processEvents();
    QTableWidget* grid = frame->sgParam;
    QHeaderView* header = grid->horizontalHeader();
    EXPECT_EQ(grid->columnWidth(0), 325);
    // The column titles are painted whole, each inside its column.
    QStringList painted, titles;
    const std::vector<TPaintedText> texts = PaintedTexts(header->viewport());
    for (const TPaintedText& t : texts) painted << t.Text;
    for (int c = 0; c < 8; ++c) titles << grid->horizontalHeaderItem(c)->text();
    // Equal lists mean that no title was shortened or left out. This has to stop the test on
    // failure, because texts[c] is indexed up to 7 below.
    ASSERT_EQ(painted, titles) << width;
    for (int c = 0; c < 8; ++c) {
      // The section's left and right edges, in the same viewport coordinates as the painted
      // positions.
      const int left = header->sectionViewportPosition(c), right = left + header->sectionSize(c);
      EXPECT_GE(texts[c].At.x(), left) << width << " " << titles[c].toStdString();
      EXPECT_LE(texts[c].At.x() + header->fontMetrics().horizontalAdvance(titles[c]), right)
          << width << " " << titles[c].toStdString();
    }
    // The seven other columns share what the first column and a reserve of 80 leave: (1600 - 325 -
    // 80) / 7 = 1195 / 7 = 170 in whole pixels.
    for (int c = 1; c < 8 && width == 1600; ++c) EXPECT_EQ(header->sectionSize(c), (1600 - 325 - 80) / 7);
    // Every row is in the grid's view; the page scrolls to reach it.
    const int last = grid->rowCount() - 1;
    EXPECT_EQ(grid->rowCount(), gsm::ProfileRowCount);
    EXPECT_GE(grid->viewport()->height(), grid->rowViewportPosition(last) + grid->rowHeight(last)) << width;
    // Row positions count from the scrolled view, so the check of the last row means something
    // only while the first row is at 0.
    EXPECT_EQ(grid->rowViewportPosition(0), 0);
    EXPECT_GE(grid->viewport()->width(), grid->columnViewportPosition(7) + grid->columnWidth(7)) << width;
    EXPECT_GE(frame->ScrollBox->widget()->height(), grid->geometry().bottom()) << width;
    if (width == 1600) {
      QDir().mkpath(QStringLiteral(VELMAR_SCREENSHOT_DIR));
      frame->ScrollBox->widget()->grab().save(QStringLiteral(VELMAR_SCREENSHOT_DIR "/gsm_tab.png"));
    }
  }
}

}  // namespace
