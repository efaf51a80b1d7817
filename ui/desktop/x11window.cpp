// What Qt leaves behind on an X11 window between showings: the state it asks the window manager to map it in.
#include "ui/desktop/x11window.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace X11Window {

void askToBeMappedNormal(QWindow *window)
{
    // Other platforms may answer for X11 too (offscreen does), without a connection.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection() || !window ||
        !window->handle())
        return;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    // WM_HINTS (ICCCM 4.1.2.4): flags, input, initial_state, then the icon and group fields kept as they are.
    constexpr uint32_t StateHint = 1U << 1;
    constexpr uint32_t NormalState = 1;
    std::array<uint32_t, 9> hints{};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, hints.size()), nullptr);
    if (!reply)
        return;
    if (reply->format == 32)
        std::memcpy(hints.data(), xcb_get_property_value(reply),
                    std::min<size_t>(size_t(xcb_get_property_value_length(reply)), sizeof hints));
    std::free(reply);
    if ((hints[0] & StateHint) && hints[2] == NormalState)
        return;
    hints[0] |= StateHint;
    hints[2] = NormalState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        hints.size(), hints.data());
    xcb_flush(connection);
}

} // namespace X11Window
