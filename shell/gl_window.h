// The main window: a menu bar over one OpenGL surface, and the one GL context that
// outlives it.
//
// CreateGLWindow makes a new window each time (at start and at every switch between
// windowed and fullscreen mode); the context is created on the first call and made current
// on each new surface, so textures and display lists survive the switch. The display mode is
// never changed: fullscreen is the window in the fullscreen state over its whole screen
// (menu bar at the top, the picture below it at the screen's size), and windowed mode has
// the requested client size.
#pragma once

#include <QMainWindow>
#include <QSurfaceFormat>
#include <QWindow>

class QMenu;
class QAction;

// The GL surface inside the main window. It hands its input to the window procedure.
class GlSurface : public QWindow {
public:
    GlSurface();

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(GlSurface* surface);

    GlSurface* Surface() const { return surface_; }
    QWidget* SurfaceContainer() const { return container_; }
    // The menu item with this command id, or nullptr.
    QAction* Action(int id) const;
    const QList<QMenu*>& Menus() const { return menus_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildMenuBar();

    GlSurface* surface_;
    QWidget* container_;
    QList<QMenu*> menus_;
};

// The format every surface and the context use: double-buffered RGBA (8 alpha bits when the
// colour depth has 32 bits), 16-bit depth, no stencil, compatibility profile, swap interval
// 1. Built on the first call and reused.
QSurfaceFormat GlFormat(int bits);

bool CreateGLWindow(const char* title, int width, int height, int bits, bool fullscreen);
void KillGLWindow();
void ReleaseGLContext();
// Makes the context current on the window's surface again; false if that fails.
bool MakeWindowContextCurrent();
void ResizeViewport(int width, int height);
void SetPerspective();
// A size or position on the surface in Qt's pixels, in the device pixels the picture and
// the window procedure work in, and back.
QSize DeviceSize(const QWindow* surface);
QPoint ToDevicePixels(const QPointF& point);
QPoint FromDevicePixels(const QPoint& point);
// Takes the surface's device pixel ratio and, when it changed, rebuilds the HUD font for
// it (the context must be current).
void UpdatePixelRatio();
// Swaps the window's buffers when its surface is on screen.
void SwapWindowBuffers();
// The check mark and the grey state of the main window's menu item `id` (nothing without a
// window).
void SetMenuCheck(int id, bool on);
void SetMenuEnabled(int id, bool on);
// The main window's title hooks for the level's long steps.
void InstallWindowTitleHooks();
