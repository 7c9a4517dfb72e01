/*
 * Catches fatal signals and uncaught exceptions, appends a crash report to the log, shows a stop
 * box and ends the process with code 255. Installing prepares what the handler needs ahead of
 * time: a stack of its own, the stack's lower bound and the box's argument list. Both entry points
 * collect the registers into a CrashDetails and end in the same report routine. One flag, set on
 * entry, stops a second failure from starting another report.
 */
#include "platform/crash_guard.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/log.h"

extern char** environ;

const char kCrashBoxCaption[] = "GrellView.exe - Application Error";
const char kCrashBoxText[] =
    "Unhandled exception in GrellView.exe. To assist in fixing this problem,\n"
    "please send the debuglog.txt file to the program author.\n\n"
    "Click on OK to terminate the program";
const char kCrashBuildDate[] = "Feb 28 2002";

// SIGABRT too: the C library aborts on a corrupted heap, and that is a crash like any other.
static const int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr int kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

// True only between a complete install and its removal; it guards the saved handlers below against
// being restored when there are none.
static bool g_installed = false;
static uintptr_t g_entryPoint = 0;
// Same order as kGuardedSignals, so entry i restores signal i.
static struct sigaction g_previousActions[kGuardedCount];
static std::terminate_handler g_previousTerminate = nullptr;
static void* g_altStack = nullptr;
static size_t g_altStackSize = 0;
static stack_t g_previousAltStack;
// A signal handler may interrupt code at any point, so the flag has the type that can be read and
// written in one piece there.
static volatile sig_atomic_t g_reporting = 0;
// The lowest address of the guarded thread's stack (0: unknown).
static uintptr_t g_stackLow = 0;

// The box command, prepared in full before any crash so the handler only reads it.
static std::vector<std::string> g_boxArgs;
// Points into the strings of g_boxArgs, so those must not change unless this list is rebuilt.
// Empty means that no box program is set.
static std::vector<char*> g_boxArgv;

// --- async-signal-safe text building ---------------------------------------------------------

struct Text {
    // The caller's memory; nothing here allocates, because the crash may have happened inside the
    // heap.
    char* out;
    size_t capacity;
    size_t length = 0;

    void Add(const char* s) {
        while (*s)
            AddChar(*s++);
    }
    void AddChar(char c) {
        // Keeps one byte free for the terminator and silently drops what doesn't fit.
        if (capacity > 0 && length + 1 < capacity)
            out[length++] = c;
    }
    void AddHex(uintptr_t value, int minDigits) {
        char digits[2 * sizeof(uintptr_t)];
        int n = 0;
        // Digits come out lowest first and are added in reverse. The loop runs at least once, so 0
        // still yields a digit. 0x1a2b with minDigits 8 makes four digits, gets four zeros in
        // front and reads 00001a2b.
        do {
            digits[n++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        for (int i = n; i < minDigits; ++i)
            AddChar('0');
        while (n > 0)
            AddChar(digits[--n]);
    }
};

// Returns the length actually stored, not the length an untruncated report would have had, so the
// caller can write exactly that many bytes.
size_t FormatCrashReport(char* out, size_t capacity, const CrashDetails& d) {
    Text t{out, capacity};
    t.Add("\n\nUnhandled exception: ");
    t.Add(d.name);
    t.Add(" in GrellView version ");
    t.Add(kCrashBuildDate);
    t.Add("\nAddress: 0x");
    t.AddHex(d.address, 8);
    t.Add(" (Offset from WinMain: ");
    // Addresses are unsigned, so the smaller is subtracted from the larger and the sign written by
    // hand: entry 0x401000 and address 0x400ff0 give -0x00000010.
    const bool below = d.address < d.entryPoint;
    if (below)
        t.Add("-");
    t.Add("0x");
    t.AddHex(below ? d.entryPoint - d.address : d.address - d.entryPoint, 8);
    t.Add(" )");
    if (d.hasIntegerRegisters) {
        t.Add("\neax: ");
        t.AddHex(d.accumulator, 8);
    }
    if (d.hasControlRegisters) {
        t.Add("\neip: ");
        t.AddHex(d.instructionPointer, 8);
    }
    t.Add("\n(Winmain address: 0x");
    t.AddHex(d.entryPoint, 8);
    t.Add(")\n\n");
    if (capacity > 0)
        out[t.length] = '\0';
    return t.length;
}

const char* CrashExceptionName(int signal, int code, bool stackOverflow, bool privileged) {
    switch (signal) {
        case SIGSEGV:
            // Overflow is tested first and wins if both flags are set.
            if (stackOverflow)
                return "EXCEPTION_STACK_OVERFLOW";
            if (privileged)
                return "EXCEPTION_PRIV_INSTRUCTION";
            return "EXCEPTION_ACCESS_VIOLATION";
        case SIGILL:
            // Here the signal's own code can also name a privileged instruction, so the decoded
            // flag isn't required.
            if (privileged || code == ILL_PRVOPC || code == ILL_PRVREG)
                return "EXCEPTION_PRIV_INSTRUCTION";
            return "EXCEPTION_ILLEGAL_INSTRUCTION";
        case SIGTRAP:
            return "EXCEPTION_BREAKPOINT";
        default:
            return "EXCEPTION_UNKNOWN";  // SIGFPE, SIGBUS, uncaught C++ exceptions
    }
}

// Looks at the opcode bytes at `ip`, which must be readable. It steps over at most four prefixes
// and one REX byte, so it reads no further than ip[7]. The bytes F3 6C, for example, skip the F3
// and match 6C.
bool IsPrivilegedInstruction(const uint8_t* ip) {
    int i = 0;
    // Operand-size, address-size, segment, lock and rep prefixes, then an optional REX.
    while (i < 4 && (ip[i] == 0x66 || ip[i] == 0x67 || ip[i] == 0x2E || ip[i] == 0x36 ||
                     ip[i] == 0x3E || ip[i] == 0x26 || ip[i] == 0x64 || ip[i] == 0x65 ||
                     ip[i] == 0xF0 || ip[i] == 0xF2 || ip[i] == 0xF3))
        ++i;
    if ((ip[i] & 0xF0) == 0x40)
        ++i;
    const uint8_t op = ip[i];
    if (op == 0xF4 || op == 0xFA || op == 0xFB)
        return true;  // hlt, cli, sti
    if ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF))
        return true;  // in, out
    if (op == 0x6C || op == 0x6D || op == 0x6E || op == 0x6F)
        return true;  // ins, outs
    if (op != 0x0F)
        return false;
    // 0F opens the two-byte opcodes, so the next byte decides.
    const uint8_t op2 = ip[i + 1];
    switch (op2) {
        case 0x06:  // clts
        case 0x08:  // invd
        case 0x09:  // wbinvd
        case 0x20:
        case 0x21:
        case 0x22:
        case 0x23:  // mov to/from control, debug registers
        case 0x30:  // wrmsr
        case 0x32:  // rdmsr
            return true;
        case 0x01: {
            // lgdt, lidt, lmsw, invlpg (reg field 2, 3, 6, 7 of a memory operand)
            const uint8_t modrm = ip[i + 2];
            const int reg = (modrm >> 3) & 7;
            return (modrm >> 6) != 3 && (reg == 2 || reg == 3 || reg == 6 || reg == 7);
        }
        default:
            return false;
    }
}

static void WriteAll(int fd, const char* data, size_t size) {
    // A write may take only part of the data, so the rest is sent again. An interrupted call is
    // repeated; any other error gives up quietly, since there is nowhere left to report it.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

static void WriteText(int fd, const char* s) {
    WriteAll(fd, s, std::strlen(s));
}

static void WriteBoxToStderr() {
    WriteText(STDERR_FILENO, kCrashBoxCaption);
    WriteText(STDERR_FILENO, ": ");
    WriteText(STDERR_FILENO, kCrashBoxText);
    WriteText(STDERR_FILENO, "\n");
}

static pid_t ForkForBox() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return ::_Fork();  // no fork handlers: safe in a signal handler
#else
    return ::fork();
#endif
}

static void ShowStopBox() {
    // Without a box program the text goes to stderr, as it does when the fork fails.
    if (g_boxArgv.empty()) {
        WriteBoxToStderr();
        return;
    }
    const pid_t child = ForkForBox();
    if (child < 0) {
        WriteBoxToStderr();
        return;
    }
    // execve returns only on failure, so the lines after it run just when the program couldn't be
    // started. The child leaves through _exit, which skips the exit handlers and stream buffers it
    // shares with the crashed parent.
    if (child == 0) {
        ::execve(g_boxArgv[0], g_boxArgv.data(), environ);
        WriteBoxToStderr();  // the box program is missing: the user still learns why
        ::_exit(127);
    }
    int status = 0;
    // Waits until the box is closed, so the process ends only after the user has answered; a
    // signal that interrupts the wait restarts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

[[noreturn]] static void Report(const CrashDetails& details) {
    // On the stack, so that the report needs no heap. Longer text is cut off by FormatCrashReport.
    char buffer[1024];
    const size_t n = FormatCrashReport(buffer, sizeof buffer, details);
    // The descriptor is written to directly and before CloseLog. The box comes last, so the report
    // is in the log file while the user reads the message.
    const int fd = LogFileDescriptor();
    if (fd >= 0)
        WriteAll(fd, buffer, n);
    CloseLog();
    ShowStopBox();
    ::_exit(255);  // exit code -1
}

static void FillRegisters(const ucontext_t* uc, CrashDetails& d, uintptr_t* stackPointer) {
    *stackPointer = 0;
    // Without a context the stack pointer stays 0, which switches off the overflow test that
    // depends on it.
    if (!uc)
        return;
#if defined(__x86_64__)
    d.hasIntegerRegisters = d.hasControlRegisters = true;
    d.accumulator = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RAX]);
    d.instructionPointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    *stackPointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
    d.hasIntegerRegisters = d.hasControlRegisters = true;
    d.accumulator = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EAX]);
    d.instructionPointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
    *stackPointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
    d.hasIntegerRegisters = d.hasControlRegisters = true;
    d.accumulator = static_cast<uintptr_t>(uc->uc_mcontext.regs[0]);
    d.instructionPointer = static_cast<uintptr_t>(uc->uc_mcontext.pc);
    *stackPointer = static_cast<uintptr_t>(uc->uc_mcontext.sp);
#endif
    // The reported address is where the code was executing, not the memory it tried to reach.
    d.address = d.instructionPointer;
}

static void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    if (g_reporting)
        ::_exit(255);  // a fault while reporting: nothing more can be done
    g_reporting = 1;

    CrashDetails d;
    d.entryPoint = g_entryPoint;
    uintptr_t sp = 0;
    FillRegisters(static_cast<const ucontext_t*>(context), d, &sp);
    // On a processor without register support above, the address delivered with the signal is the
    // best one left.
    if (!d.hasControlRegisters && info)
        d.address = reinterpret_cast<uintptr_t>(info->si_addr);

    bool stackOverflow = false;
    bool privileged = false;
    if (signal == SIGSEGV && info) {
        // The first test accepts a fault from 64 KiB below the stack pointer to 4 KiB above it:
        // with sp at 0x70000000, from 0x6fff0000 to 0x70001000. SI_KERNEL is left out because such
        // a fault carries no usable address.
        const uintptr_t fault = reinterpret_cast<uintptr_t>(info->si_addr);
        // A fault just below the stack pointer is the stack running into its guard page.
        stackOverflow =
            sp != 0 && fault + 65536 >= sp && fault <= sp + 4096 && info->si_code != SI_KERNEL;
        // A frame larger than a page can first touch memory far from the stack pointer;
        // a fault at the stack's lower end or in the gap below it is still an overflow.
        constexpr uintptr_t kGuardGap = 1024 * 1024, kPage = 4096;
        // The range reaches from 1 MiB below the stack's lowest address to the end of its first
        // page: for 0x10000000, from 0x0ff00000 to 0x10000fff. An unknown bound of 0 skips the
        // test.
        if (g_stackLow != 0 && info->si_code != SI_KERNEL && fault < g_stackLow + kPage &&
            fault + kGuardGap >= g_stackLow)
            stackOverflow = true;
#if defined(__x86_64__) || defined(__i386__)
        // A general protection fault reports no address; the instruction says what it was.
        if (info->si_code == SI_KERNEL && d.hasControlRegisters)
            privileged = IsPrivilegedInstruction(reinterpret_cast<const uint8_t*>(d.address));
#endif
    }
    d.name = CrashExceptionName(signal, info ? info->si_code : 0, stackOverflow, privileged);
    Report(d);
}

[[noreturn]] static void OnTerminate() {
    // A terminate during a report, or from a second thread, ends the process at once.
    if (g_reporting)
        ::_exit(255);
    g_reporting = 1;
    // Outside a signal handler, so the exception can still say what it was (on stderr;
    // the log carries the report's own lines only).
    if (std::exception_ptr e = std::current_exception()) {
        // Throwing it again is the way to get at the text of an exception known only by its
        // pointer.
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            WriteText(STDERR_FILENO, "Uncaught exception: ");
            WriteText(STDERR_FILENO, ex.what());
            WriteText(STDERR_FILENO, "\n");
        } catch (...) {
            WriteText(STDERR_FILENO, "Uncaught exception of unknown type\n");
        }
    }
    CrashDetails d;
    d.entryPoint = g_entryPoint;
    // Signal 0 matches no case, so the name is EXCEPTION_UNKNOWN.
    d.name = CrashExceptionName(0, 0, false, false);
    ucontext_t uc;
    uintptr_t sp = 0;
    // Captures the registers of this function, so the address in the report lies here and not at
    // the throw.
    if (::getcontext(&uc) == 0) {
        FillRegisters(&uc, d, &sp);
    } else {
        d.address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    }
    Report(d);
}

bool InstallCrashGuard(const void* entryPoint) {
    // Removing the old guard first keeps its own handlers from being saved as the previous ones,
    // which would make a later removal restore them.
    if (g_installed)
        RemoveCrashGuard();
    g_entryPoint = reinterpret_cast<uintptr_t>(entryPoint);
    g_reporting = 0;
    g_stackLow = 0;
    pthread_attr_t attr;
    // The bounds belong to the calling thread, so the test against g_stackLow fits overflows of
    // that thread only. If either call fails, the bound stays 0.
    if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (::pthread_attr_getstack(&attr, &low, &size) == 0)
            g_stackLow = reinterpret_cast<uintptr_t>(low);
        ::pthread_attr_destroy(&attr);
    }

    long minimum = ::sysconf(_SC_SIGSTKSZ);
    // At least 256 KiB, or four times the system's minimum if that is more: a minimum of 80000
    // gives 320000 bytes. sysconf may return -1, hence the test for a positive value.
    g_altStackSize = 256 * 1024;
    if (minimum > 0 && static_cast<size_t>(minimum) * 4 > g_altStackSize)
        g_altStackSize = static_cast<size_t>(minimum) * 4;
    // After an overflow the normal stack has no room for a handler's frame, so the handler gets
    // memory of its own.
    g_altStack = ::mmap(nullptr, g_altStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (g_altStack == MAP_FAILED) {
        // MAP_FAILED isn't null, so it is replaced to keep null as the one sign for no stack.
        g_altStack = nullptr;
        return false;
    }
    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = g_altStackSize;
    // An alternate stack is set per thread, so this covers the calling thread, and
    // RemoveCrashGuard should run on the same one.
    if (::sigaltstack(&ss, &g_previousAltStack) != 0) {
        ::munmap(g_altStack, g_altStackSize);
        g_altStack = nullptr;
        return false;
    }

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_SIGINFO delivers the fault address and registers; without SA_ONSTACK the handler would
    // start on the overflowed stack and fault again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // The other guarded signals are held back while the handler runs, so one report isn't
    // interrupted by the next.
    for (int s : kGuardedSignals)
        sigaddset(&action.sa_mask, s);
    for (int i = 0; i < kGuardedCount; ++i)
        ::sigaction(kGuardedSignals[i], &action, &g_previousActions[i]);
    g_previousTerminate = std::set_terminate(OnTerminate);
    g_installed = true;
    return true;
}

void RemoveCrashGuard() {
    // Makes a second call harmless; the saved state is valid only while installed.
    if (!g_installed)
        return;
    // The handlers go first, so no signal can be sent to the alternate stack once it is unmapped.
    for (int i = 0; i < kGuardedCount; ++i)
        ::sigaction(kGuardedSignals[i], &g_previousActions[i], nullptr);
    std::set_terminate(g_previousTerminate);
    ::sigaltstack(&g_previousAltStack, nullptr);
    // Unmapped only after the previous alternate stack is back in place, since the kernel would
    // otherwise still point at freed memory.
    if (g_altStack)
        ::munmap(g_altStack, g_altStackSize);
    g_altStack = nullptr;
    g_installed = false;
}

void SetCrashBoxCommand(const std::vector<std::string>& argv) {
    // Both lists are emptied together, so no pointer outlives its string; an empty command thus
    // returns to the stderr text.
    g_boxArgs.clear();
    g_boxArgv.clear();
    if (argv.empty())
        return;
    g_boxArgs = argv;
    // Taken from the stored copy, not from the caller's vector, which may be gone by the time of a
    // crash.
    for (std::string& a : g_boxArgs)
        g_boxArgv.push_back(a.data());
    // Caption and text follow the given arguments: {"/bin/box", "-m"} becomes "/bin/box", "-m",
    // caption, text and the null that execve needs at the end. The first argument must be a path,
    // because execve doesn't search PATH. The casts only satisfy its parameter type.
    g_boxArgv.push_back(const_cast<char*>(kCrashBoxCaption));
    g_boxArgv.push_back(const_cast<char*>(kCrashBoxText));
    g_boxArgv.push_back(nullptr);
}
