// The main window as velmar shows it on a real X server with a window manager: a virtual
// screen of its own (Xvfb) with openbox on it, looked at from outside through the X protocol.
#include "ini_file.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace {

constexpr int WaitMs = 30000;
const char* const Caption = "Сервис для электросчетчика ";

std::string Text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Stops a process it started, by its own id, at the end of the test.
struct TChild {
  QProcess process;
  ~TChild() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
      process.kill();
      process.waitForFinished(10000);
    }
  }
};

// An X server on a display number nobody else uses, with openbox managing it.
class TXDisplay {
 public:
  TXDisplay(QSize screen, const QString& home) : Screen(screen) {
    Xvfb.process.setProgram(QStringLiteral("Xvfb"));
    // The server picks a free display itself and writes its number to standard output.
    Xvfb.process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"),
                               QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    Xvfb.process.setProcessChannelMode(QProcess::SeparateChannels);
    Xvfb.process.start();
    const QDeadlineTimer deadline(WaitMs);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired() && Xvfb.process.waitForReadyRead(deadline.remainingTime()))
      out += Xvfb.process.readAllStandardOutput();
    if (!out.contains('\n')) return;
    Name = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    Conn = xcb_connect(Name.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(Conn)) return;
    Root = xcb_setup_roots_iterator(xcb_get_setup(Conn)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(Conn, Root, XCB_CW_EVENT_MASK, &mask);

    QProcessEnvironment env = Environment(home);
    Openbox.process.setProcessEnvironment(env);
    Openbox.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Openbox.process.setStandardOutputFile(QProcess::nullDevice());
    Openbox.process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    Ready = WaitFor([this] { return Property(Root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).size() == 1; });
  }
  ~TXDisplay() {
    if (Conn) xcb_disconnect(Conn);
  }

  QProcessEnvironment Environment(const QString& home) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Name);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
  }

  // Waits for the condition, looking again whenever the server reports something.
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs = WaitMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
      if (deadline.hasExpired() || xcb_connection_has_error(Conn)) return false;
      xcb_flush(Conn);
      pollfd fd{xcb_get_file_descriptor(Conn), POLLIN, 0};
      // Not every change is an event of ours (a client inside its frame), so look at least
      // every 50 ms.
      poll(&fd, 1, 50);
      while (xcb_generic_event_t* e = xcb_poll_for_event(Conn)) free(e);
    }
    return true;
  }

  xcb_atom_t Atom(const char* name) {
    auto* r = xcb_intern_atom_reply(Conn, xcb_intern_atom(Conn, 0, strlen(name), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return atom;
  }

  std::vector<uint32_t> Property(xcb_window_t w, const char* name, xcb_atom_t type) {
    auto* r = xcb_get_property_reply(Conn, xcb_get_property(Conn, 0, w, Atom(name), type, 0, 1024), nullptr);
    std::vector<uint32_t> values;
    if (r && r->format == 32) {
      const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
      values.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return values;
  }

  QByteArray TextProperty(xcb_window_t w, const char* name) {
    auto* r = xcb_get_property_reply(Conn, xcb_get_property(Conn, 0, w, Atom(name), Atom("UTF8_STRING"), 0, 1024),
                                     nullptr);
    QByteArray text;
    if (r && r->format == 8)
      text = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    return text;
  }

  // The managed, mapped window of the process with the main window's caption.
  std::optional<xcb_window_t> MainWindow(qint64 pid) {
    for (uint32_t w : Property(Root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
      const std::vector<uint32_t> p = Property(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
      if (p.size() != 1 || p[0] != pid || TextProperty(w, "_NET_WM_NAME") != Caption) continue;
      auto* a = xcb_get_window_attributes_reply(Conn, xcb_get_window_attributes(Conn, w), nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      free(a);
      if (viewable) return w;
    }
    return std::nullopt;
  }

  // The window's bounds on the screen.
  QRect Bounds(xcb_window_t w) {
    auto* g = xcb_get_geometry_reply(Conn, xcb_get_geometry(Conn, w), nullptr);
    auto* t = xcb_translate_coordinates_reply(Conn, xcb_translate_coordinates(Conn, w, Root, 0, 0), nullptr);
    QRect r;
    if (g && t) r = QRect(t->dst_x, t->dst_y, g->width, g->height);
    free(g);
    free(t);
    return r;
  }

  // The bounds of the window manager's frame: the client's ancestor just below the root.
  QRect FrameBounds(xcb_window_t w) {
    for (;;) {
      auto* t = xcb_query_tree_reply(Conn, xcb_query_tree(Conn, w), nullptr);
      if (!t) return QRect();
      const xcb_window_t parent = t->parent;
      free(t);
      if (parent == Root || parent == XCB_WINDOW_NONE) break;
      w = parent;
    }
    auto* g = xcb_get_geometry_reply(Conn, xcb_get_geometry(Conn, w), nullptr);
    QRect r;
    if (g) r = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    free(g);
    return r;
  }

  bool Maximised(xcb_window_t w) {
    const std::vector<uint32_t> s = Property(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
    const xcb_atom_t v = Atom("_NET_WM_STATE_MAXIMIZED_VERT"), h = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    return std::find(s.begin(), s.end(), v) != s.end() && std::find(s.begin(), s.end(), h) != s.end();
  }

  // As the title bar's button: a request to the window manager.
  void SetMaximised(xcb_window_t w, bool on) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = Atom("_NET_WM_STATE");
    m.data.data32[0] = on ? 1 : 0;  // add or remove
    m.data.data32[1] = Atom("_NET_WM_STATE_MAXIMIZED_VERT");
    m.data.data32[2] = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    m.data.data32[3] = 1;  // from an application
    xcb_send_event(Conn, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(Conn);
  }

  // As the title bar's close button.
  void Close(xcb_window_t w) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = Atom("WM_PROTOCOLS");
    m.data.data32[0] = Atom("WM_DELETE_WINDOW");
    m.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(Conn, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(Conn);
  }

  QRect ScreenRect() const { return QRect(QPoint(0, 0), Screen); }

  const QSize Screen;
  QString Name;
  xcb_connection_t* Conn = nullptr;
  xcb_window_t Root = XCB_WINDOW_NONE;
  bool Ready = false;

 private:
  // Declared after the server, openbox is stopped first.
  TChild Xvfb;
  TChild Openbox;
};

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
    ASSERT_TRUE(x.WaitFor([&] { return (w = x.MainWindow(pid)).has_value(); })) << "the main window was not mapped";
    window = *w;
  }
  void Close(TXDisplay& x, TChild& velmar, xcb_window_t window) {
    x.Close(window);
    ASSERT_TRUE(velmar.process.waitForFinished(WaitMs)) << "velmar did not close";
  }
  void ExpectFrame(TXDisplay& x, xcb_window_t window, const QRect& expected, const char* when) {
    QRect frame;
    EXPECT_TRUE(x.WaitFor([&] { return !x.Maximised(window) && (frame = x.FrameBounds(window)) == expected; }))
        << when << ": frame " << Text(frame) << ", expected " << Text(expected);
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
  EXPECT_TRUE(x.WaitFor([&] {
    frame = x.FrameBounds(w);
    inside = x.Bounds(w);
    return x.Maximised(w) && frame.width() == c.Screen.width() && x.ScreenRect().contains(frame) &&
           x.ScreenRect().contains(inside);
  })) << "maximised: frame " << Text(frame) << ", window " << Text(inside) << " on a screen of "
      << c.Screen.width() << "x" << c.Screen.height();
  if (c.StartsMaximised) {
    x.SetMaximised(w, false);
    ExpectFrame(x, w, c.Frame, "restored");
  }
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
