#include "shell/mouse_input.h"

#include <QCursor>

#include "render/camera.h"
#include "scene/selection.h"
#include "shell/gl_window.h"
#include "shell/selection_input.h"
#include "shell/shell_state.h"

namespace {

// The program's own cursor moves start the next delta where the cursor now is. Their echo,
// a mouse move that the window system delivers some time later at that very place, then
// moves nothing, whenever it arrives (and also if it never does).
void PutCursor(const QPoint& global) {
    ShellState& s = GetShellState();
    QCursor::setPos(global);
    if (s.surface) {
        const QPoint local = ToDevicePixels(s.surface->mapFromGlobal(QPointF(global)));
        s.previousCursorX = local.x();
        s.previousCursorY = local.y();
    }
}

void CentreCursor() {
    const ShellState& s = GetShellState();
    if (!s.window)
        return;
    PutCursor(s.window->frameGeometry().center());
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
    // In device pixels, as the positions are.
    const int w = GetViewport().width;
    const int h = GetViewport().height;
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
    PutCursor(s.surface->mapToGlobal(FromDevicePixels(p)));
    s.skipNextMouseDelta = true;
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
    s.cursorX = x;
    s.cursorY = y;
    // A move to where the cursor already was, such as the echo of a re-centring, has nothing
    // to turn or drag by; it must not use up skipNextMouseDelta either, which belongs to
    // the first real move.
    if (dx == 0.0f && dy == 0.0f)
        return;
    s.previousCursorX = x;
    s.previousCursorY = y;
    const bool flying = GetCamera().flying;

    if (right && !middle && !flying && GetSelection().primary) {
        if (s.skipNextMouseDelta) {
            s.skipNextMouseDelta = false;
            return;
        }
        RightDrag(dx, dy, shift, ctrl);
        WrapCursor(x, y);
        return;
    }
    if ((flying && s.hasFocus) || middle) {
        if (s.skipNextMouseDelta) {
            s.skipNextMouseDelta = false;
            return;
        }
        MouseLookStep(dx, dy, shift);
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
    if (!GetCamera().flying)
        FinishSelection(ctrl);
    s.dragInProgress = false;
}

void OnRightButton(bool down) {
    Capture(down || GetCamera().flying);
    if (!down)
        EndRightDrag();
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
