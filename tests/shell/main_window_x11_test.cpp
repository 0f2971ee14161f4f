// The main window as velmar shows it on a real X server with a window manager: a virtual
// screen of its own (Xvfb) with openbox on it, looked at from outside through the X protocol.
#include "ini_file.h"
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
#include <optional>
#include <ostream>

namespace {

const char* const Caption = "Сервис для электросчетчика ";

std::string Text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

using xtest::TChild;
using xtest::TXDisplay;
using xtest::WaitMs;

struct TPlacementCase {
  const char* Name;
  QSize Screen;
  // [MainForm] as saved by a former run; empty on the first start.
  const char* Saved;
  // Where the frame must stand when not maximised; the same bounds are saved on close.
  QRect Frame;
  bool StartsMaximised = false;
};

std::ostream& operator<<(std::ostream& os, const TPlacementCase& c) { return os << c.Name; }

class MainWindowOnX11 : public ::testing::TestWithParam<TPlacementCase> {
 protected:
  // Starts velmar in the program folder `dir` and waits for its main window to be mapped.
  void Start(TXDisplay& x, const QString& dir, TChild& velmar, xcb_window_t& window) {
    QProcessEnvironment env = x.Environment(dir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VELMAR_PROGRAM_DIR"), dir + QLatin1Char('/'));
    env.remove(QStringLiteral("VELMAR_NONINTERACTIVE"));
    velmar.process.setProcessEnvironment(env);
    velmar.process.setWorkingDirectory(dir);
    velmar.process.setProcessChannelMode(QProcess::ForwardedChannels);
    velmar.process.start(QStringLiteral(VELMAR_EXE), {});
    ASSERT_TRUE(velmar.process.waitForStarted(WaitMs));
    const qint64 pid = velmar.process.processId();
    std::optional<xcb_window_t> w;
    ASSERT_TRUE(x.WaitFor([&] { return (w = x.ShownClient(pid, Caption)).has_value(); })) << "the main window was not mapped";
    window = *w;
  }
  void Close(TXDisplay& x, TChild& velmar, xcb_window_t window) {
    x.Close(window);
    ASSERT_TRUE(velmar.process.waitForFinished(WaitMs)) << "velmar did not close";
  }
  // Velmar and openbox have handled all that was sent to them, and what they sent in answer.
  static bool Settled(TXDisplay& x, xcb_window_t window, const QDeadlineTimer& deadline) {
    const auto left = [&] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)); };
    return x.Idle(window, left()) && x.ManagerIdle(left()) && x.Idle(window, left());
  }
  // The condition holds, and still holds once everything is handled: bounds passed through on the
  // way do not count.
  static bool Holds(TXDisplay& x, xcb_window_t window, const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(WaitMs);
    bool settled = false;
    while (!settled && !deadline.hasExpired() && x.WaitFor(condition, deadline.remainingTime()))
      settled = Settled(x, window, deadline) && condition();
    return settled;
  }
  // The frame stands where expected, not maximised, with the window inside it.
  void ExpectFrame(TXDisplay& x, xcb_window_t window, const QRect& expected, const char* when) {
    QRect frame, inside;
    EXPECT_TRUE(Holds(x, window, [&] {
      frame = x.FrameBounds(window);
      inside = x.Bounds(window);
      return !x.Maximised(window) && frame == expected && frame.contains(inside);
    })) << when << ": frame " << Text(frame) << ", window " << Text(inside) << ", expected frame " << Text(expected);
  }
};

TEST_P(MainWindowOnX11, FrameLiesOnTheScreenAlsoMaximised) {
  const TPlacementCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  if (*c.Saved) {
    QFile cfg(dir.filePath(QStringLiteral("velmar.cfg")));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write(QByteArray("[MainForm]\r\n") + c.Saved);
  }
  TXDisplay x(c.Screen, dir.path());
  ASSERT_TRUE(x.Ready) << "no X server with a window manager";
  xcb_window_t w = XCB_WINDOW_NONE;

  if (!c.StartsMaximised) {
    TChild velmar;
    ASSERT_NO_FATAL_FAILURE(Start(x, dir.path(), velmar, w));
    ExpectFrame(x, w, c.Frame, "opened");
    ASSERT_NO_FATAL_FAILURE(Close(x, velmar, w));
    TIniFile ini(dir.filePath(QStringLiteral("velmar.cfg")));
    const auto get = [&](const char* key) { return ini.ReadInteger(QStringLiteral("MainForm"), QLatin1String(key), -1); };
    EXPECT_EQ(get("State"), 1);
    const QRect saved(get("Left"), get("Top"), get("Width"), get("Height"));
    EXPECT_EQ(saved, c.Frame) << "saved " << Text(saved);
  }

  TChild velmar;
  ASSERT_NO_FATAL_FAILURE(Start(x, dir.path(), velmar, w));
  if (!c.StartsMaximised) ExpectFrame(x, w, c.Frame, "opened again");
  x.SetMaximised(w, true);
  QRect frame, inside;
  // Maximised, the frame fills the screen's width; the status bar is the window's bottom edge.
  ASSERT_TRUE(Holds(x, w, [&] {
    frame = x.FrameBounds(w);
    inside = x.Bounds(w);
    return x.Maximised(w) && frame.width() == c.Screen.width() && x.ScreenRect().contains(frame) &&
           x.ScreenRect().contains(inside);
  })) << "maximised: frame " << Text(frame) << ", window " << Text(inside) << " on a screen of "
      << c.Screen.width() << "x" << c.Screen.height();
  if (c.StartsMaximised) {
    // Restored by the user, whatever the window manager tells first: the state, the bounds of the
    // frame or those of the window.
    x.DoubleClick(x.TitleBar(w));
    ExpectFrame(x, w, c.Frame, "restored");
  }
  Close(x, velmar, w);
}

// Only the window manager's own placing is put right: the user may drag the window partly off
// the screen, and it stays where it was dropped.
TEST_F(MainWindowOnX11, UserMayDragTheWindowPartlyOffTheScreen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile cfg(dir.filePath(QStringLiteral("velmar.cfg")));
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
  cfg.write("[MainForm]\r\nLeft=100\r\nTop=100\r\nWidth=800\r\nHeight=600\r\nState=1\r\n");
  cfg.close();
  TXDisplay x(QSize(1024, 768), dir.path());
  ASSERT_TRUE(x.Ready) << "no X server with a window manager";
  TChild velmar;
  xcb_window_t w = XCB_WINDOW_NONE;
  ASSERT_NO_FATAL_FAILURE(Start(x, dir.path(), velmar, w));
  ExpectFrame(x, w, QRect(100, 100, 800, 600), "opened");
  const QPoint title = x.TitleBar(w);
  x.Drag(title, title + QPoint(300, 0));
  QRect frame;
  EXPECT_TRUE(Holds(x, w, [&] {
    frame = x.FrameBounds(w);
    return frame.size() == QSize(800, 600) && frame.right() >= 1024 + 100;
  })) << "dragged: frame " << Text(frame);
  Close(x, velmar, w);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MainWindowOnX11,
    ::testing::Values(
        TPlacementCase{"FirstStartOn800x600", {800, 600}, "", {0, 0, 800, 600}},
        TPlacementCase{"FirstStartOn1024x768", {1024, 768}, "", {224, 107, 800, 600}},
        TPlacementCase{"SavedPlaceThatFits", {1024, 768}, "State=1\r\nLeft=100\r\nTop=50\r\nWidth=820\r\nHeight=620\r\n",
                       {100, 50, 820, 620}},
        TPlacementCase{"SavedPlacePartlyOffTheScreen", {1024, 768},
                       "State=1\r\nLeft=600\r\nTop=400\r\nWidth=820\r\nHeight=620\r\n", {204, 148, 820, 620}},
        TPlacementCase{"SavedPlaceLargerThanTheScreen", {800, 600},
                       "State=1\r\nLeft=-40\r\nTop=-20\r\nWidth=1024\r\nHeight=768\r\n", {0, 0, 800, 600}},
        TPlacementCase{"SavedMaximised", {800, 600},
                       "State=3\r\nLeft=100\r\nTop=50\r\nWidth=820\r\nHeight=620\r\n", {0, 0, 800, 600}, true}),
    [](const ::testing::TestParamInfo<TPlacementCase>& info) { return std::string(info.param.Name); });

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
