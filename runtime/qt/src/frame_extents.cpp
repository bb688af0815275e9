// Asks the X11 window manager for the frame it will draw, before the window is mapped.
#include "frame_extents.hpp"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

namespace velmora::qt {
namespace {

// A frame wider than this is no frame but a window manager's mistake.
constexpr std::uint32_t kMostFrame = 1000;

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// The atoms of these names, asked for together: one round trip.
template <std::size_t N>
std::array<xcb_atom_t, N> Atoms(xcb_connection_t* c, const std::array<std::string_view, N>& names) {
    std::array<xcb_intern_atom_cookie_t, N> asked{};
    for (std::size_t i = 0; i < N; ++i)
        asked[i] =
            xcb_intern_atom(c, 1, static_cast<std::uint16_t>(names[i].size()), names[i].data());
    std::array<xcb_atom_t, N> atoms{};
    for (std::size_t i = 0; i < N; ++i) {
        const Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, asked[i], nullptr));
        atoms[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return atoms;
}

// A property of 32-bit values, or nothing.
Reply<xcb_get_property_reply_t> Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name,
                                         xcb_atom_t type, std::uint32_t most) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, most), nullptr));
    if (!r || r->format != 32 || r->type != type) return nullptr;
    return r;
}

std::uint32_t Count(xcb_get_property_reply_t* r) {
    return static_cast<std::uint32_t>(xcb_get_property_value_length(r)) / 4;
}
const std::uint32_t* Values(xcb_get_property_reply_t* r) {
    return static_cast<const std::uint32_t*>(xcb_get_property_value(r));
}

// A window manager runs (its check window names itself) and offers the request.
bool WindowManagerAnswers(xcb_connection_t* c, xcb_window_t root, xcb_atom_t check,
                          xcb_atom_t supported_atom, xcb_atom_t request) {
    const auto on_root = Property(c, root, check, XCB_ATOM_WINDOW, 1);
    if (!on_root || Count(on_root.get()) != 1) return false;
    const xcb_window_t wm = Values(on_root.get())[0];
    const auto on_wm = Property(c, wm, check, XCB_ATOM_WINDOW, 1);
    if (!on_wm || Count(on_wm.get()) != 1 || Values(on_wm.get())[0] != wm) return false;
    const auto supported = Property(c, root, supported_atom, XCB_ATOM_ATOM, 4096);
    if (!supported) return false;
    const std::uint32_t* atoms = Values(supported.get());
    return std::find(atoms, atoms + Count(supported.get()), request) !=
           atoms + Count(supported.get());
}

}  // namespace

std::optional<QMargins> RequestFrameExtents(QWidget& window, std::chrono::milliseconds wait) {
    // Only on the xcb platform: the offscreen one offers the same interface, for its
    // GLX, with no connection behind it.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* qt = x11 ? x11->connection() : nullptr;
    if (!qt) return std::nullopt;
    const auto window_id = static_cast<xcb_window_t>(window.winId());
    // One round trip on Qt's connection: the server has made the window, with its
    // hints, before anyone asks about it.
    std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));

    // A connection of our own: its events are ours to wait for, and what it selects on
    // the window leaves Qt's own selection alone. It goes where Qt's went.
    std::unique_ptr<xcb_connection_t, Disconnect> own(
        xcb_connect(qgetenv("DISPLAY").constData(), nullptr));
    xcb_connection_t* c = own.get();
    if (xcb_connection_has_error(c)) return std::nullopt;

    const xcb_get_geometry_cookie_t asked = xcb_get_geometry(c, window_id);
    const auto [request, extents, check, supported] =
        Atoms<4>(c, {"_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK",
                     "_NET_SUPPORTED"});
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, asked, nullptr));
    if (!geometry) return std::nullopt;  // not a window of this display
    const xcb_window_t root = geometry->root;
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        !WindowManagerAnswers(c, root, check, supported, request))
        return std::nullopt;

    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (const Reply<xcb_generic_error_t> e(xcb_request_check(
            c, xcb_change_window_attributes_checked(c, window_id, XCB_CW_EVENT_MASK, &mask)));
        e)
        return std::nullopt;

    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = window_id;
    ask.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ask));
    xcb_flush(c);

    // Only the answer counts; any other event of this connection is dropped.
    const auto until = std::chrono::steady_clock::now() + wait;
    for (bool answered = false; !answered;) {
        const Reply<xcb_generic_event_t> event(xcb_poll_for_event(c));
        if (!event) {
            if (xcb_connection_has_error(c)) return std::nullopt;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
            continue;
        }
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        answered = notify->window == window_id && notify->atom == extents &&
                   notify->state == XCB_PROPERTY_NEW_VALUE;
    }

    const auto value = Property(c, window_id, extents, XCB_ATOM_CARDINAL, 4);
    if (!value || Count(value.get()) != 4) return std::nullopt;
    const std::uint32_t* v = Values(value.get());  // left, right, top, bottom
    if (std::any_of(v, v + 4, [](std::uint32_t x) { return x > kMostFrame; })) return std::nullopt;
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                    static_cast<int>(v[3]));
}

}  // namespace velmora::qt
