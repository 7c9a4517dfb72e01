#include "shell/gl_window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "gl/pbuffer.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "render/camera.h"
#include "scene/level_state.h"
#include "shell/hud_font.h"
#include "shell/init_gl.h"
#include "shell/level_session.h"
#include "shell/menu_table.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

void ErrorBox(const char* text, const char* caption = "ERROR", MsgIcon icon = MsgIcon::Exclamation,
              MsgButtons buttons = MsgButtons::Ok, MsgResult* answer = nullptr) {
    const MsgResult r = ShowBox(MsgOwner::None, caption, text, buttons, icon);
    if (answer)
        *answer = r;
}

void ShutdownError(const char* text) {
    ErrorBox(text, "SHUTDOWN ERROR", MsgIcon::Information);
}

// When a modal dialog or message box of ours closes, the window manager gives the focus back
// to the window that owns it. Without one (a bare X server) the focus falls to the root
// window and nothing of the program has it: the main window then takes it back itself.
class ModalCloseWatcher : public QObject {
public:
    explicit ModalCloseWatcher(MainWindow* window) : QObject(window), window_(window) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal() && widget != window_) {
                QTimer::singleShot(0, window_, [w = window_] {
                    if (w->isVisible() && !w->isMinimized() && !QApplication::activeWindow() &&
                        !QApplication::activeModalWidget())
                        w->activateWindow();
                });
            }
        }
        return false;
    }

private:
    MainWindow* window_;
};

// The screen the last window was on: the next one (fullscreen or not) goes there.
QPointer<QScreen> g_lastScreen;

bool g_formatBuilt = false;
QSurfaceFormat g_format;

}  // namespace

QSurfaceFormat GlFormat(int bits) {
    if (!g_formatBuilt) {
        // Alpha bits only when the display offers 32 bits per pixel, as on the first call.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int depth = screen ? screen->depth() : 24;
        g_format.setRenderableType(QSurfaceFormat::OpenGL);
        g_format.setProfile(QSurfaceFormat::CompatibilityProfile);
        g_format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        g_format.setRedBufferSize(bits >= 24 ? 8 : 5);
        g_format.setGreenBufferSize(bits >= 24 ? 8 : 6);
        g_format.setBlueBufferSize(bits >= 24 ? 8 : 5);
        g_format.setAlphaBufferSize(depth >= 32 || bits >= 32 ? 8 : 0);
        g_format.setDepthBufferSize(16);
        g_format.setStencilBufferSize(0);
        // One swap per refresh where the driver can wait for it: the loop draws as often
        // as it can be seen, not as often as it can run.
        g_format.setSwapInterval(1);
        g_formatBuilt = true;
    }
    return g_format;
}

GlSurface::GlSurface() {
    setSurfaceType(QSurface::OpenGLSurface);
}

bool GlSurface::event(QEvent* e) {
    if (HandleSurfaceEvent(e))
        return true;
    return QWindow::event(e);
}

void GlSurface::exposeEvent(QExposeEvent*) {
    // Like a paint message: show what the back buffer holds.
    if (isExposed())
        SwapWindowBuffers();
}

void GlSurface::resizeEvent(QResizeEvent*) {
    if (GetShellState().surface == this) {
        GetShellState().pixelRatio = devicePixelRatio();
        const QSize size = DeviceSize(this);
        ResizeViewport(size.width(), size.height());
    }
}

MainWindow::MainWindow(GlSurface* surface) : surface_(surface) {
    container_ = QWidget::createWindowContainer(surface, this);
    container_->setFocusPolicy(Qt::StrongFocus);
    container_->setMinimumSize(1, 1);
    setCentralWidget(container_);
    setWindowIcon(QIcon(QStringLiteral(":/grellview/icon.png")));
    BuildMenuBar();
    new ModalCloseWatcher(this);
}

void MainWindow::BuildMenuBar() {
    QList<QMenu*> stack;
    for (const MenuEntry& e : Menu105()) {
        switch (e.kind) {
            case MenuKind::Popup: {
                QMenu* menu = stack.isEmpty() ? menuBar()->addMenu(QString::fromUtf8(e.text))
                                              : stack.back()->addMenu(QString::fromUtf8(e.text));
                menus_.push_back(menu);
                stack.push_back(menu);
                QObject::connect(menu, &QMenu::aboutToShow, [] { OnInitMenu(); });
                break;
            }
            case MenuKind::EndPopup:
                stack.pop_back();
                break;
            case MenuKind::Separator:
                stack.back()->addSeparator();
                break;
            case MenuKind::Item: {
                QAction* action = stack.back()->addAction(QString::fromUtf8(e.text));
                action->setData(e.id);
                action->setCheckable(e.checkable);
                action->setChecked(e.checked);
                const int id = e.id;
                QObject::connect(action, &QAction::triggered, [id] { OnCommand(id); });
                break;
            }
        }
    }
}

QAction* MainWindow::Action(int id) const {
    for (QMenu* menu : menus_) {
        for (QAction* a : menu->actions()) {
            if (!a->menu() && a->data().toInt() == id)
                return a;
        }
    }
    return nullptr;
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // The close box quits (after asking about unsaved changes); the window itself goes in
    // the normal shutdown.
    e->ignore();
    ExitCommand();
}

void MainWindow::changeEvent(QEvent* e) {
    if (GetShellState().window == this) {
        if (e->type() == QEvent::WindowStateChange)
            OnActivate(isMinimized());
        if (e->type() == QEvent::ActivationChange) {
            if (isActiveWindow()) {
                OnSetFocus();
                // Back from a menu or a dialog the window system focuses the top-level
                // window; the keys belong to the picture.
                container_->setFocus(Qt::ActiveWindowFocusReason);
            } else {
                OnKillFocus();
            }
        }
    }
    QMainWindow::changeEvent(e);
}

bool MainWindow::event(QEvent* e) {
    if (HandleMainWindowEvent(e))
        return true;
    return QMainWindow::event(e);
}

bool CreateGLWindow(const char* title, int width, int height, int bits, bool fullscreen) {
    LogMessage("\n\n    CreateGLWindow\n    ==============\n");
    ShellState& s = GetShellState();
    s.fullscreen = fullscreen;

    // Fullscreen covers the screen the window was last on, at the screen's own size: the
    // display mode is left alone, so there is no smaller mode to switch to.
    QScreen* screen = g_lastScreen ? g_lastScreen.data() : QGuiApplication::primaryScreen();
    if (s.fullscreen) {
        const bool fits = screen && screen->depth() >= 16;
        if (!fits) {
            MsgResult answer = MsgResult::No;
            ErrorBox(
                "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use "
                "Windowed Mode Instead?",
                "Brix GL", MsgIcon::Exclamation, MsgButtons::YesNo, &answer);
            if (answer == MsgResult::Yes) {
                s.fullscreen = false;
            } else {
                ErrorBox("Program Will Now Close.", "ERROR", MsgIcon::Stop);
                return false;
            }
        }
    }

    auto* surface = new GlSurface();
    surface->setFormat(GlFormat(bits));
    auto* window = new MainWindow(surface);
    window->setWindowTitle(QString::fromUtf8(title));
    s.window = window;
    s.surface = surface;
    const int menuHeight = window->menuBar()->sizeHint().height();
    if (s.fullscreen) {
        // The window manager takes the fullscreen state and removes the frame; without one
        // the geometry alone covers the screen.
        window->setGeometry(screen->geometry());
        window->setWindowState(Qt::WindowFullScreen);
        width = screen->geometry().width();
        height = screen->geometry().height() - menuHeight;
    } else {
        // The client area (below the menu bar) gets the requested size.
        if (screen)
            window->move(screen->geometry().topLeft());
        window->resize(width, height + menuHeight);
    }
    window->winId();  // the native window now, so the surface exists before the context
    surface->create();
    if (!surface->handle()) {
        KillGLWindow();
        ErrorBox("Can't Find A Suitable PixelFormat.");
        return false;
    }

    bool createdContext = false;
    if (!s.context) {
        auto* context = new QOpenGLContext();
        context->setFormat(GlFormat(bits));
        if (!context->create()) {
            delete context;
            KillGLWindow();
            ErrorBox("Can't Create A GL Rendering Context.");
            return false;
        }
        s.context = context;
        createdContext = true;
    }
    if (!s.context->makeCurrent(surface)) {
        KillGLWindow();
        ErrorBox("Can't Activate The GL Rendering Context.");
        return false;
    }

    window->show();
    window->raise();
    window->activateWindow();
    window->SurfaceContainer()->setFocus();
    surface->requestActivate();
    // The requested client size is in Qt's pixels; the picture has the device's.
    s.pixelRatio = surface->devicePixelRatio();
    ResizeViewport(static_cast<int>(std::lround(width * s.pixelRatio)),
                   static_cast<int>(std::lround(height * s.pixelRatio)));

    if (!InitGL()) {
        KillGLWindow();
        ErrorBox("Initialization Failed.");
        return false;
    }
    if (createdContext)
        BuildHudFont(s.pixelRatio);
    SyncMenuMarks();
    return true;
}

void KillGLWindow() {
    LogMessage("\n\n    KillGLWindow\n    ============\n");
    ShellState& s = GetShellState();
    if (s.context)
        s.context->doneCurrent();
    if (s.window) {
        MainWindow* window = s.window;
        g_lastScreen = window->screen();
        s.window = nullptr;
        s.surface = nullptr;
        window->hide();
        delete window;  // takes the surface with it
    }
    // Leaving fullscreen needs no display-mode restore: the mode was never changed.
}

void ReleaseGLContext() {
    ShellState& s = GetShellState();
    if (!s.context)
        return;
    // The window is gone; a small off-screen surface lets the lists be deleted for real.
    QOffscreenSurface offscreen;
    offscreen.setFormat(s.context->format());
    offscreen.create();
    if (s.context->makeCurrent(&offscreen)) {
        GetPBuffer().Destroy();
        DeleteHudFont();
        s.context->doneCurrent();
    } else {
        ShutdownError("Release Rendering Context Failed.");
    }
    delete s.context;
    s.context = nullptr;
}

bool MakeWindowContextCurrent() {
    ShellState& s = GetShellState();
    return s.context && s.surface && s.context->makeCurrent(s.surface);
}

void ResizeViewport(int width, int height) {
    StoreViewportSize(width, height);
    const Viewport& v = GetViewport();
    const ShellState& s = GetShellState();
    if (s.context && QOpenGLContext::currentContext() == s.context) {
        glViewport(0, 0, v.width, v.height);
    }
}

void SetPerspective() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kFieldOfViewY, GetViewport().aspect, kNearPlane, kFarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

QSize DeviceSize(const QWindow* surface) {
    return (QSizeF(surface->size()) * surface->devicePixelRatio()).toSize();
}

QPoint ToDevicePixels(const QPointF& point) {
    return (point * GetShellState().pixelRatio).toPoint();
}

QPoint FromDevicePixels(const QPoint& point) {
    return (QPointF(point) / GetShellState().pixelRatio).toPoint();
}

void UpdatePixelRatio() {
    ShellState& s = GetShellState();
    if (s.surface)
        s.pixelRatio = s.surface->devicePixelRatio();
    // A move to a screen of another scale needs glyphs of another size.
    if (HudFontBuilt() && HudFontScale() != s.pixelRatio)
        BuildHudFont(s.pixelRatio);
}

void SwapWindowBuffers() {
    ShellState& s = GetShellState();
    if (s.context && s.surface && s.surface->isExposed())
        s.context->swapBuffers(s.surface);
}

void SetMenuCheck(int id, bool on) {
    if (MainWindow* w = GetShellState().window) {
        if (QAction* a = w->Action(id))
            a->setChecked(on);
    }
}

void SetMenuEnabled(int id, bool on) {
    if (MainWindow* w = GetShellState().window) {
        if (QAction* a = w->Action(id))
            a->setEnabled(on);
    }
}

void InstallWindowTitleHooks() {
    WindowTitleHooks hooks;
    hooks.set = [](const std::string& text) {
        if (MainWindow* w = GetShellState().window)
            w->setWindowTitle(QString::fromStdString(text));
    };
    hooks.restore = [] {
        if (MainWindow* w = GetShellState().window)
            w->setWindowTitle(QString::fromStdString(ProgramTitle()));
    };
    SetWindowTitleHooks(std::move(hooks));
}
