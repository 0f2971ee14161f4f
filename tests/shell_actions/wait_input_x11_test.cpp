// What a user's input does while the line is in use, on a real X server with a window manager
// (Xvfb and openbox): the main window runs in this process on the xcb platform, the test meter
// answers slowly over TCP, and a second thread is the user, clicking through the XTEST extension.
#include "x_main_window_fixture.h"

#include "line_hold.h"
#include "metersim.h"
#include "wait_form.h"
#include "x_display.h"
#include "x_test_main.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include <atomic>
#include <functional>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

const QByteArray WaitCaption = QByteArrayLiteral("Подождите !!!");
const QByteArray AboutCaption = QByteArrayLiteral("О программе");
// A slow meter: the link waits this long for every answer.
constexpr int AnswerDelayMs = 100;
// Reads of a step that runs until the user is done; the cap only ends a failed test.
constexpr int ReadCap = 600;

// The windows that were shown while a user held the line, the wait window aside.
class TShownInsideWait : public QObject {
 public:
  QStringList Names;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->isWidgetType() && TLineHold::Taken()) {
      auto* w = static_cast<QWidget*>(o);
      if (w->isWindow() && !qobject_cast<TWaitForm*>(w))
        Names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return false;
  }
};

class WaitInputOnX11 : public MainWindowOnXTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartOnX("address 5\nread 17 = \"SIM-3PH-TEST    \"\n", 1000));
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    metersim::Fault slow(metersim::FaultKind::Delay);
    slow.delayMs = AnswerDelayMs;
    Sim.SetFault(slow);
    qApp->installEventFilter(&Shown);
  }
  void TearDown() override {
    qApp->removeEventFilter(&Shown);
    MainWindowOnXTest::TearDown();
  }
  // Reads until the user has done what the test is about.
  void ReadUntilUserDone() {
    for (int i = 0; i < ReadCap && !UserDone; ++i) Device.ReadParam(17);
  }
  // The "Помощь" item of the menu bar, in the main window.
  QPoint HelpItem() const {
    QMenuBar* bar = Form->menuBar();
    return bar->mapTo(Form.get(), bar->actionGeometry(Form->mnuHelp->menuAction()).center());
  }
  // "О программе..." in the opened "Помощь" menu.
  QPoint AboutItem() const {
    Form->mnuHelp->ensurePolished();
    return Form->mnuHelp->actionGeometry(Form->mnuAbout).center();
  }

  TShownInsideWait Shown;
  std::atomic<bool> UserDone{false};
};

TEST_F(WaitInputOnX11, AboutBoxAskedForDuringAReadDoesNotOpenInsideIt) {
  const QPoint help = HelpItem(), about = AboutItem();
  // Shown for real if it is ever asked for.
  Prompter.dialogAnswers.push_back([](QDialog& d) { return d.exec(); });
  Frame()->OnRead = [this] { ReadUntilUserDone(); };
  bool waitShown = false, menuOpened = false, wentOn = false;
  std::thread user([&] {
    xtest::TXClient x(XServer->Name);
    waitShown = x.WaitFor([&] { return x.ShownClient(Pid, WaitCaption).has_value(); });
    const size_t before = Sim.RequestCount();
    x.Click(x.OnScreen(Main, help));
    // Where the menu opens, the user goes on to its item.
    std::optional<xcb_window_t> popup;
    x.WaitFor([&] { return (popup = x.Popup()).has_value() || Sim.RequestCount() >= before + 3; });
    if (popup) {
      menuOpened = true;
      x.Click(x.OnScreen(*popup, about));
      x.WaitFor([&] { return x.ShownClient(Pid, AboutCaption).has_value(); });
    }
    // The Read goes on: requests keep reaching the meter.
    wentOn = Sim.WaitForRequests(Sim.RequestCount() + 3, xtest::WaitMs);
    UserDone = true;
    // A box that opened inside the Read holds it there; closed, so that the test ends.
    if (const auto box = x.ShownClient(Pid, AboutCaption)) x.Close(*box);
  });
  const bool done = ExecuteAction(QStringLiteral("Read"));
  user.join();

  EXPECT_TRUE(waitShown);
  EXPECT_FALSE(menuOpened) << "the menu opened inside the Read";
  EXPECT_TRUE(wentOn) << "the Read stopped";
  EXPECT_TRUE(done) << BoxTexts().join('\n').toStdString();
  EXPECT_EQ(Shown.Names, QStringList());
  QCoreApplication::processEvents();
  EXPECT_EQ(Prompter.dialogTitles, std::vector<QString>());
}

TEST_F(WaitInputOnX11, MenuClickedDuringAPollTickOpensOnlyAfterTheTick) {
  const QPoint help = HelpItem();
  Frame()->OnAutoRead = [this] { ReadUntilUserDone(); };
  bool wentOn = false, openedInside = false;
  std::thread user([&] {
    xtest::TXClient x(XServer->Name);
    Sim.WaitForRequests(1, xtest::WaitMs);
    x.Click(x.OnScreen(Main, help));
    // The tick goes on; the click waits for its end.
    wentOn = Sim.WaitForRequests(Sim.RequestCount() + 3, xtest::WaitMs);
    openedInside = x.Popup().has_value();
    UserDone = true;
  });
  Form->TimerTimer();
  user.join();

  EXPECT_TRUE(wentOn) << "the tick stopped";
  EXPECT_FALSE(openedInside) << "the menu opened inside the tick";
  EXPECT_EQ(Shown.Names, QStringList());
  // Once the line is free, the click is carried out.
  EXPECT_TRUE(XServer->WaitFor([&] {
    QCoreApplication::processEvents();
    return Form->mnuHelp->isVisible();
  })) << "the click was lost";
  Form->mnuHelp->close();
}

TEST_F(WaitInputOnX11, WaitWindowCannotBeMinimisedAwayAndItsCancelOrEscEndsTheRead) {
  std::mutex m;
  QPoint cancel, status;
  Frame()->OnRead = [&] {
    if (auto* w = dynamic_cast<TWaitForm*>(WaitForm)) {
      const std::lock_guard<std::mutex> lock(m);
      cancel = w->Button->geometry().center();
      status = w->stStatus->geometry().center();
    }
    ReadUntilUserDone();
  };
  const struct {
    const char* What;
    std::function<void(xtest::TXClient&, xcb_window_t, QPoint cancel, QPoint status)> Press;
  } cases[] = {
      {"Cancel", [](xtest::TXClient& x, xcb_window_t w, QPoint cancel, QPoint) { x.Click(x.OnScreen(w, cancel)); }},
      {"Esc",
       [](xtest::TXClient& x, xcb_window_t w, QPoint, QPoint status) {
         // Into the window first, as a user does whose keys went elsewhere.
         x.Click(x.OnScreen(w, status));
         x.WaitFor([&] { return x.Focus() == w; });
         x.Key(0xff1b);
       }},
  };
  for (const auto& c : cases) {
    UserDone = false;
    Sim.ClearRequests();
    Prompter.boxes.clear();
    bool minimise = true, maximise = true, handled = false, back = false;
    std::thread user([&] {
      xtest::TXClient x(XServer->Name);
      std::optional<xcb_window_t> wait;
      if (!x.WaitFor([&] { return (wait = x.ShownClient(Pid, WaitCaption)).has_value(); })) {
        UserDone = true;
        return;
      }
      minimise = x.HasAtom(*wait, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MINIMIZE");
      maximise = x.HasAtom(*wait, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MAXIMIZE_HORZ") ||
                 x.HasAtom(*wait, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MAXIMIZE_VERT");
      // Minimised all the same, with its owner or by itself, as a task bar or the window
      // manager's keys do it.
      x.Minimise(Main);
      x.Minimise(*wait);
      handled = x.ManagerIdle();
      back = x.WaitFor([&] { return x.WmState(*wait) == 1 && x.Viewable(*wait); });
      if (!back) {
        UserDone = true;
        return;
      }
      // The Read's first request goes out after it has noted where its controls are.
      Sim.WaitForRequests(1, xtest::WaitMs);
      QPoint atCancel, atStatus;
      {
        const std::lock_guard<std::mutex> lock(m);
        atCancel = cancel;
        atStatus = status;
      }
      c.Press(x, *wait, atCancel, atStatus);
    });
    const bool done = ExecuteAction(QStringLiteral("Read"));
    user.join();

    EXPECT_FALSE(minimise) << c.What << ": the wait window offers a minimise button";
    EXPECT_FALSE(maximise) << c.What << ": the wait window offers a maximise button";
    EXPECT_TRUE(handled) << c.What;
    EXPECT_TRUE(back) << c.What << ": the wait window stayed minimised";
    EXPECT_FALSE(done) << c.What;
    EXPECT_FALSE(UserDone) << c.What << ": the Read ended without Cancel";
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Ошибка: Обмен прерван пользователем !")}) << c.What;
  }
}

}  // namespace

int main(int argc, char** argv) { return xtest::RunOnXServer(argc, argv, XServer); }
