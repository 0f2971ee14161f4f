#pragma once
// A real X server with a window manager for screen tests: a virtual screen of its own (Xvfb on a
// free display, or Xorg with the dummy driver for several monitors) with a window manager on it,
// looked at and driven from outside through the X protocol.
// Input is given as a user gives it: through the XTEST extension, to whatever window lies there.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMargins>
#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>

#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

// Only a fault reaches it: on a loaded machine a start of the server, openbox or velmar has
// taken several seconds.
constexpr int WaitMs = 60000;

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

// One connection to the server. Each thread that looks or clicks opens its own.
class TXClient {
 public:
  explicit TXClient(const QString& display = QString()) {
    if (!display.isEmpty()) Connect(display);
  }
  ~TXClient() {
    if (Conn) xcb_disconnect(Conn);
  }
  TXClient(const TXClient&) = delete;
  TXClient& operator=(const TXClient&) = delete;

  bool Connect(const QString& display) {
    Conn = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(Conn)) return false;
    Root = xcb_setup_roots_iterator(xcb_get_setup(Conn)).data->root;
    // Structure notify: a client answers a ping to the root window with that mask (Idle).
    const uint32_t mask =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(Conn, Root, XCB_CW_EVENT_MASK, &mask);
    return true;
  }

  // Waits for the condition, looking again whenever the server reports something.
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs = WaitMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
      if (deadline.hasExpired() || xcb_connection_has_error(Conn)) return false;
      xcb_flush(Conn);
      pollfd fd{xcb_get_file_descriptor(Conn), POLLIN, 0};
      // Not every change is an event of ours (a client inside its frame, a meter's request), so
      // look at least every 50 ms.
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

  bool HasAtom(xcb_window_t w, const char* property, const char* atom) {
    const std::vector<uint32_t> v = Property(w, property, XCB_ATOM_ATOM);
    return std::find(v.begin(), v.end(), Atom(atom)) != v.end();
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

  bool Viewable(xcb_window_t w) {
    auto* a = xcb_get_window_attributes_reply(Conn, xcb_get_window_attributes(Conn, w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return viewable;
  }

  // The managed window of the process with this caption, viewable or not.
  std::optional<xcb_window_t> Client(qint64 pid, const QByteArray& caption) {
    for (uint32_t w : Property(Root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
      const std::vector<uint32_t> p = Property(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
      if (p.size() == 1 && p[0] == pid && TextProperty(w, "_NET_WM_NAME") == caption) return w;
    }
    return std::nullopt;
  }

  // A top-level window of the process with this caption, managed or not.
  std::optional<xcb_window_t> TopLevel(qint64 pid, const QByteArray& caption) {
    auto* t = xcb_query_tree_reply(Conn, xcb_query_tree(Conn, Root), nullptr);
    if (!t) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(t);
    std::optional<xcb_window_t> found;
    for (int i = 0; i < xcb_query_tree_children_length(t) && !found; ++i) {
      const std::vector<uint32_t> p = Property(children[i], "_NET_WM_PID", XCB_ATOM_CARDINAL);
      if (p.size() == 1 && p[0] == pid && TextProperty(children[i], "_NET_WM_NAME") == caption) found = children[i];
    }
    free(t);
    return found;
  }

  // The managed, mapped window of the process with this caption.
  std::optional<xcb_window_t> ShownClient(qint64 pid, const QByteArray& caption) {
    const std::optional<xcb_window_t> w = Client(pid, caption);
    if (w && Viewable(*w)) return w;
    return std::nullopt;
  }

  // A menu that pops up (the window manager does not manage it), shown now.
  std::optional<xcb_window_t> Popup() {
    auto* t = xcb_query_tree_reply(Conn, xcb_query_tree(Conn, Root), nullptr);
    if (!t) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(t);
    std::optional<xcb_window_t> popup;
    for (int i = 0; i < xcb_query_tree_children_length(t) && !popup; ++i) {
      const xcb_window_t w = children[i];
      if (Viewable(w) && (HasAtom(w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_POPUP_MENU") ||
                          HasAtom(w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU")))
        popup = w;
    }
    free(t);
    return popup;
  }

  // ICCCM WM_STATE: 1 normal, 3 iconic (minimised), 0 withdrawn or not managed.
  uint32_t WmState(xcb_window_t w) {
    const std::vector<uint32_t> s = Property(w, "WM_STATE", Atom("WM_STATE"));
    return s.empty() ? 0 : s[0];
  }

  // Reports the window's property changes from now on, to WaitForChange.
  void Watch(xcb_window_t w) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(Conn, w, XCB_CW_EVENT_MASK, &mask);
    Sync();
  }

  // Waits for a change of the watched window's property.
  bool WaitForChange(xcb_window_t w, const char* property, int timeoutMs = WaitMs) {
    const xcb_atom_t atom = Atom(property);
    return WaitForEvent(
        [&](const xcb_generic_event_t* e) {
          const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
          return (e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && p->window == w && p->atom == atom;
        },
        QDeadlineTimer(timeoutMs));
  }

  // Waits for an event the server sends; the others are passed over.
  bool WaitForEvent(const std::function<bool(const xcb_generic_event_t*)>& matches, const QDeadlineTimer& deadline) {
    for (;;) {
      xcb_flush(Conn);
      while (xcb_generic_event_t* e = xcb_poll_for_event(Conn)) {
        const bool found = matches(e);
        free(e);
        if (found) return true;
      }
      if (deadline.hasExpired() || xcb_connection_has_error(Conn)) return false;
      pollfd fd{xcb_get_file_descriptor(Conn), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 50)));
    }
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

  // The bounds of the window manager's frame as the user sees it: the window grown by the
  // margins the manager tells (_NET_FRAME_EXTENTS; some draw invisible borders for resizing
  // beyond them); else the client's ancestor just below the root.
  QRect FrameBounds(xcb_window_t w) {
    const std::vector<uint32_t> m = Property(w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (m.size() == 4) return Bounds(w).marginsAdded(QMargins(int(m[0]), int(m[2]), int(m[1]), int(m[3])));
    xcb_window_t top = w;
    for (;;) {
      auto* t = xcb_query_tree_reply(Conn, xcb_query_tree(Conn, top), nullptr);
      if (!t) return QRect();
      const xcb_window_t parent = t->parent;
      free(t);
      if (parent == Root || parent == XCB_WINDOW_NONE) break;
      top = parent;
    }
    auto* g = xcb_get_geometry_reply(Conn, xcb_get_geometry(Conn, top), nullptr);
    QRect r;
    if (g) r = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    free(g);
    return r;
  }

  bool Maximised(xcb_window_t w) {
    return HasAtom(w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT") &&
           HasAtom(w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ");
  }

  // As the title bar's button: a request to the window manager.
  void SetMaximised(xcb_window_t w, bool on) {
    SendToRoot(w, "_NET_WM_STATE",
               {on ? 1u : 0u, Atom("_NET_WM_STATE_MAXIMIZED_VERT"), Atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1u});
  }

  // Asks the window manager to add a state; it writes the window's _NET_WM_STATE anew in answer,
  // once it has handled the requests sent before.
  void AddState(xcb_window_t w, const char* state) { SendToRoot(w, "_NET_WM_STATE", {1u, Atom(state), 0u, 1u}); }

  // As the title bar's minimise button or a task bar: the window manager iconifies the window.
  void Minimise(xcb_window_t w) { SendToRoot(w, "WM_CHANGE_STATE", {3u /* IconicState */}); }

  // As a task bar or a pager brings a window back: the window manager maps and activates it.
  void Activate(xcb_window_t w) { SendToRoot(w, "_NET_ACTIVE_WINDOW", {2u /* a pager */, XCB_CURRENT_TIME, 0u}); }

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

  // The mouse moved to a point to begin a gesture, which the server carries out only this long
  // after what was sent before, as a user's hand comes: a press soon after a click at the same
  // place makes a double click for window managers (metacity maximises a window dragged again
  // where the last drag ended; xfwm4 counts the first click of a double click with the last).
  static constexpr uint32_t GestureGapMs = 600;
  void BeginGesture(QPoint at) {
    xcb_test_fake_input(Conn, XCB_MOTION_NOTIFY, 0, GestureGapMs, Root, at.x(), at.y(), 0);
  }

  // A click of the left mouse button at a point of the screen, as the user's mouse gives it;
  // returns once the server has taken it.
  void Click(QPoint at) {
    BeginGesture(at);
    xcb_test_fake_input(Conn, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(Conn, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    Sync();
  }

  // Two clicks of the left mouse button in a row, paced as the user double-clicks: xfwm4 often
  // misses two clicks sent at once.
  void DoubleClick(QPoint at) {
    BeginGesture(at);
    for (int i = 0; i < 2; ++i) {
      xcb_test_fake_input(Conn, XCB_BUTTON_PRESS, 1, i == 0 ? 0 : 80, XCB_WINDOW_NONE, 0, 0, 0);
      xcb_test_fake_input(Conn, XCB_BUTTON_RELEASE, 1, 20, XCB_WINDOW_NONE, 0, 0, 0);
    }
    Sync();
  }

  // The left mouse button held down at one point of a window's title bar and let go at another,
  // the mouse moved between them in small steps, as the user drags: let go once the window has
  // followed the mouse there (mutter moves it on its own time, after the motions are handled). A
  // busy mutter may let a drag pass unseen: the user, seeing the window stay, drags again.
  void Drag(xcb_window_t w, QPoint from, QPoint to) {
    const QPoint dropAt = FrameBounds(w).topLeft() + (to - from);
    for (int tries = 0; tries < 3; ++tries) {
      const QPoint start = FrameBounds(w).topLeft();
      const QPoint by = dropAt - start;
      BeginGesture(from);
      xcb_test_fake_input(Conn, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
      // Each step once the window manager has taken the one before: it starts a move only on a
      // motion it sees with the button held.
      ManagerIdle();
      constexpr int steps = 20;
      for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + by * i / steps;
        xcb_test_fake_input(Conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Root, at.x(), at.y(), 0);
        ManagerIdle();
      }
      // Moving at all, it is followed to its end.
      const bool follows = WaitFor([&] { return FrameBounds(w).topLeft() != start; }, 10000) &&
                           WaitFor([&] { return FrameBounds(w).topLeft() == dropAt; });
      xcb_test_fake_input(Conn, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
      Sync();
      if (follows) return;
      from = TitleBar(w);
    }
  }

  // A point in the middle of the window's title bar, which the window manager draws above it.
  QPoint TitleBar(xcb_window_t w) {
    const QRect frame = FrameBounds(w), inside = Bounds(w);
    return QPoint(frame.center().x(), (frame.top() + inside.top()) / 2);
  }

  // Returns once the client of the window has handled everything the server sent it before: it
  // answers the window manager's ping (_NET_WM_PING) in turn with its other events. Twice, since
  // Qt hands a window's geometry and state to its widgets on the next turn of its event loop.
  bool Idle(xcb_window_t w, int timeoutMs = WaitMs) {
    const QDeadlineTimer deadline(timeoutMs);
    const xcb_atom_t ping = Atom("_NET_WM_PING");
    for (int round = 0; round < 2; ++round) {
      const uint32_t token = ++PingToken;
      xcb_client_message_event_t m{};
      m.response_type = XCB_CLIENT_MESSAGE;
      m.format = 32;
      m.window = w;
      m.type = Atom("WM_PROTOCOLS");
      m.data.data32[0] = ping;
      m.data.data32[1] = token;
      m.data.data32[2] = w;
      xcb_send_event(Conn, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
      const bool answered = WaitForEvent(
          [&](const xcb_generic_event_t* e) {
            const auto* c = reinterpret_cast<const xcb_client_message_event_t*>(e);
            return (e->response_type & 0x7F) == XCB_CLIENT_MESSAGE && c->window == Root &&
                   c->data.data32[0] == ping && c->data.data32[1] == token;
          },
          deadline);
      if (!answered) return false;
    }
    return true;
  }

  // Returns once the window manager has handled everything sent to it before: it carries out a
  // configure request for a window of ours it does not manage (never mapped) in turn, as every
  // manager does (not every one answers _NET_REQUEST_FRAME_EXTENTS: kwin does not). A manager
  // that is still starting may drop what came before its loop: the request is sent again, each
  // time with a width of its own, until one is carried out.
  bool ManagerIdle(int timeoutMs = WaitMs) {
    if (Probe == XCB_WINDOW_NONE) {
      Probe = xcb_generate_id(Conn);
      const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      xcb_create_window(Conn, XCB_COPY_FROM_PARENT, Probe, Root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && !xcb_connection_has_error(Conn)) {
      // Never 1, the width it was made with: a request that changes nothing is told to nobody.
      const uint32_t width = 2 + ++ProbeRequests % 64;
      xcb_configure_window(Conn, Probe, XCB_CONFIG_WINDOW_WIDTH, &width);
      const bool done = WaitForEvent(
          [&](const xcb_generic_event_t* e) {
            const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
            return (e->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY && c->window == Probe && c->width == width;
          },
          QDeadlineTimer(std::min<qint64>(deadline.remainingTime(), 2000)));
      if (done) return true;
    }
    return false;
  }

  // A press and release of the key that gives `keysym` (0xff1b Escape), with the keys of
  // `modifiers` (0xffe3 Control_L) held, as the keyboard gives them to the window that has the
  // focus; returns once the server has taken them.
  void Key(uint32_t keysym, std::initializer_list<uint32_t> modifiers = {}) {
    std::vector<xcb_keycode_t> held;
    for (uint32_t m : modifiers) held.push_back(KeyCode(m));
    const xcb_keycode_t code = KeyCode(keysym);
    if (!code || std::count(held.begin(), held.end(), 0)) return;
    for (xcb_keycode_t m : held) xcb_test_fake_input(Conn, XCB_KEY_PRESS, m, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(Conn, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(Conn, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    for (auto m = held.rbegin(); m != held.rend(); ++m)
      xcb_test_fake_input(Conn, XCB_KEY_RELEASE, *m, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    Sync();
  }

  xcb_keycode_t KeyCode(uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(Conn);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(Conn, xcb_get_keyboard_mapping(Conn, setup->min_keycode, count), nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t code = 0;
    for (int i = 0; i < count * map->keysyms_per_keycode && !code; ++i)
      if (syms[i] == keysym) code = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
    free(map);
    return code;
  }

  // The window that has the keyboard's focus.
  xcb_window_t Focus() {
    auto* f = xcb_get_input_focus_reply(Conn, xcb_get_input_focus(Conn), nullptr);
    const xcb_window_t w = f ? f->focus : xcb_window_t(XCB_WINDOW_NONE);
    free(f);
    return w;
  }

  // A point of the window's client area on the screen.
  QPoint OnScreen(xcb_window_t w, QPoint local) { return Bounds(w).topLeft() + local; }

  void Sync() { free(xcb_get_input_focus_reply(Conn, xcb_get_input_focus(Conn), nullptr)); }

  xcb_connection_t* Conn = nullptr;
  xcb_window_t Root = XCB_WINDOW_NONE;

 private:
  xcb_window_t Probe = XCB_WINDOW_NONE;
  uint32_t ProbeRequests = 0;
  // Far from the server times the window manager's own pings carry.
  uint32_t PingToken = 0xF0000000u;
  void SendToRoot(xcb_window_t w, const char* type, std::vector<uint32_t> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = Atom(type);
    for (size_t i = 0; i < data.size() && i < 5; ++i) m.data.data32[i] = data[i];
    xcb_send_event(Conn, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(Conn);
  }
};

// The window managers the screen tests run under, as common desktops have them.
inline const std::string WindowManagers[] = {"openbox", "xfwm4", "icewm", "metacity", "kwin_x11", "mutter"};

// What the server shows: one screen of this size, or (on an Xorg server with the dummy driver)
// monitors that split it, and whether the window manager's own panels take part of it.
struct TScreenSetup {
  QSize Screen;
  QList<QRect> Monitors = {};
  bool Panels = false;
};

// An X server on a display number nobody else uses, with a window manager on it.
class TXDisplay : public TXClient {
 public:
  TXDisplay(QSize screen, const QString& home, const QString& wm = QStringLiteral("openbox"))
      : TXDisplay(TScreenSetup{screen}, home, wm) {}
  TXDisplay(const TScreenSetup& setup, const QString& home, const QString& wm) : Screen(setup.Screen), Home(home) {
    if (!StartServer(setup)) return;
    if (!Connect(Name)) return;
    for (const QRect& m : setup.Monitors) {
      const QString geometry = QStringLiteral("%1/300x%2/300+%3+%4").arg(m.width()).arg(m.height()).arg(m.x()).arg(m.y());
      if (QProcess::execute(QStringLiteral("xrandr"),
                            {QStringLiteral("-display"), Name, QStringLiteral("--setmonitor"),
                             QStringLiteral("m%1%2").arg(m.x()).arg(m.y()), geometry,
                             m.topLeft().isNull() ? QStringLiteral("DUMMY0") : QStringLiteral("none")}) != 0)
        return;
    }
    Ready = StartManager(wm, setup.Panels) &&
            WaitFor([this] { return Property(Root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).size() == 1; });
  }
  ~TXDisplay() {
    // The manager goes before its bus and its server.
    Manager.reset();
    if (BusPid > 0) kill(BusPid, SIGTERM);
  }

  QProcessEnvironment Environment(const QString& home) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Name);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    if (!BusAddress.isEmpty()) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), BusAddress);
    return env;
  }

  QRect ScreenRect() const { return QRect(QPoint(0, 0), Screen); }

  // Holds the window manager still, as a busy one is, or lets it go on.
  void HoldManager(bool hold) {
    if (Manager) kill(static_cast<pid_t>(Manager->process.processId()), hold ? SIGSTOP : SIGCONT);
  }

  // The area the window manager leaves to windows (_NET_WORKAREA of the first desktop).
  QRect WorkArea() {
    const std::vector<uint32_t> a = Property(Root, "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    return a.size() >= 4 ? QRect(int(a[0]), int(a[1]), int(a[2]), int(a[3])) : ScreenRect();
  }

  const QSize Screen;
  QString Name;
  bool Ready = false;

 private:
  bool StartServer(const TScreenSetup& setup) {
    if (setup.Monitors.isEmpty()) {
      Server.process.setProgram(QStringLiteral("Xvfb"));
      Server.process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                   QStringLiteral("0"),
                                   QStringLiteral("%1x%2x24").arg(setup.Screen.width()).arg(setup.Screen.height()),
                                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    } else {
      // Xvfb ignores monitors set by RandR; the dummy driver of Xorg keeps them.
      const QString conf = Home + QStringLiteral("/xorg-dummy.conf");
      const QSize s = setup.Screen;
      QFile f(conf);
      if (!f.open(QIODevice::WriteOnly)) return false;
      f.write(QStringLiteral("Section \"Device\"\n Identifier \"d\"\n Driver \"dummy\"\n VideoRam 65536\nEndSection\n"
                             "Section \"Monitor\"\n Identifier \"m\"\n HorizSync 5.0-1000.0\n VertRefresh 5.0-200.0\n"
                             " Modeline \"screen\" 200.0 %1 %2 %3 %4 %5 %6 %7 %8\nEndSection\n"
                             "Section \"Screen\"\n Identifier \"s\"\n Device \"d\"\n Monitor \"m\"\n DefaultDepth 24\n"
                             " SubSection \"Display\"\n  Depth 24\n  Modes \"screen\"\n  Virtual %1 %5\n EndSubSection\n"
                             "EndSection\n"
                             "Section \"ServerFlags\"\n Option \"AutoAddDevices\" \"false\"\n"
                             " Option \"AutoEnableDevices\" \"false\"\nEndSection\n")
                  .arg(s.width())
                  .arg(s.width() + 32)
                  .arg(s.width() + 184)
                  .arg(s.width() + 240)
                  .arg(s.height())
                  .arg(s.height() + 3)
                  .arg(s.height() + 13)
                  .arg(s.height() + 26)
                  .toLatin1());
      f.close();
      QDir(Home).mkpath(QStringLiteral("xorg.conf.d"));
      Server.process.setProgram(QStringLiteral("Xorg"));
      Server.process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-config"), conf,
                                   QStringLiteral("-configdir"), Home + QStringLiteral("/xorg.conf.d"),
                                   QStringLiteral("-logfile"), Home + QStringLiteral("/xorg.log"),
                                   QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                   QStringLiteral("-novtswitch"), QStringLiteral("-sharevts")});
    }
    // The server picks a free display itself and writes its number to standard output.
    Server.process.setProcessChannelMode(QProcess::SeparateChannels);
    Server.process.setStandardErrorFile(QProcess::nullDevice());
    Server.process.start();
    const QDeadlineTimer deadline(WaitMs);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired() && Server.process.waitForReadyRead(deadline.remainingTime()))
      out += Server.process.readAllStandardOutput();
    if (!out.contains('\n')) return false;
    Name = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    return true;
  }

  bool StartManager(const QString& wm, bool panels) {
    QStringList args;
    if (wm == QLatin1String("openbox") || wm == QLatin1String("metacity")) {
      args << QStringLiteral("--sm-disable");
    } else if (wm == QLatin1String("xfwm4") || wm == QLatin1String("mutter")) {
      // They read their settings over a session bus.
      QProcess bus;
      bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                                QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
      if (!bus.waitForFinished(WaitMs) || bus.exitCode() != 0) return false;
      const QList<QByteArray> lines = bus.readAllStandardOutput().trimmed().split('\n');
      if (lines.size() != 2) return false;
      BusAddress = QString::fromLatin1(lines[0].trimmed());
      BusPid = lines[1].trimmed().toInt();
      if (wm == QLatin1String("xfwm4"))
        args << QStringLiteral("--compositor=off");
      else
        args << QStringLiteral("--x11") << QStringLiteral("--replace") << QStringLiteral("--sm-disable");
    } else if (wm == QLatin1String("icewm") && !panels) {
      const QString prefs = Home + QStringLiteral("/icewm-preferences");
      QFile f(prefs);
      if (!f.open(QIODevice::WriteOnly)) return false;
      f.write("ShowTaskBar=0\n");
      args << QStringLiteral("-c") << prefs;
    }
    QProcessEnvironment env = Environment(Home);
    // kwin draws with OpenGL unless told not to composite.
    if (wm == QLatin1String("kwin_x11")) env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("N"));
    Manager = std::make_unique<TChild>();
    Manager->process.setProcessEnvironment(env);
    Manager->process.setProcessChannelMode(QProcess::SeparateChannels);
    Manager->process.setStandardOutputFile(QProcess::nullDevice());
    Manager->process.setStandardErrorFile(QProcess::nullDevice());
    Manager->process.start(wm, args);
    return Manager->process.waitForStarted(WaitMs);
  }

  const QString Home;
  QString BusAddress;
  qint64 BusPid = 0;
  // Declared after the server, the manager is stopped first.
  TChild Server;
  std::unique_ptr<TChild> Manager;
};

}  // namespace xtest
