// Runs a program that crashes on purpose and checks what the crash guard leaves behind:
// the exit code, the report in the log and the stop box.
#include "platform/crash_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// Walks a report piece by piece; any mismatch clears `ok`.
struct ReportReader {
    // Only a reference is held, so the string must outlive the reader; ExpectReport reads a log
    // owned by its caller.
    const std::string& text;
    size_t pos = 0;
    bool ok = true;

    // After the first mismatch pos no longer moves, so it marks where the failed piece begins and
    // ExpectReport can print it. It advances only over matched text, which keeps it within the
    // size that compare accepts.
    void Literal(const std::string& s) {
        if (ok && text.compare(pos, s.size(), s) == 0) {
            pos += s.size();
        } else {
            ok = false;
        }
    }
    // A piece that is absent is no error here: ok and pos stay as they are and the caller learns
    // the outcome from the result.
    bool Optional(const std::string& s) {
        if (!ok || text.compare(pos, s.size(), s) != 0)
            return false;
        pos += s.size();
        return true;
    }
    // Lower-case hexadecimal of at least eight digits.
    unsigned long long Hex() {
        size_t end = pos;
        while (ok && end < text.size() &&
               ((text[end] >= '0' && text[end] <= '9') || (text[end] >= 'a' && text[end] <= 'f')))
            ++end;
        // Sixteen digits fill 64 bits, so stoull cannot overflow on what passes this check.
        if (!ok || end - pos < 8 || end - pos > 16) {
            ok = false;
            return 0;
        }
        const unsigned long long v = std::stoull(text.substr(pos, end - pos), nullptr, 16);
        pos = end;
        return v;
    }
};

// The default status is what Run returns when the spawn fails. On Linux -1 does not decode as a
// normal exit, so the WIFEXITED checks fail instead of passing by accident.
struct ChildRun {
    int status = -1;
    std::string out, err, log;
};

class CrashGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/grell_crash_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so a new file written by a test has to be added
        // to this list. For files a test did not produce, remove fails and the result is ignored.
        for (const char* f : {"debuglog.txt", "out.txt", "err.txt", "box.txt"})
            std::remove((dir_ + "/" + f).c_str());
        rmdir(dir_.c_str());
    }

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Starts crash_child, waits for it to end and only then collects its status, output and log.
    // The arguments follow the child's order MODE LOG [BOXFILE].
    ChildRun Run(const std::string& mode, bool withBox = false) {
        std::vector<std::string> args = {CRASH_CHILD, mode, dir_ + "/debuglog.txt"};
        if (withBox)
            args.push_back(dir_ + "/box.txt");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Files rather than pipes take the output, so the child cannot block on a full pipe while
        // waitpid is waiting. O_TRUNC matters where one test calls Run several times in the same
        // directory.
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/out.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ChildRun run;
        const int rc = posix_spawn(&pid, CRASH_CHILD, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return run;
        // Nothing here waits for a process the child starts itself, so the box file must be
        // complete by the time the child ends.
        waitpid(pid, &run.status, 0);
        run.out = Slurp(dir_ + "/out.txt");
        run.err = Slurp(dir_ + "/err.txt");
        run.log = Slurp(dir_ + "/debuglog.txt");
        return run;
    }

    // Checks the whole log of a crash and the arithmetic of its address line.
    static void ExpectReport(const ChildRun& run, const std::string& name) {
        // The guard is expected to end the process by a normal exit with 255, not to let the
        // signal kill it. Codes 2 to 5 come from crash_child itself: 5, for one, means the crash
        // did not happen.
        ASSERT_TRUE(WIFEXITED(run.status)) << "killed by signal " << WTERMSIG(run.status);
        EXPECT_EQ(WEXITSTATUS(run.status), 255);

        ReportReader r{run.log};
        // The banner ends in one line break and the report opens with two, hence the three in a
        // row.
        r.Literal("\nGrellView debug log\n==================\n\n\nUnhandled exception: " + name +
                  " in GrellView version Feb 28 2002\nAddress: 0x");
        const unsigned long long address = r.Hex();
        r.Literal(" (Offset from WinMain: ");
        const bool minus = r.Optional("-");
        r.Literal("0x");
        const unsigned long long offset = r.Hex();
        r.Literal(" )\neax: ");
        r.Hex();
        r.Literal("\neip: ");
        const unsigned long long eip = r.Hex();
        r.Literal("\n(Winmain address: 0x");
        const unsigned long long entry = r.Hex();
        r.Literal(")\n\n");
        // Reaching the exact end also rules out a second report or stray text after the first.
        ASSERT_TRUE(r.ok && r.pos == run.log.size()) << "log does not match at " << r.pos << ":\n"
                                                     << run.log;
        EXPECT_EQ(eip, address);
        // Subtracting the smaller from the larger keeps the unsigned values from wrapping: address
        // 0x1ff0 with entry 0x2000 must read as -0x10.
        if (minus) {
            EXPECT_LT(address, entry);
            EXPECT_EQ(entry - address, offset);
        } else {
            EXPECT_GE(address, entry);
            EXPECT_EQ(address - entry, offset);
        }
        // The entry point the program gave the guard is the one reported.
        EXPECT_EQ(run.out.substr(0, 6), "entry=");
        EXPECT_EQ(std::stoull(run.out.substr(6), nullptr, 16), entry);
    }

    std::string dir_;
};

TEST_F(CrashGuardTest, EachKindOfCrashIsReportedByName) {
    struct Case {
        const char* mode;
        const char* name;
    };
    // Signals without a name of their own come out as EXCEPTION_UNKNOWN. The big-frame case can
    // fault far from the stack pointer and must still count as an overflow, not as an access
    // violation.
    std::vector<Case> cases = {
        {"null-write", "EXCEPTION_ACCESS_VIOLATION"},
        {"illegal", "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {"breakpoint", "EXCEPTION_BREAKPOINT"},
        {"divide", "EXCEPTION_UNKNOWN"},
        {"bus", "EXCEPTION_UNKNOWN"},
        {"stack-overflow", "EXCEPTION_STACK_OVERFLOW"},
        {"big-frame-overflow", "EXCEPTION_STACK_OVERFLOW"},
        {"abort", "EXCEPTION_UNKNOWN"},
        {"uncaught", "EXCEPTION_UNKNOWN"},
    };
#if defined(__x86_64__) || defined(__i386__)
    // Elsewhere crash_child raises a plain SIGILL for this mode, so the name is only expected on
    // x86, where it executes hlt.
    cases.push_back({"privileged", "EXCEPTION_PRIV_INSTRUCTION"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const ChildRun run = Run(c.mode);
        ExpectReport(run, c.name);
        // Without a box program the stop box goes to stderr.
        EXPECT_NE(run.err.find("GrellView.exe - Application Error: Unhandled exception in "
                               "GrellView.exe. To assist in fixing this problem,\nplease send "
                               "the debuglog.txt file to the program author.\n\nClick on OK to "
                               "terminate the program\n"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(CrashGuardTest, UncaughtExceptionSaysWhatItWasOnStderr) {
    const ChildRun run = Run("uncaught");
    EXPECT_NE(run.err.find("Uncaught exception: nobody catches this\n"), std::string::npos);
    // The exception's text belongs on stderr; the log keeps to the fixed report layout.
    EXPECT_EQ(run.log.find("nobody catches this"), std::string::npos);
}

TEST_F(CrashGuardTest, StopBoxIsShownByAChildProcess) {
    // The box file argument makes crash_child set itself with --record-box as the box command, so
    // box.txt shows exactly which caption and text the guard passed on.
    const ChildRun run = Run("null-write", true);
    ExpectReport(run, "EXCEPTION_ACCESS_VIOLATION");
    EXPECT_EQ(Slurp(dir_ + "/box.txt"),
              "caption=GrellView.exe - Application Error\n"
              "text=Unhandled exception in GrellView.exe. To assist in fixing this problem,\n"
              "please send the debuglog.txt file to the program author.\n\n"
              "Click on OK to terminate the program");
    // With a box command set, the message must not be repeated on stderr.
    EXPECT_EQ(run.err.find("Application Error"), std::string::npos);
}

TEST_F(CrashGuardTest, NoCrashLeavesNoReport) {
    const ChildRun run = Run("none");
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.log, "\nGrellView debug log\n==================\n");
}

TEST(CrashReportText, AddressBelowTheEntryPointHasAMinusSign) {
    CrashDetails d;
    d.name = "EXCEPTION_ACCESS_VIOLATION";
    d.address = 0x00401000;
    d.entryPoint = 0x00402345;
    d.hasIntegerRegisters = true;
    d.accumulator = 0xdeadbeef;
    d.hasControlRegisters = true;
    d.instructionPointer = 0x00401000;
    char buf[512];
    // 0x00402345 - 0x00401000 = 0x1345, padded to eight digits behind the sign.
    FormatCrashReport(buf, sizeof buf, d);
    EXPECT_STREQ(buf,
                 "\n\nUnhandled exception: EXCEPTION_ACCESS_VIOLATION in GrellView version Feb "
                 "28 2002\nAddress: 0x00401000 (Offset from WinMain: -0x00001345 )\neax: "
                 "deadbeef\neip: 00401000\n(Winmain address: 0x00402345)\n\n");

    // Above the entry point: no sign; no registers in the context: no register lines.
    d.address = 0x00402345 + 0x10;
    d.hasIntegerRegisters = d.hasControlRegisters = false;
    FormatCrashReport(buf, sizeof buf, d);
    EXPECT_STREQ(buf,
                 "\n\nUnhandled exception: EXCEPTION_ACCESS_VIOLATION in GrellView version Feb "
                 "28 2002\nAddress: 0x00402355 (Offset from WinMain: 0x00000010 )\n"
                 "(Winmain address: 0x00402345)\n\n");

    // 64-bit addresses keep all their digits; a small buffer cuts but stays terminated.
    d.address = 0x7fff12345678;
    // With an entry point of 0 the offset equals the address; twelve digits also show that eight
    // is a minimum width.
    d.entryPoint = 0;
    FormatCrashReport(buf, sizeof buf, d);
    EXPECT_NE(
        std::string(buf).find("Address: 0x7fff12345678 (Offset from WinMain: 0x7fff12345678 )"),
        std::string::npos);
    char tiny[10];
    // The result counts the characters stored, without the terminator: two line breaks and seven
    // letters fill nine of the ten bytes.
    EXPECT_EQ(FormatCrashReport(tiny, sizeof tiny, d), 9u);
    EXPECT_STREQ(tiny, "\n\nUnhandl");
}

TEST(CrashReportText, SignalsMapToTheExceptionNames) {
    EXPECT_STREQ(CrashExceptionName(SIGSEGV, SEGV_MAPERR, false, false),
                 "EXCEPTION_ACCESS_VIOLATION");
    // The third argument turns a SIGSEGV into a stack overflow, the fourth marks a privileged
    // instruction.
    EXPECT_STREQ(CrashExceptionName(SIGSEGV, SEGV_MAPERR, true, false), "EXCEPTION_STACK_OVERFLOW");
    EXPECT_STREQ(CrashExceptionName(SIGSEGV, SI_KERNEL, false, true), "EXCEPTION_PRIV_INSTRUCTION");
    EXPECT_STREQ(CrashExceptionName(SIGILL, ILL_ILLOPN, false, false),
                 "EXCEPTION_ILLEGAL_INSTRUCTION");
    EXPECT_STREQ(CrashExceptionName(SIGILL, ILL_PRVOPC, false, false),
                 "EXCEPTION_PRIV_INSTRUCTION");
    EXPECT_STREQ(CrashExceptionName(SIGTRAP, TRAP_BRKPT, false, false), "EXCEPTION_BREAKPOINT");
    EXPECT_STREQ(CrashExceptionName(SIGFPE, FPE_INTDIV, false, false), "EXCEPTION_UNKNOWN");
    EXPECT_STREQ(CrashExceptionName(SIGBUS, BUS_ADRERR, false, false), "EXCEPTION_UNKNOWN");
}

TEST(CrashReportText, PrivilegedInstructionsAreRecognised) {
    struct Case {
        std::vector<uint8_t> code;
        bool privileged;
    };
    // Only a pointer is passed on, without a length, so each row is padded to eight bytes. The
    // lgdt and xgetbv rows differ just in the mod bits of the third byte, 0x10 against 0xD0, so
    // the opcode alone cannot decide.
    const Case cases[] = {
        {{0xF4, 0, 0, 0, 0, 0, 0, 0}, true},            // hlt
        {{0xFA, 0, 0, 0, 0, 0, 0, 0}, true},            // cli
        {{0xEC, 0, 0, 0, 0, 0, 0, 0}, true},            // in al, dx
        {{0x0F, 0x22, 0xD8, 0, 0, 0, 0, 0}, true},      // mov cr3, rax
        {{0x66, 0x48, 0x0F, 0x30, 0, 0, 0, 0}, true},   // wrmsr behind prefixes
        {{0x0F, 0x01, 0x10, 0, 0, 0, 0, 0}, true},      // lgdt [rax]
        {{0x0F, 0x01, 0xD0, 0, 0, 0, 0, 0}, false},     // xgetbv (register form)
        {{0x0F, 0x0B, 0, 0, 0, 0, 0, 0}, false},        // ud2
        {{0x48, 0x8B, 0x04, 0x25, 0, 0, 0, 0}, false},  // mov rax, [0]
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPrivilegedInstruction(c.code.data()), c.privileged);
}
