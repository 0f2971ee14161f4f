#pragma once
// Where top-level windows go on the screens. The window manager places and moves windows; the
// program only says where a window opens.
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// The available areas of all screens.
QList<QRect> ScreenAreas();

// The area that holds most of the frame; when it lies on none, the nearest one.
QRect AreaHoldingMost(const QRect& frame, const QList<QRect>& areas);

// The frame moved wholly into the area; a frame larger than the area keeps its top left corner
// there.
QRect MovedInto(QRect frame, const QRect& area);

// Where a window with the saved frame opens: the frame as it is when, grown to `minimum`, it
// lies wholly on the areas taken together (across several screens too); else moved and cut onto
// the nearest area, never smaller than `minimum` as far as that area holds it.
QRect FittedOntoScreens(QRect frame, const QList<QRect>& areas, const QSize& minimum);

// The margins the window manager gives the frame of a new top-level window, asked before any is
// shown: none on a platform other than X or without a window manager; nothing when the window
// manager does not tell them in time.
std::optional<QMargins> NewWindowFrameMargins();

// Whether the window manager has the window in its normal state (not maximised, full screen or
// minimised) as it stands now on the X server; true on other platforms.
bool ManagerShowsNormal(QWidget* window);
