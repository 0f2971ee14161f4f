#pragma once
// Where top-level windows go on the screens. The window manager places and moves windows; the
// program only says where a window opens.
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <Qt>

#include <functional>
#include <optional>

class QWidget;

// The available areas of all screens.
QList<QRect> ScreenAreas();

// The area that holds most of the frame; when it lies on none, the nearest one.
QRect AreaHoldingMost(const QRect& frame, const QList<QRect>& areas);

// The frame moved wholly into the area; a frame larger than the area keeps its top left corner
// there.
QRect MovedInto(QRect frame, const QRect& area);

// The saved bounds as a frame an int holds: a place or size past what any screen reaches is
// taken as the farthest one, so the frame still lies off the screens or is larger than them.
QRect SavedFrame(int left, int top, int width, int height);

// Where a window with the saved frame opens: the frame as it is when, grown to `minimum`, it
// lies wholly on the areas taken together (across several screens too); else moved and cut onto
// the nearest area, never smaller than `minimum` as far as that area holds it.
QRect FittedOntoScreens(QRect frame, const QList<QRect>& areas, const QSize& minimum);

// What the window manager tells of the frame of a new top-level window, asked before any is shown.
struct TNewFrame {
  // The frame's margins: none on a platform other than X or without a window manager; nothing
  // when the manager does not tell them in time.
  std::optional<QMargins> Margins;
  // Not told in time, the margins come with the frame once the window is managed
  // (_NET_FRAME_EXTENTS on the window).
  bool ToldLater = false;
};
TNewFrame NewWindowFrame();

// Calls `told` once with the margins of the window's frame, as soon as the window manager first
// sets them on its native window.
void OnFirstFrameExtents(QWidget* window, std::function<void(const QMargins&)> told);

// Asks the X window manager to resize the window to this size, its frame's top left corner kept.
void RequestSize(QWidget* window, const QSize& size);

// The state in which the window manager shows the window, as it stands now on the X server; the
// widget's own on other platforms.
Qt::WindowStates ShownState(QWidget* window);
