// Mouse messages, flying mode and the routing of Qt's input events to the window procedure.
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "render/camera.h"
#include "scene/selection.h"
#include "shell/frame_hooks.h"
#include "shell/gl_window.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

void CentreCursor() {
    const ShellState& s = GetShellState();
    if (!s.window)
        return;
    QCursor::setPos(s.window->frameGeometry().center());
}

void Capture(bool on) {
    if (GlSurface* surface = GetShellState().surface)
        surface->setMouseGrabEnabled(on);
}

void SetCursorHidden(bool hidden) {
    GlSurface* surface = GetShellState().surface;
    if (!surface)
        return;
    if (hidden) {
        surface->setCursor(Qt::BlankCursor);
    } else {
        surface->unsetCursor();
    }
}

// After a right-button drag the cursor wraps around the client area's edges.
void WrapCursor(int x, int y) {
    ShellState& s = GetShellState();
    if (!s.surface)
        return;
    const int w = s.surface->width();
    const int h = s.surface->height();
    QPoint p(x, y);
    if (x >= w) {
        p.setX(0);
    } else if (x < 0) {
        p.setX(w - 1);
    } else if (y >= h) {
        p.setY(0);
    } else if (y < 0) {
        p.setY(h - 1);
    } else {
        return;
    }
    QCursor::setPos(s.surface->mapToGlobal(p));
    s.skipNextMouseDelta = true;
}

bool HandleKey(QKeyEvent* e, bool press) {
    const int vk = VirtualKeyFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    if (!press && e->isAutoRepeat())
        return true;  // a held key stays down
    SetAsyncKeyDown(vk, press);
    if (!press) {
        OnKeyUp(vk);
        return true;
    }
    if (e->modifiers() & Qt::AltModifier) {
        // System keys: Alt+F4 closes; Alt+Enter is polled by the main loop.
        if (vk == kVkF4)
            PostQuit(0);
        return true;
    }
    OnKeyDown(vk, (e->modifiers() & Qt::ControlModifier) != 0);
    return true;
}

}  // namespace

void SetFlyingMode(bool on) {
    Camera& camera = GetCamera();
    ShellState& s = GetShellState();
    camera.flying = on;
    if (on) {
        Capture(true);
        SetCursorHidden(true);
        s.skipNextMouseDelta = true;
        CentreCursor();
    } else {
        Capture(false);
        SetCursorHidden(false);
    }
}

void OnMouseMove(int x, int y, bool /*left*/, bool right, bool middle, bool shift, bool ctrl) {
    ShellState& s = GetShellState();
    const float dx = static_cast<float>(x - s.previousCursorX);
    const float dy = static_cast<float>(y - s.previousCursorY);
    s.previousCursorX = x;
    s.previousCursorY = y;
    s.cursorX = x;
    s.cursorY = y;
    const bool flying = GetCamera().flying;

    if (right && !middle && !flying && GetSelection().primary) {
        if (s.skipNextMouseDelta) {
            s.skipNextMouseDelta = false;
            return;
        }
        if (GetFrameHooks().rightDrag)
            GetFrameHooks().rightDrag(dx, dy, shift, ctrl);
        WrapCursor(x, y);
        return;
    }
    if ((flying && s.hasFocus) || middle) {
        if (s.skipNextMouseDelta) {
            s.skipNextMouseDelta = false;
            return;
        }
        MouseLookStep(dx, dy, shift);
        s.skipNextMouseDelta = true;
        CentreCursor();
    }
}

void OnLeftButtonDown(int x, int y) {
    ShellState& s = GetShellState();
    Capture(true);
    s.dragStartX = s.cursorX = x;
    s.dragStartY = s.cursorY = y;
    s.dragInProgress = true;
}

void OnLeftButtonUp(int x, int y, bool ctrl) {
    ShellState& s = GetShellState();
    Capture(GetCamera().flying);
    s.cursorX = x;
    s.cursorY = y;
    if (!GetCamera().flying && GetFrameHooks().finishSelection) {
        GetFrameHooks().finishSelection(ctrl);
    }
    s.dragInProgress = false;
}

void OnLeftDoubleClick() {
    OnKeyDown('V', false), OnKeyUp('V');
}

void OnRightButton(bool down) {
    Capture(down || GetCamera().flying);
}

void OnMiddleButton(bool down) {
    if (GetCamera().flying)
        return;
    if (down) {
        Capture(true);
        SetCursorHidden(true);
    } else {
        Capture(false);
        SetCursorHidden(false);
    }
}

bool HandleSurfaceEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            return HandleKey(static_cast<QKeyEvent*>(event), true);
        case QEvent::KeyRelease:
            return HandleKey(static_cast<QKeyEvent*>(event), false);
        case QEvent::FocusIn:
            OnSetFocus();
            return false;
        case QEvent::FocusOut:
            OnKillFocus();
            return false;
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->position().toPoint();
            const Qt::MouseButtons b = e->buttons();
            OnMouseMove(p.x(), p.y(), b & Qt::LeftButton, b & Qt::RightButton, b & Qt::MiddleButton,
                        e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier);
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            const bool down = event->type() == QEvent::MouseButtonPress;
            const QPoint p = e->position().toPoint();
            if (e->button() == Qt::LeftButton) {
                if (down) {
                    OnLeftButtonDown(p.x(), p.y());
                } else {
                    OnLeftButtonUp(p.x(), p.y(), e->modifiers() & Qt::ControlModifier);
                }
            } else if (e->button() == Qt::RightButton) {
                OnRightButton(down);
            } else if (e->button() == Qt::MiddleButton) {
                OnMiddleButton(down);
            }
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton)
                OnLeftDoubleClick();
            return true;
        }
        default:
            return false;
    }
}

bool HandleMainWindowEvent(QEvent* event) {
    // Keys that reach the window itself (the focus on the menu bar's side) count the same.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        return HandleKey(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
    }
    return false;
}
