// The wait window: the swaying status line, the spinner and the Cancel flag.
#include "wait_form.h"

#include "device.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(WaitForm, StatusLineSwaysOneBlankPerTick) {
  TWaitForm form;
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Подождите !!!"));
  form.Timer1->stop();
  form.FStatusText = QStringLiteral("Чтение данных...");
  const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
  for (int pad : expected) {
    form.Timer1Timer();
    EXPECT_EQ(form.stStatus->text(), form.FStatusText + QString(pad, QLatin1Char(' ')));
  }
}

TEST(WaitForm, SpinnerTurnsThroughItsEightCharacters) {
  TWaitForm form;
  form.Timer1->stop();
  const QString turn[] = {QStringLiteral("—"), QStringLiteral("\\"), QStringLiteral("\\"), QStringLiteral("|"),
                          QStringLiteral("|"), QStringLiteral("/"),  QStringLiteral("/"),  QStringLiteral("—")};
  for (const QString& c : turn) {
    form.Timer1Timer();
    EXPECT_EQ(TWaitForm::SpinnerChar(form.FSpinIndex), c);
  }
  EXPECT_EQ(form.FSpinIndex, 0);
}

TEST(WaitForm, CancelOrEscSetsTheFlagAndTheFactoryMakesTheWindow) {
  InstallWaitForm();
  const struct {
    const char* what;
    std::function<void(TWaitForm&)> press;
  } cases[] = {
      {"Cancel", [](TWaitForm& w) { QTest::mouseClick(w.Button, Qt::LeftButton); }},
      {"Esc", [](TWaitForm& w) { QTest::keyClick(w.windowHandle(), Qt::Key_Escape); }},
  };
  for (const auto& c : cases) {
    {
      TWait wait;
      auto* form = dynamic_cast<TWaitForm*>(WaitForm);
      ASSERT_NE(form, nullptr);
      EXPECT_TRUE(form->isVisible());
      EXPECT_FALSE(WaitForm->FCancelled);
      c.press(*form);
      EXPECT_TRUE(WaitForm->FCancelled) << c.what;
      // Only its creator closes it.
      EXPECT_TRUE(form->isVisible()) << c.what;
    }
    EXPECT_EQ(WaitForm, nullptr);
  }
  platform::SetWaitFormFactory(nullptr);
}

TEST(WaitForm, ACreatorUnderAnothersWindowLeavesItUp) {
  InstallWaitForm();
  {
    TWait hangUp;
    const QPointer<TWaitForm> window = dynamic_cast<TWaitForm*>(WaitForm);
    ASSERT_FALSE(window.isNull());
    WaitForm->FStatusText = QStringLiteral("Разрыв связи...");
    {
      // Code that starts inside the hang-up works under its window and creates none.
      EXPECT_EQ(platform::CreateWaitForm(), nullptr);
      TWait nested;
      EXPECT_EQ(WaitForm, window.data());
    }
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(WaitForm, window.data());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(WaitForm->FStatusText, QStringLiteral("Разрыв связи..."));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, window->Button->geometry().center());
    EXPECT_TRUE(WaitForm->FCancelled);
  }
  EXPECT_EQ(WaitForm, nullptr);
  platform::SetWaitFormFactory(nullptr);
}

TEST(WaitForm, ALateWindowTakesNoInputUntilShownAndNeverComesUpOverABoxAskedMeanwhile) {
  InstallWaitForm();
  {
    TWait wait(1);
    auto* form = dynamic_cast<TWaitForm*>(WaitForm);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->TakesInput());
    // The operation asks something before the window is due; answered once the window has
    // found the box in front and put itself off.
    QDialog box;
    bool coveredBox = false;
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (!box.isVisible()) return;
      coveredBox = coveredBox || form->isVisible();
      if (coveredBox || form->ShowTimer->interval() != 1) box.accept();
    });
    answer.start();
    box.exec();
    answer.stop();
    EXPECT_FALSE(coveredBox);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->isVisible(); }));
    EXPECT_TRUE(form->TakesInput());
  }
  EXPECT_EQ(WaitForm, nullptr);
  platform::SetWaitFormFactory(nullptr);
}

TEST(WaitForm, MinimisedItComesBackWhileItIsUp) {
  TWaitForm form;
  form.setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isMinimized(); }));
  EXPECT_TRUE(form.isVisible());
}

}  // namespace
