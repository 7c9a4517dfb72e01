#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/lz_read.h"
#include "temp_dir.h"

TEST(FileExists, TellsFilesFromFoldersAndMissingNames) {
    TempDir dir;
    dir.Write("a.grf", "x");
    EXPECT_TRUE(FileExists(dir / "a.grf"));
    EXPECT_FALSE(FileExists(dir / "b.grf"));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(dir.path()));
    EXPECT_FALSE(DirectoryExists(dir / "a.grf"));
    EXPECT_FALSE(DirectoryExists(dir / "none"));
}

// A named pipe with nobody writing to it must not hang a check or a read. An alarm breaks
// a blocked open, which would then show up as a wrong answer instead of a hung test.
TEST(FileExists, ANamedPipeAnswersAtOnce) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe.grf").c_str(), 0600), 0);
    struct sigaction wake {
    }, saved{};
    wake.sa_handler = [](int) {};
    sigemptyset(&wake.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &wake, &saved), 0);
    alarm(3);
    const bool exists = FileExists(dir / "pipe.grf");
    alarm(3);
    std::string error;
    const bool read = ReadExpandedFile(dir / "pipe.grf", &error).has_value();
    alarm(0);
    sigaction(SIGALRM, &saved, nullptr);
    EXPECT_FALSE(exists);
    EXPECT_FALSE(read);
    EXPECT_EQ(error, (dir / "pipe.grf") + ": not a regular file (a named pipe)");
}

TEST(ResolvePathCase, FindsEachComponentIgnoringCase) {
    TempDir dir;
    dir.Write("Data/Levels/Moor01.GRF", "grf");
    const std::string base = dir.path();
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {base + "/Data/Levels/Moor01.GRF", base + "/Data/Levels/Moor01.GRF"},  // as written
        {base + "/data/levels/moor01.grf", base + "/Data/Levels/Moor01.GRF"},
        {base + "\\DATA\\levels\\MOOR01.grf", base + "/Data/Levels/Moor01.GRF"},
        {base + "/data\\Levels/", base + "/Data/Levels/"},
        {base + "/data//levels/./moor01.grf", base + "/Data/Levels/./Moor01.GRF"},
        // A file about to be written keeps its name inside the folder that exists.
        {base + "/data/levels/Moor01.grf.orig", base + "/Data/Levels/Moor01.grf.orig"},
        // A missing folder: nothing to resolve, the path comes back unchanged.
        {base + "/nodata/levels/moor01.grf", base + "/nodata/levels/moor01.grf"},
        {base + "/data/levels/x/y", base + "/data/levels/x/y"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePathCase(c.in), c.out) << c.in;
}

TEST(ResolvePathCase, PicksOneMatchDeterministically) {
    TempDir dir;
    dir.Write("sky.pid", "1");
    dir.Write("SKY.pid", "2");
    EXPECT_EQ(ResolvePathCase(dir / "Sky.PID"), dir / "SKY.pid");
}

TEST(CopyFileNoOverwrite, CopiesOnceAndNeverReplaces) {
    TempDir dir;
    dir.Write("level.grf", std::string("block\0data", 10));
    ASSERT_EQ(chmod((dir / "level.grf").c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(CopyFileNoOverwrite(dir / "level.grf", dir / "level.grf.orig", &error)) << error;
    EXPECT_EQ(dir.Read("level.grf.orig"), std::string("block\0data", 10));
    struct stat st;
    ASSERT_EQ(stat((dir / "level.grf.orig").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // The backup exists now: a second copy must leave it exactly as it was.
    dir.Write("level.grf", "edited");
    EXPECT_FALSE(CopyFileNoOverwrite(dir / "level.grf", dir / "level.grf.orig", &error));
    EXPECT_NE(error.find("level.grf.orig"), std::string::npos);
    EXPECT_EQ(dir.Read("level.grf.orig"), std::string("block\0data", 10));

    EXPECT_FALSE(CopyFileNoOverwrite(dir / "missing.grf", dir / "new.orig"));
    EXPECT_FALSE(CopyFileNoOverwrite(dir / "level.grf", dir / "nofolder/x.orig"));
    EXPECT_FALSE(CopyFileNoOverwrite(dir.path(), dir / "folder.orig"));
    // No temporary files are left behind by any of these.
    EXPECT_EQ(dir.Listing(), "level.grf level.grf.orig ");
}

TEST(CopyFileNoOverwrite, ADanglingLinkCountsAsExisting) {
    TempDir dir;
    dir.Write("a", "a");
    ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "b").c_str()), 0);
    EXPECT_FALSE(CopyFileNoOverwrite(dir / "a", dir / "b"));
    EXPECT_FALSE(FileExists(dir / "gone"));
}

TEST(WriteFileAtomically, ReplacesTheWholeFileOrNothing) {
    TempDir dir;
    const std::vector<uint8_t> bytes = {1, 2, 3, 0, 255};
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir / "out.grf", bytes, &error)) << error;
    EXPECT_EQ(dir.Read("out.grf"), std::string("\x01\x02\x03\x00\xff", 5));

    ASSERT_EQ(chmod((dir / "out.grf").c_str(), 0604), 0);
    const std::vector<uint8_t> other = {9};
    ASSERT_TRUE(WriteFileAtomically(dir / "out.grf", other));
    EXPECT_EQ(dir.Read("out.grf"), "\x09");
    struct stat st;
    ASSERT_EQ(stat((dir / "out.grf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);  // the replaced file keeps its permissions

    EXPECT_FALSE(WriteFileAtomically(dir / "nofolder/out.grf", bytes, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteFileAtomically(dir.path(), bytes));
    EXPECT_EQ(dir.Listing(), "out.grf ");
}

TEST(WriteFileAtomically, WritesThroughALinkAndKeepsIt) {
    TempDir dir;
    dir.Write("real.scn", "old");
    ASSERT_EQ(symlink("real.scn", (dir / "level.scn").c_str()), 0);
    const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
    ASSERT_TRUE(WriteFileAtomically(dir / "level.scn", bytes));
    EXPECT_EQ(dir.Read("real.scn"), "new");
    struct stat st;
    ASSERT_EQ(lstat((dir / "level.scn").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(WriteFileAtomically, AFailedWriteLeavesTheTargetUntouched) {
    // A file size limit makes the write fail part-way, as a full disk would.
    TempDir dir;
    dir.Write("keep.grf", "original");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<uint8_t> big(1 << 20, 7);
    std::string error;
    const bool ok = WriteFileAtomically(dir / "keep.grf", big, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(dir.Read("keep.grf"), "original");
    EXPECT_EQ(dir.Listing(), "keep.grf ");
}

// Devices, pipes and folders are no level files: each is refused at once, saying what it is,
// and a file is read only up to what its format can hold.
TEST(ReadRegularFile, RefusesWhatIsNoPlainFileAndFilesTooLarge) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
    dir.Write("ten", "0123456789");
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {dir / "pipe", dir / "pipe" + ": not a regular file (a named pipe)"},
        {dir / "zero", dir / "zero" + ": not a regular file (a character device)"},
        {dir.path(), dir.path() + ": not a regular file (a folder)"},
        {dir / "none", dir / "none" + ": No such file or directory"},
        {"", ": no file name"},
        {dir / "ten", dir / "ten" + ": 10 bytes, more than such a file can hold (9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(ReadRegularFile(c.path, 9, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(OpenRegularFile(c.path, 9));
    }
    const auto ten = ReadRegularFile(dir / "ten", 10);
    ASSERT_TRUE(ten);
    EXPECT_EQ(std::string(ten->begin(), ten->end()), "0123456789");
    EXPECT_FALSE(FileExists(dir / "zero"));
}

// A backup copy of a pipe would block, one of /dev/zero would fill the disk.
TEST(CopyFileNoOverwrite, CopiesOnlyPlainFiles) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe.scn").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "zero.scn").c_str()), 0);
    for (const char* name : {"pipe.scn", "zero.scn"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(CopyFileNoOverwrite(dir / name, dir / "copy.orig", &error));
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(dir / "copy.orig"));
    }
}

// What a killed save leaves beside a target is removed by the next write there; only the
// program's own pattern, regular files, and none that a running writer holds locked.
TEST(WriteFileAtomically, RemovesStaleTemporaryFilesBesideItsTarget) {
    TempDir dir;
    dir.Write("level.grf", "old");
    dir.Write(".level.grf.tmpAb12Cd", "stale");
    dir.Write(".level.grf.tmpHeld00", "in use");
    dir.Write(".level.grf.tmpToolong", "not ours");
    dir.Write(".other.grf.tmpAb12Cd", "another target's");
    ASSERT_EQ(mkdir((dir / ".level.grf.tmpFolder").c_str(), 0700), 0);
    const int held = open((dir / ".level.grf.tmpHeld00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A lock of another open file description, as another process's would be.
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
    ASSERT_TRUE(WriteFileAtomically(dir / "level.grf", bytes));
    EXPECT_EQ(dir.Read("level.grf"), "new");
    EXPECT_EQ(dir.Listing(),
              ".level.grf.tmpFolder .level.grf.tmpHeld00 .level.grf.tmpToolong "
              ".other.grf.tmpAb12Cd level.grf ");
    close(held);
    EXPECT_TRUE(RemoveStaleTempsBeside(dir / "level.grf"));
    EXPECT_EQ(dir.Listing(),
              ".level.grf.tmpFolder .level.grf.tmpToolong .other.grf.tmpAb12Cd level.grf ");
}

// Files replaced as a set are all written before any takes its place; a file that cannot be
// replaced (a folder stands there) stops the set before anything changes.
TEST(ReplaceFilesTogether, NothingChangesUnlessEveryFileCanBeWritten) {
    TempDir dir;
    dir.Write("a.grf", "old a");
    ASSERT_EQ(mkdir((dir / "b.scn").c_str(), 0700), 0);
    const std::vector<uint8_t> a = {'A'}, b = {'B'};
    const FileReplacement files[] = {{dir / "a.grf", a}, {dir / "b.scn", b}};
    ReplaceReport report;
    std::string error;
    EXPECT_FALSE(ReplaceFilesTogether(files, &report, &error));
    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(report.replaced, 0u);
    EXPECT_EQ(error, "cannot write " + (dir / "b.scn") + ": Is a directory");
    EXPECT_EQ(dir.Read("a.grf"), "old a");
    EXPECT_EQ(dir.Listing(), "a.grf b.scn ");

    ASSERT_EQ(rmdir((dir / "b.scn").c_str()), 0);
    ASSERT_TRUE(ReplaceFilesTogether(files, &report, &error)) << error;
    EXPECT_EQ(dir.Read("a.grf"), "A");
    EXPECT_EQ(dir.Read("b.scn"), "B");
    EXPECT_EQ(dir.Listing(), "a.grf b.scn ");
}

// A named pipe or device in a target's place is not replaced by a regular file.
TEST(ReplaceFilesTogether, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe.grf").c_str(), 0600), 0);
    const std::vector<uint8_t> bytes = {1};
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir / "pipe.grf", bytes, &error));
    EXPECT_EQ(error, "cannot write " + (dir / "pipe.grf") + ": not a regular file");
    struct stat st;
    ASSERT_EQ(lstat((dir / "pipe.grf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
