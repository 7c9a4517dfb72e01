// Crashes on purpose, in the way its first argument names, under the crash guard.
//
//   crash_child MODE LOG [BOXFILE]
// writes the log banner to LOG, prints the entry point's address on stdout, installs the
// guard and crashes. With BOXFILE the stop box is "shown" by running this program again as
//   crash_child --record-box BOXFILE CAPTION TEXT
// which writes the caption and text it was given to BOXFILE.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/crash_guard.h"
#include "platform/log.h"

static int g_depth = 0;
static volatile int g_stopAt = -1;  // never reached: the stack runs out first

__attribute__((noinline)) static int Recurse(int n) {
    volatile char frame[256];
    frame[0] = static_cast<char>(n);
    ++g_depth;
    if (n == g_stopAt)
        return 0;
    return Recurse(n + 1) + frame[0];
}

// Frames larger than a page, touched a page at a time from their far end down: the first
// fault lands anywhere in the frame, mostly far from the stack pointer.
__attribute__((noinline)) static int RecurseBig(int n) {
    volatile char frame[64 * 1024];
    for (size_t i = sizeof frame; i >= 4096; i -= 4096)
        frame[i - 1] = static_cast<char>(n);
    if (n == g_stopAt)
        return 0;
    return RecurseBig(n + 1) + frame[sizeof frame - 1];
}

__attribute__((noinline, no_sanitize("undefined"))) static int Divide(int a, int b) {
    return a / b;
}

static int CrashMain(int argc, char** argv);

int main(int argc, char** argv) {
    return CrashMain(argc, argv);
}

__attribute__((noinline)) static int CrashMain(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--record-box") == 0) {
        std::ofstream out(argv[2], std::ios::binary);
        out << "caption=" << argv[3] << "\ntext=" << argv[4];
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_child MODE LOG [BOXFILE]\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (!OpenLog(argv[2]))
        return 3;
    LogMessage("\nGrellView debug log\n==================\n");

    const void* entry = reinterpret_cast<const void*>(&CrashMain);
    if (!InstallCrashGuard(entry))
        return 4;
    if (argc >= 4)
        SetCrashBoxCommand({argv[0], "--record-box", argv[3]});
    std::printf("entry=%p\n", entry);
    std::fflush(stdout);

    if (mode == "null-write") {
        volatile int* volatile target = nullptr;
        *target = 7;
    } else if (mode == "illegal") {
        __builtin_trap();
    } else if (mode == "breakpoint") {
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("int3");
#else
        raise(SIGTRAP);
#endif
    } else if (mode == "privileged") {
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("hlt");
#else
        raise(SIGILL);
#endif
    } else if (mode == "divide") {
        volatile int zero = 0;
        std::printf("%d\n", Divide(1, zero));
        raise(SIGFPE);  // processors that do not trap on division by zero
    } else if (mode == "bus") {
        raise(SIGBUS);
    } else if (mode == "stack-overflow") {
        std::printf("%d\n", Recurse(0));
    } else if (mode == "big-frame-overflow") {
        std::printf("%d\n", RecurseBig(0));
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "uncaught") {
        throw std::runtime_error("nobody catches this");
    } else if (mode == "none") {
        RemoveCrashGuard();
        CloseLog();
        return 0;
    }
    return 5;  // the crash did not happen
}
