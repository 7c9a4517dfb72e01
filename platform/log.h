// The debug log, the debugger output, the plain message box and the object window's text.
//
// LogMessage writes to "debuglog.txt" (opened by the program's start-up), flushed after
// every message so the log is complete up to the last line even if the process dies.
// All formatting goes through one 4096-byte buffer: a message is cut to 4095 characters.
#pragma once

#include <cstdarg>
#include <string>

#if defined(__GNUC__)
#define GRELL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define GRELL_PRINTF(fmt, args)
#endif

// Opens (truncating) the log file; false when it cannot be created.
bool OpenLog(const std::string& path);
// The log on an open descriptor instead (a copy of it; grelltool shows the log on stderr).
bool OpenLogOnDescriptor(int fd);
void CloseLog();
bool LogIsOpen();
// The descriptor of the open log, or -1 (the crash report writes to it directly).
int LogFileDescriptor();

void LogMessage(const char* format, ...) GRELL_PRINTF(1, 2);
void DebugMessage(const char* format, ...) GRELL_PRINTF(1, 2);
// A message box owned by the main window, caption "Message", OK button.
void ShowMessage(const std::string& text);

// The object window (a modeless text window). The window itself is the shell's; below the
// shell these calls go to whatever sink is installed (none: they do nothing).
class ObjectWindowSink {
public:
    virtual ~ObjectWindowSink() = default;
    virtual void Open() = 0;                           // create if needed, then clear
    virtual void Insert(const std::string& text) = 0;  // create if needed, append at the end
    virtual void ScrollTop() = 0;
};
void SetObjectWindowSink(ObjectWindowSink* sink);
void OpenObjectWindow();
void ObjectWindowPrint(const char* format, ...) GRELL_PRINTF(1, 2);
void ObjectWindowScrollTop();

// Seconds since the first call (monotonic).
double Seconds();
// Seconds since the previous call; 0 on the first.
double FrameDelta();
// Forgets the timer's start and the previous frame (tests start clean with this).
void ResetTiming();
