/*
 * Works out where a window's frame can open on the screens and talks to the X window manager about
 * frames, sizes and states. The geometry functions are plain arithmetic: saved numbers are
 * clamped, the frame is grown to its minimum, and it is moved only if some part lies off the
 * screens. The X functions share one connection, Qt's own, and go through cached atoms and
 * property reads. Frame margins can be learned in advance from a probe window, or later from a
 * watch on the real one; without an X connection these functions fall back to neutral answers or
 * do nothing.
 */
#include "window_place.h"

#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QHash>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The point of the area nearest to p, squared distance.
qint64 DistanceSquared(const QRect& area, const QPoint& p) {
  // QRect's right and bottom are inclusive: for an area from 0 to 1919, x = 2000 is 81 away. The
  // squares are 64-bit because clamped saved places can still be millions of pixels off.
  const qint64 dx = p.x() < area.left() ? area.left() - p.x() : p.x() > area.right() ? p.x() - area.right() : 0;
  const qint64 dy = p.y() < area.top() ? area.top() - p.y() : p.y() > area.bottom() ? p.y() - area.bottom() : 0;
  return dx * dx + dy * dy;
}

bool OnAreas(const QRect& frame, const QList<QRect>& areas) {
  // Whatever is left after cutting out each area lies off the screens. A frame across two
  // adjoining screens leaves nothing and so passes.
  QRegion uncovered(frame);
  for (const QRect& a : areas) uncovered -= a;
  return uncovered.isEmpty();
}

// ---- X

xcb_connection_t* XConnection() {
  // Null when Qt runs on another platform, which callers take as "no X".
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  // One server a run: each name is asked once.
  static QHash<QByteArray, xcb_atom_t> known;
  const auto it = known.constFind(name);
  if (it != known.cend()) return *it;
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(r);
  // A failed request is not remembered, so the name is asked again next time.
  if (atom != XCB_ATOM_NONE) known.insert(name, atom);
  return atom;
}

std::vector<uint32_t> Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
  // An error (a stale window id) is taken here, not passed to Qt as an event.
  xcb_generic_error_t* error = nullptr;
  // Reads at most 1024 words of 32 bits. A missing property, another type or an error all end as
  // an empty list, so callers need only check the size.
  auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1024), &error);
  free(error);
  std::vector<uint32_t> values;
  if (r && r->format == 32) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    values.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  free(r);
  return values;
}

bool Has(const std::vector<uint32_t>& values, xcb_atom_t atom) {
  return std::find(values.begin(), values.end(), atom) != values.end();
}

// A window manager runs: its check window names itself.
bool ManagerRuns(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  const std::vector<uint32_t> wm = Property(c, root, check, XCB_ATOM_WINDOW);
  // The window named by the root must carry the same property pointing to itself. A root property
  // left behind by a manager that has gone fails this, as its window no longer answers.
  return wm.size() == 1 && Property(c, wm[0], check, XCB_ATOM_WINDOW) == wm;
}

}  // namespace

QList<QRect> ScreenAreas() {
  QList<QRect> areas;
  for (const QScreen* s : QGuiApplication::screens()) areas << s->availableGeometry();
  return areas;
}

QRect AreaHoldingMost(const QRect& frame, const QList<QRect>& areas) {
  QRect best;
  qint64 bestShared = 0, bestDistance = LLONG_MAX;
  for (const QRect& a : areas) {
    const QRect shared = a.intersected(frame);
    const qint64 size = qint64(shared.width()) * shared.height();
    const qint64 distance = DistanceSquared(a, frame.center());
    // The larger shared surface wins, and on a tie the earlier area stays. Distance counts only
    // while no area has shared anything with the frame; after the first overlap it is ignored. An
    // empty list gives a null rectangle.
    if (size > bestShared || (bestShared == 0 && size == 0 && distance < bestDistance)) {
      best = a;
      bestShared = size;
      bestDistance = distance;
    }
  }
  return best;
}

QRect MovedInto(QRect frame, const QRect& area) {
  // The far edge is applied first and the near edge last, so the near edge wins. In an area 1920
  // wide from 0, a frame 400 wide at 1800 moves to 1520; one 2000 wide would get -80 and is put at
  // 0.
  frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.x() + area.width() - frame.width())));
  frame.moveTop(std::max(area.top(), std::min(frame.top(), area.y() + area.height() - frame.height())));
  return frame;
}

QRect SavedFrame(int left, int top, int width, int height) {
  // Beyond any screen, and twice it still fits an int.
  static constexpr int Far = 1 << 24;
  const auto place = [](int v) { return std::clamp(v, -Far, Far); };
  // A negative saved size becomes 0 and is grown to the minimum by FittedOntoScreens.
  const auto size = [](int v) { return std::clamp(v, 0, Far); };
  return QRect(place(left), place(top), size(width), size(height));
}

QRect FittedOntoScreens(QRect frame, const QList<QRect>& areas, const QSize& minimum) {
  if (areas.isEmpty()) return frame;
  // Grown before the test, since a small frame may fit where the minimum size does not.
  frame.setSize(frame.size().expandedTo(minimum));
  if (OnAreas(frame, areas)) return frame;
  const QRect area = AreaHoldingMost(frame, areas);
  // Cut after growing, so an area smaller than the minimum has the last word. The size must be
  // final before MovedInto works out the position.
  frame.setSize(frame.size().boundedTo(area.size()));
  return MovedInto(frame, area);
}

namespace {
// The frame's margins the manager sets on the window, waited for a moment.
std::optional<QMargins> ToldMargins(xcb_connection_t* c, xcb_window_t w) {
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  const QDeadlineTimer deadline(500);
  for (;;) {
    const std::vector<uint32_t> v = Property(c, w, extents, XCB_ATOM_CARDINAL);
    // The property lists left, right, top, bottom, while QMargins takes left, top, right, bottom:
    // 4, 4, 24, 4 means a top margin of 24.
    if (v.size() == 4) return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    // Checked after the read, so the property is read at least once. The calling thread is blocked
    // for about half a second at most.
    if (deadline.hasExpired()) return std::nullopt;
    QThread::msleep(1);
  }
}
}  // namespace

TNewFrame NewWindowFrame() {
  xcb_connection_t* c = XConnection();
  // Known to be no margins, which differs from an empty Margins, meaning that the manager did not
  // tell.
  if (!c) return {QMargins()};
  char* host = nullptr;
  int display = 0, number = 0;
  // Zero means the display name could not be parsed; the first screen is then used.
  if (!xcb_parse_display(nullptr, &host, &display, &number)) number = 0;
  free(host);
  const xcb_screen_t* screen = nullptr;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem && !screen; ++i, xcb_screen_next(&it))
    if (i == number) screen = it.data;
  if (!screen || !ManagerRuns(c, screen->root)) return {QMargins()};
  const std::vector<uint32_t> supported = Property(c, screen->root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
  TNewFrame frame;
  frame.ToldLater = Has(supported, Atom(c, "_NET_FRAME_EXTENTS"));
  // A plain top-level window of ours stands for the one to come: asking about it leaves the real
  // one uncreated until its bounds and state are set.
  const auto probe = [&] {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    return w;
  };
  const auto done = [&](xcb_window_t w) {
    xcb_destroy_window(c, w);
    xcb_flush(c);
  };
  if (Has(supported, Atom(c, "_NET_REQUEST_FRAME_EXTENTS"))) {
    const xcb_window_t w = probe();
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    // Sent to the root with both substructure masks, which is how a window manager receives client
    // requests.
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c);
    frame.Margins = ToldMargins(c, w);
    done(w);
  }
  // A manager that answers no request (kwin), or only for windows it manages (fluxbox), frames a
  // window mapped minimised and kept off the task bar, unseen.
  if (!frame.Margins && frame.ToldLater) {
    const xcb_window_t w = probe();
    // The flags word says that only the state field counts. Hints and states are set before
    // mapping, because the manager looks at them when the window is mapped.
    const uint32_t hints[9] = {2 /* StateHint */, 0, 3 /* IconicState */};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "WM_HINTS"), Atom(c, "WM_HINTS"), 32, 9, hints);
    const uint32_t state[] = {Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, state);
    xcb_map_window(c, w);
    xcb_flush(c);
    frame.Margins = ToldMargins(c, w);
    done(w);
  }
  return frame;
}

namespace {
// Watches the window's property changes for its frame's extents, until they are first set.
class TExtentsWatch : public QObject, public QAbstractNativeEventFilter {
 public:
  TExtentsWatch(QWidget* window, std::function<void(const QMargins&)> told)
      : QObject(window), Window(window), Told(std::move(told)) {
    // The filter sees the application's native events, so nativeEventFilter has to pick out this
    // window's. Destroying the watch also takes the filter out.
    qApp->installNativeEventFilter(this);
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    xcb_connection_t* c = XConnection();
    // Told is empty once the margins were delivered; the watch may still exist until deleteLater
    // takes effect.
    if (!Told || type != "xcb_generic_event_t" || !c) return false;
    const auto* e = static_cast<const xcb_property_notify_event_t*>(message);
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    // The mask drops the top bit, which marks events sent by another client.
    if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY || e->window != Window->winId() || e->atom != extents ||
        e->state != XCB_PROPERTY_NEW_VALUE)
      return false;
    const std::vector<uint32_t> v = Property(c, e->window, extents, XCB_ATOM_CARDINAL);
    // Not a full set of extents: keep watching.
    if (v.size() != 4) return false;
    qApp->removeNativeEventFilter(this);
    deleteLater();
    // The callback is moved out and the filter removed before the call, so it cannot run twice,
    // and it may even destroy the window: no member is touched afterwards.
    const auto told = std::move(Told);
    Told = nullptr;
    told(QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])));
    // Qt reads the new extents too.
    return false;
  }

 private:
  // Its parent: the watch goes with it.
  QWidget* const Window;
  std::function<void(const QMargins&)> Told;
};
}  // namespace

void OnFirstFrameExtents(QWidget* window, std::function<void(const QMargins&)> told) {
  // The window owns the watch as its child. Without X, told is not called at all.
  if (XConnection()) new TExtentsWatch(window, std::move(told));
}

void RequestSize(QWidget* window, const QSize& size) {
  xcb_connection_t* c = XConnection();
  if (!c) return;
  // The size alone: the manager keeps the frame's corner where it is.
  const uint32_t values[] = {uint32_t(size.width()), uint32_t(size.height())};
  // X takes the values in the order of the mask bits, width before height.
  xcb_configure_window(c, static_cast<xcb_window_t>(window->winId()),
                       XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  xcb_flush(c);
}

Qt::WindowStates ShownState(QWidget* window) {
  xcb_connection_t* c = XConnection();
  // winId() would create a native window just to ask about it, so an uncreated one answers with
  // the widget's own state.
  if (!c || !window->testAttribute(Qt::WA_WState_Created)) return window->windowState();
  const xcb_window_t w = static_cast<xcb_window_t>(window->winId());
  Qt::WindowStates shown;
  const std::vector<uint32_t> wmState = Property(c, w, Atom(c, "WM_STATE"), Atom(c, "WM_STATE"));
  const std::vector<uint32_t> state = Property(c, w, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
  if ((!wmState.empty() && wmState[0] == 3 /* IconicState */) || Has(state, Atom(c, "_NET_WM_STATE_HIDDEN")))
    shown |= Qt::WindowMinimized;
  // Maximised one way only, the window is not at its normal bounds either.
  if (Has(state, Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT")) || Has(state, Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ")))
    shown |= Qt::WindowMaximized;
  // The flags add up: a maximised window that is then minimised reports both.
  if (Has(state, Atom(c, "_NET_WM_STATE_FULLSCREEN"))) shown |= Qt::WindowFullScreen;
  return shown;
}
