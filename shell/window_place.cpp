#include "window_place.h"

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
  const qint64 dx = p.x() < area.left() ? area.left() - p.x() : p.x() > area.right() ? p.x() - area.right() : 0;
  const qint64 dy = p.y() < area.top() ? area.top() - p.y() : p.y() > area.bottom() ? p.y() - area.bottom() : 0;
  return dx * dx + dy * dy;
}

bool OnAreas(const QRect& frame, const QList<QRect>& areas) {
  QRegion uncovered(frame);
  for (const QRect& a : areas) uncovered -= a;
  return uncovered.isEmpty();
}

// ---- X

xcb_connection_t* XConnection() {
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
  if (atom != XCB_ATOM_NONE) known.insert(name, atom);
  return atom;
}

std::vector<uint32_t> Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
  // An error (a stale window id) is taken here, not passed to Qt as an event.
  xcb_generic_error_t* error = nullptr;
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
    if (size > bestShared || (bestShared == 0 && size == 0 && distance < bestDistance)) {
      best = a;
      bestShared = size;
      bestDistance = distance;
    }
  }
  return best;
}

QRect MovedInto(QRect frame, const QRect& area) {
  frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.x() + area.width() - frame.width())));
  frame.moveTop(std::max(area.top(), std::min(frame.top(), area.y() + area.height() - frame.height())));
  return frame;
}

QRect FittedOntoScreens(QRect frame, const QList<QRect>& areas, const QSize& minimum) {
  if (areas.isEmpty()) return frame;
  frame.setSize(frame.size().expandedTo(minimum));
  if (OnAreas(frame, areas)) return frame;
  const QRect area = AreaHoldingMost(frame, areas);
  frame.setSize(frame.size().boundedTo(area.size()));
  return MovedInto(frame, area);
}

std::optional<QMargins> NewWindowFrameMargins() {
  xcb_connection_t* c = XConnection();
  if (!c) return QMargins();
  char* host = nullptr;
  int display = 0, number = 0;
  if (!xcb_parse_display(nullptr, &host, &display, &number)) number = 0;
  free(host);
  const xcb_screen_t* screen = nullptr;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem && !screen; ++i, xcb_screen_next(&it))
    if (i == number) screen = it.data;
  if (!screen || !ManagerRuns(c, screen->root)) return QMargins();
  if (!Has(Property(c, screen->root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM), Atom(c, "_NET_REQUEST_FRAME_EXTENTS")))
    return std::nullopt;
  // A plain top-level window of ours, never mapped, stands for the one to come: asking about it
  // leaves the real one uncreated until its bounds and state are set.
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = w;
  m.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  xcb_flush(c);
  // A manager answers at once; some answer only for windows they already manage (fluxbox).
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  const QDeadlineTimer deadline(500);
  std::optional<QMargins> margins;
  for (;;) {
    const std::vector<uint32_t> v = Property(c, w, extents, XCB_ATOM_CARDINAL);
    if (v.size() == 4) {
      margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
      break;
    }
    if (deadline.hasExpired()) break;
    QThread::msleep(1);
  }
  xcb_destroy_window(c, w);
  xcb_flush(c);
  return margins;
}

bool ManagerShowsNormal(QWidget* window) {
  xcb_connection_t* c = XConnection();
  if (!c || !window->testAttribute(Qt::WA_WState_Created)) return true;
  const xcb_window_t w = static_cast<xcb_window_t>(window->winId());
  const std::vector<uint32_t> wmState = Property(c, w, Atom(c, "WM_STATE"), Atom(c, "WM_STATE"));
  if (!wmState.empty() && wmState[0] == 3 /* IconicState */) return false;
  const std::vector<uint32_t> state = Property(c, w, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
  for (const char* s : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN",
                        "_NET_WM_STATE_HIDDEN"})
    if (Has(state, Atom(c, s))) return false;
  return true;
}
