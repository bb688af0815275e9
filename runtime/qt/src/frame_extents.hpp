// The frame an X11 window manager will draw around a window that is not yet shown.
#pragma once

#include <chrono>
#include <optional>

#include <QMargins>

class QWidget;

namespace velmora::qt {

// Asks the window manager (the _NET_REQUEST_FRAME_EXTENTS request of the freedesktop
// window-manager hints) which frame it will give `window` once mapped, and waits at
// most `wait` for the answer. Left, top, right and bottom in pixels; nothing where the
// platform is not X11, no window manager that offers this runs, or none answered in
// time. Creates the window's native handle.
std::optional<QMargins> RequestFrameExtents(QWidget& window, std::chrono::milliseconds wait);

}  // namespace velmora::qt
