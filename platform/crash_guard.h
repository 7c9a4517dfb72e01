// The crash report: the last thing the program does when it fails in a way nothing else
// catches (a bad memory access, an illegal or privileged instruction, a trap, an arithmetic
// fault, a stack overflow, an abort, or a C++ exception that nobody caught).
//
// The guard writes the report to the open debug log with async-signal-safe calls only,
// closes the log, shows the stop box through a child process (nothing else is safe inside
// a signal handler) and ends the process with exit code -1 (status 255). It never returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Installs signal handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and SIGABRT on an
// alternate stack of the calling thread (so a stack overflow is still reported) and a terminate
// handler for uncaught exceptions. `entryPoint` is the program's entry function; offsets
// in the report are taken from it. False when the handlers cannot be installed.
bool InstallCrashGuard(const void* entryPoint);
// Puts back the handlers that were there before (normal shutdown, and tests).
void RemoveCrashGuard();

// The program that shows the stop box: it is run as argv[0] with `argv` followed by two
// more arguments, the caption and the text, and is expected to show a box with the stop
// icon and an OK button and to exit when it is dismissed. Empty (the default): the
// caption and text are written to stderr as "CAPTION: text" instead.
void SetCrashBoxCommand(const std::vector<std::string>& argv);

extern const char kCrashBoxCaption[];
extern const char kCrashBoxText[];
extern const char kCrashBuildDate[];

// --- the pieces of the report, exposed for tests ------------------------------------------

// The exception name for a signal and its si_code. `stackOverflow` marks a SIGSEGV that
// hit the stack's end; `privileged` a fault raised by a privileged instruction.
const char* CrashExceptionName(int signal, int code, bool stackOverflow, bool privileged);

struct CrashDetails {
    const char* name = "EXCEPTION_UNKNOWN";
    uintptr_t address = 0;     // the faulting code address
    uintptr_t entryPoint = 0;  // the program's entry function
    bool hasIntegerRegisters = false;
    uintptr_t accumulator = 0;  // rax, reported as "eax"
    bool hasControlRegisters = false;
    uintptr_t instructionPointer = 0;  // rip, reported as "eip"
};

// Writes the report's lines into `out` (zero-terminated, cut to fit); returns the length.
// Hexadecimal numbers have at least eight digits and are never truncated. Async-signal-safe.
size_t FormatCrashReport(char* out, size_t capacity, const CrashDetails& details);

// True when the code at `ip` starts with a privileged x86 instruction (hlt, cli, in, out,
// moves to control registers ...): what a general protection fault at that spot means.
bool IsPrivilegedInstruction(const uint8_t* ip);
