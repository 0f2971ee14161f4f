// Where windows open: the saved frame fitted onto the screens, and dialogs on the main window's
// screen.
#include "main_window_fixture.h"
#include "window_place.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QScreen>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace {

const QList<QRect> OneScreen{{0, 0, 1280, 1024}};
// Two monitors side by side, the right one lower and with a panel at its top.
const QList<QRect> TwoScreens{{0, 0, 1280, 1024}, {1280, 124, 1024, 744}};
const QSize Minimum(800, 600);

struct TFitCase {
  const char* Name;
  const QList<QRect>* Areas;
  QRect Saved;
  QRect Fitted;
};
std::ostream& operator<<(std::ostream& os, const TFitCase& c) { return os << c.Name; }

class FittedOntoScreens : public ::testing::TestWithParam<TFitCase> {};

TEST_P(FittedOntoScreens, KeepsWhatLiesOnThemAndBringsTheRestOntoTheNearest) {
  const TFitCase& c = GetParam();
  EXPECT_EQ(::FittedOntoScreens(c.Saved, *c.Areas, Minimum), c.Fitted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FittedOntoScreens,
    ::testing::Values(
        TFitCase{"OnTheScreen", &OneScreen, {100, 50, 820, 620}, {100, 50, 820, 620}},
        TFitCase{"GrownToTheLeastSize", &OneScreen, {100, 50, 300, 200}, {100, 50, 800, 600}},
        TFitCase{"PartlyOffMovedOn", &OneScreen, {900, 700, 820, 620}, {460, 404, 820, 620}},
        TFitCase{"WhollyOffMovedOntoTheNearest", &OneScreen, {-3000, 100, 800, 600}, {0, 100, 800, 600}},
        TFitCase{"LargerThanTheScreenCut", &OneScreen, {-40, -20, 1600, 1200}, {0, 0, 1280, 1024}},
        TFitCase{"AcrossBothMonitorsKept", &TwoScreens, {900, 200, 800, 600}, {900, 200, 800, 600}},
        TFitCase{"WiderThanEitherKept", &TwoScreens, {400, 200, 1600, 600}, {400, 200, 1600, 600}},
        TFitCase{"OverTheLowerMonitorsGapMovedOntoTheOneHoldingMost", &TwoScreens, {1300, 0, 800, 600},
                 {1300, 124, 800, 600}},
        TFitCase{"OffTheRightMonitorCutToIt", &TwoScreens, {2000, 300, 1200, 900}, {1280, 124, 1024, 744}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Bounds from a damaged settings file, near the limits of an int: a frame reaching past them lies
// off the screen or is larger than it, and is fitted as such.
TEST(SavedFrame, BoundsPastAnIntAreFittedOntoTheScreen) {
  constexpr int Max = std::numeric_limits<int>::max(), Min = std::numeric_limits<int>::min();
  const struct {
    int Left, Top, Width, Height;
    QRect Fitted;
  } cases[] = {
      {100, 60, Max, Max, {0, 0, 1280, 1024}},
      {Max, Max, 900, 650, {380, 374, 900, 650}},
      {Max - 10, 60, 900, 650, {380, 60, 900, 650}},
      {Min, Min, 900, 650, {0, 0, 900, 650}},
      {Min, 60, Max, 650, {0, 60, 1280, 650}},
      {-100, -60, Min, Min, {0, 0, 800, 600}},
      {100, 60, 900, 650, {100, 60, 900, 650}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Left << "," << c.Top << " " << c.Width << "x" << c.Height);
    EXPECT_EQ(::FittedOntoScreens(SavedFrame(c.Left, c.Top, c.Width, c.Height), OneScreen, Minimum), c.Fitted);
    const QRect onTwo = ::FittedOntoScreens(SavedFrame(c.Left, c.Top, c.Width, c.Height), TwoScreens, Minimum);
    EXPECT_TRUE(AreaHoldingMost(onTwo, TwoScreens).contains(onTwo)) << onTwo.x() << "," << onTwo.y();
  }
}

TEST(AreaHoldingMost, TheOneSharingMostElseTheNearest) {
  EXPECT_EQ(AreaHoldingMost({1000, 200, 800, 600}, TwoScreens), TwoScreens[1]);
  EXPECT_EQ(AreaHoldingMost({800, 200, 800, 600}, TwoScreens), TwoScreens[0]);
  EXPECT_EQ(AreaHoldingMost({3000, 200, 800, 600}, TwoScreens), TwoScreens[1]);
  EXPECT_EQ(AreaHoldingMost({-900, 200, 800, 600}, TwoScreens), TwoScreens[0]);
}

// A dialog of the program opens wholly on the screen, also over a main window partly off it.
TEST_F(TMainWindowFixture, DialogOpensOnTheScreenOfAMainWindowPartlyOffIt) {
  form = std::make_unique<TMainForm>();
  form->ShowOnScreen();
  const QRect area = form->screen()->availableGeometry();
  form->move(area.right() - 200, area.top() + 100);
  QDeadlineTimer deadline(60000);
  while (form->frameGeometry().left() != area.right() - 200 && !deadline.hasExpired()) QApplication::processEvents();
  ASSERT_FALSE(area.contains(form->frameGeometry()));
  for (QWidget* owner : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(form.get())}) {
    QDialog dialog(owner);
    dialog.resize(400, 300);
    dialog.show();
    EXPECT_TRUE(area.contains(dialog.frameGeometry())) << (owner ? "owned" : "without owner");
    // Over the visible part of its owner, as far as the screen lets it.
    EXPECT_EQ(dialog.frameGeometry().right(), area.right());
  }
}

}  // namespace
