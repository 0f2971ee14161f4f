// The main window as velmar shows it on a real X server under the window managers of common
// desktops, looked at from outside through the X protocol and driven as a user drives it: the
// mouse and keys through the XTEST extension, maximise and restore also as a task bar asks them.
#include "ini_file.h"
#include "metersim.h"
#include "x_display.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace {

const char* const Caption = "Сервис для электросчетчика ";
const QByteArray WaitCaption = QByteArrayLiteral("Подождите !!!");

std::string Text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

using xtest::TChild;
using xtest::TScreenSetup;
using xtest::TXDisplay;
using xtest::WaitMs;

// A program folder of velmar's, with the bounds a former run saved.
class TProgramDir {
 public:
  explicit TProgramDir(const char* saved = "") {
    if (*saved) Write("velmar.cfg", QByteArray("[MainForm]\r\n") + saved);
  }
  void Write(const char* name, const QByteArray& content) {
    QFile f(Dir.filePath(QLatin1String(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  QString Path() const { return Dir.path(); }
  // [MainForm] State and the bounds as the closed program saved them.
  std::pair<int, QRect> Saved() const {
    TIniFile ini(Dir.filePath(QStringLiteral("velmar.cfg")));
    const auto get = [&](const char* key) { return ini.ReadInteger(QStringLiteral("MainForm"), QLatin1String(key), -1); };
    return {get("State"), QRect(get("Left"), get("Top"), get("Width"), get("Height"))};
  }

 private:
  QTemporaryDir Dir;
};

class TVelmarOnX {
 public:
  // `started` runs once the process is up, before its window is waited for.
  TVelmarOnX(TXDisplay& x, const TProgramDir& dir, const std::function<void(qint64)>& started = {}) : X(x) {
    QProcessEnvironment env = x.Environment(dir.Path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VELMAR_PROGRAM_DIR"), dir.Path() + QLatin1Char('/'));
    env.remove(QStringLiteral("VELMAR_NONINTERACTIVE"));
    Velmar.process.setProcessEnvironment(env);
    Velmar.process.setWorkingDirectory(dir.Path());
    Velmar.process.setProcessChannelMode(QProcess::ForwardedChannels);
    Velmar.process.start(QStringLiteral(VELMAR_EXE), {});
    if (!Velmar.process.waitForStarted(WaitMs)) return;
    const qint64 pid = Velmar.process.processId();
    if (started) started(pid);
    std::optional<xcb_window_t> w;
    // Mapped normal, or iconic when it starts minimised.
    if (!x.WaitFor([&] { return (w = x.Client(pid, Caption)).has_value() && x.WmState(*w) != 0; })) return;
    Window = *w;
  }
  bool Started() const { return Window != XCB_WINDOW_NONE; }
  // Closed as by the title bar's close button; it saves its bounds.
  bool Close() {
    X.Close(Window);
    return Velmar.process.waitForFinished(WaitMs) && Velmar.process.exitCode() == 0;
  }
  qint64 Pid() { return Velmar.process.processId(); }

  xcb_window_t Window = XCB_WINDOW_NONE;

 private:
  TXDisplay& X;
  TChild Velmar;
};

// Velmar and the window manager have handled all that was sent to them, and what they sent in
// answer.
bool Settled(TXDisplay& x, xcb_window_t window, const QDeadlineTimer& deadline) {
  const auto left = [&] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)); };
  return x.Idle(window, left()) && x.ManagerIdle(left()) && x.Idle(window, left());
}

// The condition holds, and still holds once everything is handled: bounds passed through on the
// way do not count.
bool Holds(TXDisplay& x, xcb_window_t window, const std::function<bool()>& condition) {
  const QDeadlineTimer deadline(WaitMs);
  bool settled = false;
  while (!settled && !deadline.hasExpired() && x.WaitFor(condition, deadline.remainingTime()))
    settled = Settled(x, window, deadline) && condition();
  return settled;
}

// The frame stands where expected, not maximised, with the window inside it.
void ExpectFrame(TXDisplay& x, xcb_window_t window, const QRect& expected, const std::string& when) {
  QRect frame, inside;
  EXPECT_TRUE(Holds(x, window, [&] {
    frame = x.FrameBounds(window);
    inside = x.Bounds(window);
    return !x.Maximised(window) && x.WmState(window) == 1 && frame == expected && frame.contains(inside);
  })) << when << ": frame " << Text(frame) << ", window " << Text(inside) << ", expected frame " << Text(expected);
}

// Maximised, the frame fills the width the window manager leaves, and lies on the screen.
void ExpectMaximised(TXDisplay& x, xcb_window_t window, const std::string& when) {
  QRect frame;
  const QRect area = x.WorkArea();
  EXPECT_TRUE(Holds(x, window, [&] {
    frame = x.FrameBounds(window);
    return x.Maximised(window) && frame.width() >= area.width() && x.ScreenRect().contains(x.Bounds(window));
  })) << when << ": frame " << Text(frame) << " in the work area " << Text(area);
}

// [MainForm] as a former run saved it, and the frame the window opens at from it.
struct TSavedCase {
  const char* Saved;
  QRect Frame;
};

// Started from the folder, the window opens normal at the frame; closed, it saves that frame.
void ExpectOpensAndSavesBack(TXDisplay& x, const TProgramDir& dir, const QRect& frame, const std::string& when) {
  TVelmarOnX velmar(x, dir);
  ASSERT_TRUE(velmar.Started()) << when << ": the main window was not mapped";
  ExpectFrame(x, velmar.Window, frame, when);
  ASSERT_TRUE(velmar.Close()) << when << ": velmar did not close";
  EXPECT_EQ(dir.Saved(), std::make_pair(1, frame)) << when << ": saved " << Text(dir.Saved().second);
}

// How the user maximises and restores: the title bar's double click, or a task bar's request.
enum class TWay { TitleBar, Request };
const char* Name(TWay way) { return way == TWay::TitleBar ? "title bar" : "request"; }

void ToggleMaximised(TXDisplay& x, xcb_window_t w, TWay way, bool on) {
  if (way == TWay::Request) {
    x.SetMaximised(w, on);
    return;
  }
  // A busy xfwm4 or metacity may take the two clicks for two single ones: the user, seeing
  // nothing happen, double-clicks again.
  for (int tries = 0; tries < 3; ++tries) {
    x.DoubleClick(x.TitleBar(w));
    if (Settled(x, w, QDeadlineTimer(WaitMs)) && x.Maximised(w) == on) return;
  }
}

struct TPlacementCase {
  const char* Name;
  QSize Screen;
  // [MainForm] as saved by a former run; empty on the first start.
  const char* Saved;
  // Where the frame must stand when not maximised; the same bounds are saved on close.
  QRect Frame;
  // The state it was saved in: 1 normal, 2 minimised, 3 maximised.
  int State = 1;
};

std::ostream& operator<<(std::ostream& os, const TPlacementCase& c) { return os << c.Name; }

const TPlacementCase PlacementCases[] = {
    {"FirstStartOn800x600", {800, 600}, "", {0, 0, 800, 600}},
    {"FirstStartOn1024x768", {1024, 768}, "", {224, 107, 800, 600}},
    {"SavedPlaceThatFits", {1024, 768}, "State=1\r\nLeft=100\r\nTop=50\r\nWidth=820\r\nHeight=620\r\n",
     {100, 50, 820, 620}},
    {"SavedPlacePartlyOffTheScreen", {1024, 768}, "State=1\r\nLeft=600\r\nTop=400\r\nWidth=820\r\nHeight=620\r\n",
     {204, 148, 820, 620}},
    {"SavedPlaceLargerThanTheScreen", {800, 600}, "State=1\r\nLeft=-40\r\nTop=-20\r\nWidth=1024\r\nHeight=768\r\n",
     {0, 0, 800, 600}},
    // Saved on a larger screen: the window manager's restore brings it back onto this one.
    {"SavedMaximised", {800, 600}, "State=3\r\nLeft=100\r\nTop=50\r\nWidth=820\r\nHeight=620\r\n", {0, 0, 800, 600}, 3},
    {"SavedMinimised", {1024, 768}, "State=2\r\nLeft=100\r\nTop=50\r\nWidth=820\r\nHeight=620\r\n", {100, 50, 820, 620}, 2},
};

class MainWindowPlacement : public ::testing::TestWithParam<std::tuple<std::string, TPlacementCase>> {};

// Opened at its fitted bounds, maximised and restored twice by the title bar and by a task bar's
// request, it comes back to the same frame each time; closed, it saves that frame, also while
// maximised.
TEST_P(MainWindowPlacement, OpensFittedAndComesBackToItsFrame) {
  const QString wm = QString::fromStdString(std::get<0>(GetParam()));
  const TPlacementCase& c = std::get<1>(GetParam());
  TProgramDir dir(c.Saved);
  TXDisplay x(TScreenSetup{c.Screen}, dir.Path(), wm);
  ASSERT_TRUE(x.Ready) << "no X server with " << wm.toStdString();

  // xfwm4, kwin and mutter maximise a window whose frame fills the area they leave to windows,
  // any program's; kwin and mutter then place it anew when it is restored, kwin wholly on the
  // screen, mutter where it likes.
  const bool fills = c.Frame.size() == x.WorkArea().size();
  const bool kwin = wm == QLatin1String("kwin_x11"), mutter = wm == QLatin1String("mutter");
  const bool maximisedByTheManager = (wm == QLatin1String("xfwm4") || kwin || mutter) && fills;
  const bool placedOnRestore = (kwin || mutter) && fills;
  if (c.State == 1) {
    TVelmarOnX velmar(x, dir);
    ASSERT_TRUE(velmar.Started()) << "the main window was not mapped";
    if (maximisedByTheManager)
      ExpectMaximised(x, velmar.Window, "opened");
    else
      ExpectFrame(x, velmar.Window, c.Frame, "opened");
    ASSERT_TRUE(velmar.Close()) << "velmar did not close";
    EXPECT_EQ(dir.Saved(), std::make_pair(maximisedByTheManager ? 3 : 1, c.Frame)) << "saved " << Text(dir.Saved().second);
  }

  TVelmarOnX velmar(x, dir);
  ASSERT_TRUE(velmar.Started()) << "the main window was not mapped";
  const xcb_window_t w = velmar.Window;
  if (c.State == 3 || maximisedByTheManager) {
    ExpectMaximised(x, w, "opened again");
    x.SetMaximised(w, false);
  } else if (c.State == 2) {
    EXPECT_TRUE(Holds(x, w, [&] { return x.WmState(w) == 3; })) << "not opened minimised";
    x.Activate(w);
  }
  // Where the window comes back to from now on.
  QRect normal = c.Frame;
  if (placedOnRestore)
    EXPECT_TRUE(Holds(x, w, [&] {
      normal = x.FrameBounds(w);
      return !x.Maximised(w) && x.WmState(w) == 1 && (mutter || x.ScreenRect().contains(normal));
    })) << "restored to " << Text(normal) << ", not wholly on the screen";
  else
    ExpectFrame(x, w, c.Frame, "opened again");
  for (TWay way : {TWay::TitleBar, TWay::Request})
    for (int round = 1; round <= 2; ++round) {
      const std::string when = std::string(Name(way)) + ", round " + std::to_string(round);
      ToggleMaximised(x, w, way, true);
      ExpectMaximised(x, w, "maximised by " + when);
      ToggleMaximised(x, w, way, false);
      ExpectFrame(x, w, normal, "restored by " + when);
    }
  x.SetMaximised(w, true);
  ExpectMaximised(x, w, "maximised before the close");
  ASSERT_TRUE(velmar.Close()) << "velmar did not close";
  EXPECT_EQ(dir.Saved(), std::make_pair(3, normal)) << "saved " << Text(dir.Saved().second);
}

INSTANTIATE_TEST_SUITE_P(
    Managers, MainWindowPlacement,
    ::testing::Combine(::testing::ValuesIn(xtest::WindowManagers), ::testing::ValuesIn(PlacementCases)),
    [](const auto& info) {
      return std::get<0>(info.param) + "_" + std::get<1>(info.param).Name;
    });

class MainWindowUnderManager : public ::testing::TestWithParam<std::string> {
 protected:
  // Velmar started from `dir` on a screen of this size under the manager, its frame at `frame`.
  void Open(const TProgramDir& dir, QSize screen, const QRect& frame) {
    X = std::make_unique<TXDisplay>(screen, dir.Path(), QString::fromStdString(GetParam()));
    ASSERT_TRUE(X->Ready) << "no X server with " << GetParam();
    Velmar = std::make_unique<TVelmarOnX>(*X, dir);
    ASSERT_TRUE(Velmar->Started()) << "the main window was not mapped";
    ExpectFrame(*X, Velmar->Window, frame, "opened");
  }
  std::unique_ptr<TXDisplay> X;
  std::unique_ptr<TVelmarOnX> Velmar;
};

// The user may leave the window partly off the screen: it stays where it was dropped, also when
// minimised and brought back and when dragged again, and that place is saved.
TEST_P(MainWindowUnderManager, StaysWhereTheUserDropsIt) {
  TProgramDir dir("State=1\r\nLeft=100\r\nTop=100\r\nWidth=800\r\nHeight=600\r\n");
  ASSERT_NO_FATAL_FAILURE(Open(dir, QSize(1024, 768), QRect(100, 100, 800, 600)));
  TXDisplay& x = *X;
  const xcb_window_t w = Velmar->Window;

  QRect dropped;
  const auto drag = [&](QPoint by) {
    const QPoint title = x.TitleBar(w);
    x.Drag(w, title, title + by);
    // Where the window manager put it when the button was let go, before velmar could answer.
    ASSERT_TRUE(x.ManagerIdle());
    dropped = x.FrameBounds(w);
    ASSERT_GT(dropped.right(), 1024 + 100) << "the drag left the window at " << Text(dropped);
    ExpectFrame(x, w, dropped, "dropped");
  };
  ASSERT_NO_FATAL_FAILURE(drag(QPoint(300, 0)));
  x.Minimise(w);
  ASSERT_TRUE(x.WaitFor([&] { return x.WmState(w) == 3; })) << "not minimised";
  x.Activate(w);
  ExpectFrame(x, w, dropped, "brought back");
  ASSERT_NO_FATAL_FAILURE(drag(QPoint(-40, 30)));
  ASSERT_TRUE(Velmar->Close()) << "velmar did not close";
  EXPECT_EQ(dir.Saved(), std::make_pair(1, dropped)) << "saved " << Text(dir.Saved().second);
}

// The wait window opens wholly on the screen while the main window lies partly off it, so its
// Cancel is in reach of the mouse.
TEST_P(MainWindowUnderManager, WaitWindowOpensOnTheScreenBesideAMainWindowPartlyOff) {
  metersim::MeterSim sim;
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureText("address 5\n", &error)) << error;
  const uint16_t port = sim.StartTcp();
  ASSERT_NE(port, 0);
  sim.SetFault({metersim::FaultKind::Silence});
  TProgramDir dir;
  // The silent meter would end the read only long after every wait here.
  dir.Write("connection.cfg", QStringLiteral("XPort[5](127.0.0.1,%1,600000,0,2000)\r\n").arg(port).toLatin1());
  ASSERT_NO_FATAL_FAILURE(Open(dir, QSize(1280, 1024), QRect(352, 107, 800, 600)));
  TXDisplay& x = *X;
  const xcb_window_t w = Velmar->Window;
  // Held near the left end of the title bar, so that the pointer stays clear of the screen's edge,
  // where kwin tiles a window dropped there.
  const QPoint title = x.TitleBar(w) - QPoint(300, 0);
  x.Drag(w, title, title + QPoint(600, 0));
  ASSERT_TRUE(Holds(x, w, [&] { return x.FrameBounds(w).right() > 1280 + 300; })) << Text(x.FrameBounds(w));

  // Read, from the keyboard, in the main window.
  x.Click(x.TitleBar(w));
  ASSERT_TRUE(x.WaitFor([&] { return x.Focus() == w; })) << "the main window took no focus";
  // The manager has let go of the click (metacity grabs the keyboard while a title bar is held)
  // and Qt has taken the focus, so the keys reach the window.
  ASSERT_TRUE(Settled(x, w, QDeadlineTimer(WaitMs)));
  x.Key(0x72 /* r */, {0xffe3 /* Control_L */});
  std::optional<xcb_window_t> wait;
  ASSERT_TRUE(x.WaitFor([&] { return (wait = x.ShownClient(Velmar->Pid(), WaitCaption)).has_value(); }))
      << "no wait window";
  QRect frame;
  EXPECT_TRUE(Holds(x, *wait, [&] {
    frame = x.FrameBounds(*wait);
    return x.WorkArea().contains(frame);
  })) << "wait window's frame " << Text(frame) << " beside the main window's " << Text(x.FrameBounds(w));
}

// Started again and again, each time from what the last run saved, the window opens at the frame
// it was left at and saves it back unchanged: in the middle of the screen and at its top edge.
TEST_P(MainWindowUnderManager, OpensWhereItWasLeftStartAfterStart) {
  const TSavedCase cases[] = {
      {"State=1\r\nLeft=100\r\nTop=60\r\nWidth=900\r\nHeight=650\r\n", {100, 60, 900, 650}},
      {"State=1\r\nLeft=100\r\nTop=0\r\nWidth=900\r\nHeight=650\r\n", {100, 0, 900, 650}},
  };
  for (const auto& c : cases) {
    TProgramDir dir(c.Saved);
    TXDisplay x(QSize(1280, 1024), dir.Path(), QString::fromStdString(GetParam()));
    ASSERT_TRUE(x.Ready) << "no X server with " << GetParam();
    for (int start = 1; start <= 4 && !HasFailure(); ++start)
      ExpectOpensAndSavesBack(x, dir, c.Frame, Text(c.Frame) + ", start " + std::to_string(start));
  }
}

// A manager too busy to tell the frame before the window is shown (held still while velmar
// starts) frames it afterwards: the frame still opens at its saved bounds, also when the window
// starts minimised and is brought back, or maximised and is restored.
TEST_P(MainWindowUnderManager, OpensAtItsFrameWhenTheManagerTellsItLate) {
  const QRect frame(100, 60, 900, 650);
  for (const int state : {1, 2, 3}) {
    SCOPED_TRACE(state == 1 ? "normal" : state == 2 ? "minimised" : "maximised");
    const QByteArray saved =
        QStringLiteral("State=%1\r\nLeft=100\r\nTop=60\r\nWidth=900\r\nHeight=650\r\n").arg(state).toLatin1();
    TProgramDir dir(saved.constData());
    TXDisplay x(QSize(1280, 1024), dir.Path(), QString::fromStdString(GetParam()));
    ASSERT_TRUE(x.Ready) << "no X server with " << GetParam();
    // Held in its loop, never inside a grab of the server.
    ASSERT_TRUE(x.ManagerIdle());
    x.HoldManager(true);
    // Held until velmar has given up asking and made its window.
    TVelmarOnX velmar(x, dir, [&](qint64 pid) {
      EXPECT_TRUE(x.WaitFor([&] { return x.TopLevel(pid, Caption).has_value(); })) << "no window made";
      x.HoldManager(false);
    });
    ASSERT_TRUE(velmar.Started()) << "the main window was not mapped";
    const xcb_window_t w = velmar.Window;
    if (state == 2) {
      EXPECT_TRUE(Holds(x, w, [&] { return x.WmState(w) == 3; })) << "not opened minimised";
      x.Activate(w);
    } else if (state == 3) {
      ExpectMaximised(x, w, "opened");
      x.SetMaximised(w, false);
    }
    ExpectFrame(x, w, frame, "opened");
    ASSERT_TRUE(velmar.Close()) << "velmar did not close";
    EXPECT_EQ(dir.Saved(), std::make_pair(1, frame)) << "saved " << Text(dir.Saved().second);
  }
}

INSTANTIATE_TEST_SUITE_P(Managers, MainWindowUnderManager, ::testing::ValuesIn(xtest::WindowManagers),
                         [](const auto& info) { return info.param; });

// Two monitors side by side (an Xorg server with the dummy driver, split by RandR): a frame that
// lies on them, across both too, opens where it was saved; one off them comes onto the nearest.
TEST(MainWindowOnTwoMonitors, SavedFramesAcrossBothAreKept) {
  const TSavedCase cases[] = {
      {"State=1\r\nLeft=900\r\nTop=100\r\nWidth=800\r\nHeight=600\r\n", {900, 100, 800, 600}},
      {"State=1\r\nLeft=400\r\nTop=100\r\nWidth=1600\r\nHeight=700\r\n", {400, 100, 1600, 700}},
      {"State=1\r\nLeft=2400\r\nTop=100\r\nWidth=800\r\nHeight=600\r\n", {1760, 100, 800, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Saved);
    TProgramDir dir(c.Saved);
    TXDisplay x(TScreenSetup{{2560, 1024}, {{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}}}, dir.Path(),
                QStringLiteral("openbox"));
    ASSERT_TRUE(x.Ready) << "no Xorg server with two monitors";
    ExpectOpensAndSavesBack(x, dir, c.Frame, "opened");
  }
}

// A damaged settings file whose bounds reach past the limits of an int gives a window wholly on
// the screen, and sane bounds saved.
TEST(MainWindowFromADamagedFile, BoundsPastAnIntOpenOnTheScreen) {
  const TSavedCase cases[] = {
      {"State=1\r\nLeft=100\r\nTop=60\r\nWidth=2147483647\r\nHeight=2147483647\r\n", {0, 0, 1024, 768}},
      {"State=1\r\nLeft=2147483647\r\nTop=2147483647\r\nWidth=900\r\nHeight=650\r\n", {124, 118, 900, 650}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Saved);
    TProgramDir dir(c.Saved);
    TXDisplay x(QSize(1024, 768), dir.Path(), QStringLiteral("openbox"));
    ASSERT_TRUE(x.Ready) << "no X server with openbox";
    ExpectOpensAndSavesBack(x, dir, c.Frame, "opened");
  }
}

// The window manager's own panel is left free: a frame saved over it opens above it.
TEST(MainWindowBesideAPanel, SavedFrameOverTheTaskBarOpensAboveIt) {
  TProgramDir dir("State=1\r\nLeft=100\r\nTop=160\r\nWidth=800\r\nHeight=600\r\n");
  TXDisplay x(TScreenSetup{{1024, 768}, {}, true}, dir.Path(), QStringLiteral("icewm"));
  ASSERT_TRUE(x.Ready) << "no X server with icewm";
  QRect area;
  ASSERT_TRUE(x.WaitFor([&] { return (area = x.WorkArea()).height() < 768; })) << "no task bar";
  TVelmarOnX velmar(x, dir);
  ASSERT_TRUE(velmar.Started()) << "the main window was not mapped";
  ExpectFrame(x, velmar.Window, QRect(100, area.bottom() + 1 - 600, 800, 600), "opened");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
