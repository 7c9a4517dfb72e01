// GrellView: the Grellmoor level viewer. Takes no command-line arguments.
#include <QApplication>

#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "shell/frame_hooks.h"
#include "shell/gl_window.h"
#include "shell/main_loop.h"
#include "shell/object_window.h"
#include "shell/shell_state.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Qt takes the locale from the environment; numbers are always printed the C way.
    ResetNumericLocale();
    QtPlatform platform([](MsgOwner owner) -> QWidget* {
        if (owner == MsgOwner::MainWindow)
            return GetShellState().window;
        if (owner == MsgOwner::ObjectWindow)
            return reinterpret_cast<QWidget*>(ObjectWindowDialog());
        return nullptr;
    });
    SetPlatform(&platform);
    ConnectDefaultHooks();
    const int code = RunGrellView();
    SetPlatform(nullptr);
    return code;
}
