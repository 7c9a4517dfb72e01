/*
 * Formats printf-style messages in one shared static buffer and passes them to the log descriptor,
 * the current platform's debug output or the installed object window sink. A message whose
 * destination is closed or not installed is dropped without an error. The same file keeps a
 * monotonic timer, on which FrameDelta builds by remembering the last value of Seconds.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/c_format.h"
#include "platform/platform.h"

// The one formatting buffer every channel shares; a message is cut to 4095 characters.
static char g_formatBuffer[4096];
static int g_logFd = -1;
static ObjectWindowSink* g_objectWindow = nullptr;

// Formats into the shared buffer; returns the length of the (cut) text, or -1.
static int FormatShared(const char* format, va_list args) {
    // FormatCV's result can exceed what was stored, so it is clamped: 4095 is returned as it is,
    // while 4096 or 5000 becomes 4095. Callers can then use the length directly on the buffer.
    const int n = FormatCV(g_formatBuffer, sizeof g_formatBuffer, format, args);
    if (n < 0) {
        g_formatBuffer[0] = '\0';
        return -1;
    }
    return n < static_cast<int>(sizeof g_formatBuffer)
               ? n
               : static_cast<int>(sizeof g_formatBuffer) - 1;
}

static void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;  // a full disk must not stop the program; the log is best effort
        }
        // write may accept only part of the data, so the loop moves on by what was taken and tries
        // the rest.
        data += n;
        size -= static_cast<size_t>(n);
    }
}

bool OpenLog(const std::string& path) {
    CloseLog();
    g_logFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return g_logFd >= 0;
}

bool OpenLogOnDescriptor(int fd) {
    CloseLog();
    // The log owns a duplicate, so CloseLog leaves the caller's descriptor open. `fd` must not be
    // the log's current descriptor, which CloseLog has just closed.
    g_logFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return g_logFd >= 0;
}

void CloseLog() {
    if (g_logFd >= 0)
        ::close(g_logFd);
    g_logFd = -1;
}

bool LogIsOpen() {
    return g_logFd >= 0;
}

int LogFileDescriptor() {
    return g_logFd;
}

void LogMessage(const char* format, ...) {
    if (!format || g_logFd < 0)
        return;
    va_list args;
    va_start(args, format);
    const int n = FormatShared(format, args);
    va_end(args);
    // Written unbuffered, straight to the file: the log is complete up to the last message
    // even if the process dies right after it.
    if (n > 0)
        WriteAll(g_logFd, g_formatBuffer, static_cast<size_t>(n));
}

void DebugMessage(const char* format, ...) {
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    const int n = FormatShared(format, args);
    va_end(args);
    // The text is copied into a string first, so a platform that logs from DebugOutput can reuse
    // the shared buffer without changing it.
    if (n > 0)
        CurrentPlatform().DebugOutput(std::string(g_formatBuffer, static_cast<size_t>(n)));
}

void ShowMessage(const std::string& text) {
    ShowBox(MsgOwner::MainWindow, "Message", text);
}

void SetObjectWindowSink(ObjectWindowSink* sink) {
    // Only the pointer is kept: the sink must outlive its installation, or be replaced by null
    // before it is destroyed.
    g_objectWindow = sink;
}

void OpenObjectWindow() {
    if (g_objectWindow)
        g_objectWindow->Open();
}

void ObjectWindowPrint(const char* format, ...) {
    if (!format || !g_objectWindow)
        return;
    va_list args;
    va_start(args, format);
    const int n = FormatShared(format, args);
    va_end(args);
    if (n <= 0)
        return;
    // The edit control wants Windows line ends.
    std::string text;
    // Each '\n' grows by one character ("a\nb" goes from 3 to 4). The spare 64 avoids a
    // reallocation for up to 64 line ends; beyond that the string simply grows.
    text.reserve(static_cast<size_t>(n) + 64);
    for (int i = 0; i < n; ++i) {
        if (g_formatBuffer[i] == '\n')
            text += '\r';
        text += g_formatBuffer[i];
    }
    g_objectWindow->Insert(text);
}

void ObjectWindowScrollTop() {
    if (g_objectWindow)
        g_objectWindow->ScrollTop();
}

using TimerClock = std::chrono::steady_clock;
static bool g_timerStarted = false;
static TimerClock::time_point g_timerStart;
static bool g_frameStarted = false;
static double g_previousFrame = 0.0;

double Seconds() {
    const TimerClock::time_point now = TimerClock::now();
    if (!g_timerStarted) {
        g_timerStarted = true;
        g_timerStart = now;
        return 0.0;
    }
    return std::chrono::duration<double>(now - g_timerStart).count();
}

double FrameDelta() {
    if (!g_frameStarted) {
        // Seconds may start the timer here. With calls at 2.0 and 2.5 seconds, the first returns 0
        // and the second 0.5.
        g_previousFrame = Seconds();
        g_frameStarted = true;
        return 0.0;
    }
    const double now = Seconds();
    const double delta = now - g_previousFrame;
    g_previousFrame = now;
    return delta;
}

void ResetTiming() {
    // Both flags are cleared together because g_previousFrame is measured from g_timerStart;
    // restarting the timer alone would make the next delta negative.
    g_timerStarted = false;
    g_frameStarted = false;
    g_previousFrame = 0.0;
}
