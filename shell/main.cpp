// GrellView: the Grellmoor level viewer.
//
//   grellview [--help] [--version] [--defaults] [LEVEL-130.swp]
//
// A level's .swp named on the command line is opened at start-up (its other files are found
// as for a chosen one); --defaults loads it with the default load options instead of asking.
// --help and --version print and exit before any window or display is opened.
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

constexpr const char* kUsage = "usage: grellview [--help] [--version] [--defaults] [LEVEL-130.swp]\n";

constexpr const char* kHelp =
    "View and edit the levels of Grellmoor.\n"
    "\n"
    "  LEVEL-130.swp  open this level at start-up (its .grf and .pid are found from it)\n"
    "  --defaults     load it with the default load options, without asking\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "F1 in the window shows the keys and the mouse actions.\n";

// Answers --help and --version (anywhere on the line, as other programs do) without a
// display; -1 when neither was asked for.
int AnswerInformationOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("grellview %s\n", GRELL_VERSION);
            return 0;
        }
    }
    return -1;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--crash-box") == 0)
        return ShowCrashBox(argc, argv);
    if (const int answered = AnswerInformationOptions(argc, argv); answered >= 0)
        return answered;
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
            std::fputs(kUsage, stderr);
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
