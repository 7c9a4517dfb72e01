// Input that goes through the X server itself (its XTEST extension) instead of being handed
// to Qt: for what only the window system's own events show, such as where the focus goes
// after a real click on a menu, or which key a keyboard layout reports. The server sends the
// events to whichever window has the pointer or the focus, so the tests that use it run on
// an X server of their own.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>

inline xcb_connection_t* XConnection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Lets the server act on what was sent and Qt take the events that came of it.
inline void SettleRealInput() {
    if (xcb_connection_t* c = XConnection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QTest::qWait(30);
    QGuiApplication::sync();
}

inline void RealKey(uint8_t keycode, bool press) {
    xcb_connection_t* c = XConnection();
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    xcb_flush(c);
    SettleRealInput();
}

// The pointer to a place on the screen, in Qt's pixels.
inline void RealMove(const QPoint& global) {
    xcb_connection_t* c = XConnection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const double ratio = qApp->devicePixelRatio();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
                        static_cast<int16_t>(global.x() * ratio),
                        static_cast<int16_t>(global.y() * ratio), 0);
    xcb_flush(c);
    SettleRealInput();
}

inline void RealButton(uint8_t button, bool press) {
    xcb_connection_t* c = XConnection();
    xcb_test_fake_input(c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button,
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
    SettleRealInput();
}

// A left click at a point of a widget (Qt's pixels, the widget's own coordinates).
inline void RealClick(const QWidget* widget, const QPoint& local) {
    RealMove(widget->mapToGlobal(local));
    RealButton(1, true);
    RealButton(1, false);
}
