// GrellView: the Grellmoor level viewer.
//
//   grellview [--defaults] [LEVEL-130.swp]
//
// A level's .swp named on the command line is opened at start-up (its other files are found
// as for a chosen one); --defaults loads it with the default load options instead of asking.
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

#include "platform/crash_guard.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "shell/gl_window.h"
#include "shell/main_loop.h"
#include "shell/object_window.h"
#include "shell/shell_state.h"

// The crash report's stop box runs in a child process started as "--crash-box CAPTION TEXT":
// nothing else is safe inside the crashing process.
int ShowCrashBox(int argc, char** argv) {
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::Critical, QString::fromLocal8Bit(argv[2]),
                    QString::fromLocal8Bit(argv[3]), QMessageBox::Ok);
    box.exec();
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--crash-box") == 0)
        return ShowCrashBox(argc, argv);
    SetCrashBoxCommand({"/proc/self/exe", "--crash-box"});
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
    std::string level;
    bool useDefaults = false;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--defaults") {
            useDefaults = true;
        } else if (a.startsWith("-") || !level.empty()) {
            std::fprintf(stderr, "usage: grellview [--defaults] [LEVEL-130.swp]\n");
            return 2;
        } else {
            level = QFileInfo(a).absoluteFilePath().toStdString();
        }
    }
    SetPlatform(&platform);
    const int code = RunGrellView(level, useDefaults);
    SetPlatform(nullptr);
    return code;
}
