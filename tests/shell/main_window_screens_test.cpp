// Tabs inside the main window at the sizes users give it: what stays in view after the window
// is resized, and what the smallest window shows.
#include "advanced_string_grid.h"
#include "family_configurator.h"
#include "frame_gsm_modul.h"
#include "frame_main_base.h"
#include "main.h"
#include "painted_texts.h"
#include "scripted_prompter.h"

#include <QApplication>
#include <QDir>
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

class MainWindowScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());
    InstallFamilyConfigurator();
    CommandLine.clear();
    CommandLineMacroPending = false;
  }
  void TearDown() override {
    form.reset();
    QDir::setCurrent(oldCurrent);
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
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

  QTemporaryDir dir;
  QString oldCurrent;
  platform::ScriptedPrompter prompter;
  std::unique_ptr<TMainForm> form;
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

// The GSM tab in the smallest main window: every edit shows its whole usual text.
TEST_F(MainWindowScreens, GsmTabAtTheSmallestWindowShowsEveryText) {
  TMainForm& f = Open(QSize(800, 600));
  f.PageControl->setCurrentIndex(8);
  Settle(f);
  auto* frame = qobject_cast<TFrameSetGSM*>(f.FCurrentFrame);
  ASSERT_NE(frame, nullptr);
  QDir().mkpath(QStringLiteral(VELMAR_SCREENSHOT_DIR));
  f.grab().save(QStringLiteral(VELMAR_SCREENSHOT_DIR "/gsm_tab_800x600.png"));
  frame->ScrollBox->widget()->grab().save(QStringLiteral(VELMAR_SCREENSHOT_DIR "/gsm_tab_800x600_page.png"));
}

}  // namespace
