// Finding a level's three files, driven through the scripted platform: registry settings
// from the config store's INI file, file dialogs and message boxes answered from queues.
#include "levelfiles/level_location.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "levelfiles/level_files.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/scripted_platform.h"

namespace fs = std::filesystem;

// The name is found in two steps: drop all up to the last separator, then cut what is left at its
// last hyphen, or at its last dot if it has no hyphen. "x-1-130.swp" becomes "x-1", because only
// the last hyphen counts, and a name with neither mark comes back whole.
TEST(LevelBaseName, DropsTheFolderThenCutsAtTheLastHyphenElseTheLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Game\\temp\\be-130.swp", "be"},
        {"D:\\x\\be.grf", "be"},
        {"C:\\my-game\\be.swp", "be"},  // a hyphen in a folder is not looked at
        {"/home/me/my-levels/be-130.swp", "be"},
        {"/home/me/levels/BE-130.pid", "BE"},
        {"/home/me/levels/sum.grf", "sum"},
        {"C:\\a.b\\noext", "noext"},  // nor is a dot in a folder
        {"C:\\dir\\noext", "noext"},
        {"plain", "plain"},
        {"x-1-130.swp", "x-1"},
        {"C:\\mixed/sep\\lv.grf", "lv"},  // "\\" is looked for before "/"
        {"", ""},
    };
    // The path is printed on failure, since a table of look-alike results would not tell which row
    // broke.
    for (auto [path, name] : cases)
        EXPECT_EQ(LevelBaseName(path), name) << path;
}

// The cut falls just after the last backslash, or after the last slash where there is no
// backslash: "C:\\A/B\\C/file" loses "C/file". A path without a separator is not cut at all, so
// the whole name comes back lowered; callers must handle bare file names themselves.
TEST(LowerCaseFolder, KeepsTheFolderWithItsSeparatorLowerCased) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Levels\\BE-130.swp", "c:\\levels\\"},
        {"/Home/Me/Games/BE-130.swp", "/home/me/games/"},
        {"C:\\A/B\\C/file", "c:\\a/b\\"},  // up to the last "\\"
        {"NoSeparator.SWP", "noseparator.swp"},
        {"Trailing\\", "trailing\\"},
        {"", ""},
    };
    for (auto [path, folder] : cases)
        EXPECT_EQ(LowerCaseFolder(path), folder) << path;
}

// Gives each test its own folder tree, environment, log and scripted platform. A test lays out
// files with File and Dir, writes settings with Registry and queues the user's answers before it
// calls LocateLevelFiles, then compares the paths found, the dialogs recorded and the log text.
class LevelLocation : public testing::Test {
protected:
    // The environment is redirected before the log and the level state are set up, so that nothing
    // a test looks up comes from the settings of whoever runs it.
    void SetUp() override {
        // The process id and the test's name together keep test processes that run at the same
        // time out of each other's folders.
        root_ = fs::temp_directory_path() /
                ("level_location_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run whose process id is used again may have left files here, and a stale .grf
        // would turn a "not found" case into a "found" one.
        fs::remove_all(root_);
        // Registry writes its INI through an ofstream, which creates no folders, so the config
        // folder has to stand beforehand.
        fs::create_directories(root_ / "config" / "grellview");
        fs::create_directories(root_ / "wine");
        SaveEnv("XDG_CONFIG_HOME", (root_ / "config").string());
        SaveEnv("WINEPREFIX", (root_ / "wine").string());
        // A fatal failure here skips the test body, but googletest still runs TearDown, so the
        // environment is put back even then.
        ASSERT_TRUE(OpenLog((root_ / "debuglog.txt").string()));
        // The level files are held outside the fixture and outlive a test, which is why they are
        // cleared here and again in TearDown.
        ResetLevelFiles();
        // The hook captures this fixture by pointer, so TearDown has to take it out before the
        // object goes away. It stands in for the options dialog and only counts how often it would
        // have opened.
        SetLevelLoadOptionsDialog([this] { ++optionsShown_; });
    }
    // The log is closed before its folder is removed, and the hook is taken out while the fixture
    // it points to still exists.
    void TearDown() override {
        CloseLog();
        ResetLevelLoadOptionsDialog();
        ResetLevelFiles();
        // A variable that was not set before is removed again, not set to an empty string, because
        // code that reads it can tell the two apart.
        for (auto& [name, value] : savedEnv_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        fs::remove_all(root_);
    }

    // Call this before anything else changes the variable: what it records is what TearDown
    // restores.
    void SaveEnv(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied into a string before setenv runs, because setenv may invalidate
        // the pointer that getenv returned.
        savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // The installation settings as the config store's INI file.
    void Registry(const std::string& dataDrive, const std::string& install,
                  const std::string& patch) {
        // Opening the stream truncates the file, so a second call replaces the settings. The
        // stream closes when the function returns, which puts the text on disk before the code
        // under test reads it.
        std::ofstream ini(ConfigIniPath());
        ini << "[Grellmoor]\n";
        // An empty argument leaves its key out altogether, so "" in a test means that the setting
        // does not exist.
        if (!dataDrive.empty())
            ini << "Data Drive=" << dataDrive << "\n";
        if (!install.empty())
            ini << "Installed Directory=" << install << "\n";
        if (!patch.empty())
            ini << "Patch Dir=" << patch << "\n";
    }
    // Creates an (empty) file or folder below the test's root; returns its full path.
    std::string File(const std::string& relative) {
        const fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        // The file gets a single byte that means nothing; these tests look at paths only. The
        // temporary stream closes at the end of the statement, so the file is complete on return.
        std::ofstream(p).put('x');
        return p.string();
    }
    // The trailing slash matters: settings are joined to file names by plain appending, as in
    // install + "be.grf".
    std::string Dir(const std::string& relative) {
        fs::create_directories(root_ / relative);
        return (root_ / relative).string() + "/";
    }
    // Creates nothing on disk, unlike File and Dir, so it also serves to name files and folders
    // that must be missing.
    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
    // Reads the file while the log is still open for writing, so it sees just what has been
    // flushed to disk by then.
    std::string Log() const {
        std::ifstream in(root_ / "debuglog.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The text logged before the first file check. The first argument is the data folder, not the
    // drive: a drive setting of ".../cd/" has to be passed as ".../cd/data/".
    static std::string Header(const std::string& data, const std::string& install,
                              const std::string& patch) {
        return "\n\n    File Selection\n    ==============\nRegistry settings:\n Data path:    \"" +
               data + "\"\n Install path: \"" + install + "\"\n Patch path:   \"" + patch + "\"\n";
    }

    fs::path root_;
    // Must be declared before scoped_, which refers to it: members are destroyed in reverse order,
    // so the platform outlives its registration.
    ScriptedPlatform platform_;
    ScopedPlatform scoped_{platform_};
    // Reaches 1 when all three files were settled and loading went on, and stays 0 when a dialog
    // was cancelled.
    int optionsShown_ = 0;
    // An empty optional marks a variable that did not exist before the test.
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

TEST_F(LevelLocation, WithoutRegistryTheFilesComeFromTheSwpFolderLowerCased) {
    // The folder of the .swp has capitals; the level name keeps its case, the folder is
    // lowered and then found again on disk whatever its case.
    const std::string swp = File("Games/Levels/BE-130.swp");
    // The .grf carries no "-130" because its name is built from the level name, while the .pid
    // keeps the full stem of the .swp. The odd capitals in these names make the lookup prove that
    // it ignores case.
    const std::string grf = File("Games/Levels/BE.grf");
    const std::string pid = File("Games/Levels/be-130.PID");
    platform_.QueueOpenFile(swp);

    ASSERT_TRUE(LocateLevelFiles());
    const LevelFiles& f = CurrentLevelFiles();
    EXPECT_EQ(f.levelName, "BE");
    EXPECT_EQ(f.swpPath, swp);
    EXPECT_EQ(f.grfPath, grf);
    EXPECT_EQ(f.pidPath, pid);
    EXPECT_EQ(optionsShown_, 1);

    ASSERT_EQ(platform_.OpenFileDialogs().size(), 1u);
    const FileDialogRequest d = platform_.OpenFileDialogs()[0];
    EXPECT_EQ(d.owner, MsgOwner::None);
    EXPECT_EQ(d.initialDir, "");
    EXPECT_EQ(d.initialFile, "");
    EXPECT_EQ(d.title, "Load Grellmoor Level (needs .SWP file created by Grellmoor)");
    EXPECT_EQ(d.filter.description, "SWP files");
    EXPECT_EQ(d.filter.pattern, "*.swp");
    EXPECT_TRUE(d.pathMustExist);
    EXPECT_TRUE(d.fileMustExist);
    EXPECT_TRUE(platform_.MessageBoxes().empty());  // BE, be and BE match ignoring case

    // The whole log is compared, which fixes the order of the checks as well: .grf, then .pid,
    // then .swp.
    EXPECT_EQ(Log(), Header("", "", "") + "\nChecking for GRF file: '" + grf + "'... found." +
                         "\nChecking for PID file: '" + pid + "'... found." +
                         "\nChecking for SWP file: '" + swp + "'... found.");
}

TEST_F(LevelLocation, PatchFolderGivesTheGrfAndDataFolderThePid) {
    const std::string drive = Dir("cd");
    File("cd/data/be.grf");
    const std::string pid = File("cd/data/be-130.pid");
    const std::string patchGrf = File("patch/be.grf");
    const std::string swp = File("install/be-130.swp");
    const std::string install = Path("install") + "/";
    const std::string patch = Path("patch") + "/";
    Registry(drive, install, patch);
    platform_.QueueOpenFile(swp);

    ASSERT_TRUE(LocateLevelFiles());
    EXPECT_EQ(CurrentLevelFiles().grfPath, patchGrf);
    EXPECT_EQ(CurrentLevelFiles().pidPath, pid);
    // The install path decides where the first dialog opens, even though no file is derived from
    // it here.
    EXPECT_EQ(platform_.OpenFileDialogs().at(0).initialDir, install);
    // Only the start of the log is compared, to show that the drive setting has "data/" appended
    // before it is logged.
    EXPECT_EQ(Log().substr(0, Header(drive + "data/", install, patch).size()),
              Header(drive + "data/", install, patch));
}

// The .grf decides the folder for both files. The data folder's .pid is passed over, so a level is
// not put together from two places.
TEST_F(LevelLocation, DataFolderWithoutTheGrfFallsBackToTheSwpFolder) {
    const std::string drive = Dir("cd");
    File("cd/data/be-130.pid");  // present, but the .grf is not: both come from the .swp folder
    const std::string swp = File("levels/be-130.swp");
    const std::string grf = File("levels/be.grf");
    const std::string pid = File("levels/be-130.pid");
    Registry(drive, "", "");
    platform_.QueueOpenFile(swp);

    ASSERT_TRUE(LocateLevelFiles());
    EXPECT_EQ(CurrentLevelFiles().grfPath, grf);
    EXPECT_EQ(CurrentLevelFiles().pidPath, pid);
}

TEST_F(LevelLocation, MissingFilesAreChosenByHand) {
    // No .grf or .pid beside the .swp and no data folder: both dialogs open.
    const std::string install = Dir("install");
    const std::string swp = File("install/be-130.swp");
    const std::string grf = File("elsewhere/be.grf");
    const std::string pid = File("elsewhere/be-130.pid");
    Registry("", install, "");
    // Answers are handed out in the order they were queued, so the queue has to follow the order
    // of the dialogs: .swp, .grf, .pid.
    platform_.QueueOpenFile(swp);
    platform_.QueueOpenFile(grf);
    platform_.QueueOpenFile(pid);

    ASSERT_TRUE(LocateLevelFiles());
    EXPECT_EQ(CurrentLevelFiles().grfPath, grf);
    EXPECT_EQ(CurrentLevelFiles().pidPath, pid);
    // Nothing left in the queue shows that each of the three answers was asked for.
    EXPECT_EQ(platform_.UnusedAnswers(), 0u);

    const std::vector<FileDialogRequest> d = platform_.OpenFileDialogs();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[1].initialDir, "");  // the data path, empty here
    EXPECT_EQ(d[1].initialFile, "be.grf");
    EXPECT_EQ(d[1].title, "Load .GRF File");
    EXPECT_EQ(d[1].filter.description, "GRF files");
    EXPECT_EQ(d[1].filter.pattern, "*.grf");
    EXPECT_EQ(d[2].initialDir, Path("elsewhere") + "/");  // beside the chosen .grf
    EXPECT_EQ(d[2].initialFile, "be-130.pid");
    EXPECT_EQ(d[2].title, "Load .PID File");
    EXPECT_EQ(d[2].filter.pattern, "*.pid");

    // The log names the derived paths that failed, not just the files picked later. With no data
    // folder they lie in the install folder, which is also where the .swp is.
    const std::string derivedGrf = install + "be.grf";
    const std::string derivedPid = install + "be-130.pid";
    EXPECT_EQ(Log(), Header("", install, "") + "\nChecking for GRF file: '" + derivedGrf +
                         "'... not found.\n Attempting manual selection" +
                         "\n Manually selected file: '" + grf + "'" + "\nChecking for PID file: '" +
                         derivedPid + "'... not found.\n Attempting manual selection" +
                         "\n Manually selected file: '" + pid + "'" + "\nChecking for SWP file: '" +
                         swp + "'... found.");
}

// The .grf and .pid are still found beside the missing .swp, since only its path is needed to
// derive them. That leaves two dialogs, the first selection and the repeated one for the .swp.
TEST_F(LevelLocation, ASwpThatVanishedIsChosenAgainFromTheInstallFolder) {
    const std::string install = Dir("install");
    File("levels/be.grf");
    File("levels/be-130.pid");
    const std::string gone = Path("levels/be-130.swp");  // chosen, but not on disk
    const std::string swp = File("install/be-130.swp");
    Registry("", install, "");
    platform_.QueueOpenFile(gone);
    platform_.QueueOpenFile(swp);

    ASSERT_TRUE(LocateLevelFiles());
    EXPECT_EQ(CurrentLevelFiles().swpPath, swp);
    const FileDialogRequest d = platform_.OpenFileDialogs().at(1);
    // The second dialog opens in the install folder and not in "levels", although the lost file
    // was named there.
    EXPECT_EQ(d.initialDir, install);
    EXPECT_EQ(d.initialFile, "be-130.swp");
    EXPECT_EQ(d.title, "Load .SWP File");
    EXPECT_EQ(d.filter.pattern, "*.swp");
}

TEST_F(LevelLocation, EveryCancelledDialogEndsTheCallWithItsLogLine) {
    struct Case {
        int dialogsAnswered;  // how many dialogs get a file before the one cancelled
        const char* logTail;
    };
    const Case cases[] = {
        {0, "\n *** Initial SWP selection cancelled ***"},
        {1, "\n *** Manual GRF select cancelled ***"},
        {2, "\n *** Manual PID select cancelled ***"},
        {3, "\n *** Manual SWP select cancelled ***"},
    };
    const std::string grf = File("other/be.grf");
    const std::string pid = File("other/be-130.pid");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logTail);
        // Clears what the previous round recorded; without it the dialog count below would add up
        // over the rounds.
        platform_.Reset();
        optionsShown_ = 0;
        ASSERT_TRUE(OpenLog(Path("debuglog.txt")));
        // The first .swp is never on disk, so all four dialogs are needed.
        const std::string answers[] = {Path("nowhere/be-130.swp"), grf, pid};
        for (int i = 0; i < c.dialogsAnswered; ++i)
            platform_.QueueOpenFile(answers[i]);
        // An empty optional is the scripted form of pressing Cancel.
        platform_.QueueOpenFile(std::nullopt);

        EXPECT_FALSE(LocateLevelFiles());
        // The one extra dialog is the cancelled one, so a larger count would mean that the call
        // went on asking after the cancel.
        EXPECT_EQ(platform_.OpenFileDialogs().size(), size_t(c.dialogsAnswered + 1));
        EXPECT_TRUE(platform_.MessageBoxes().empty());
        EXPECT_EQ(optionsShown_, 0);
        const std::string log = Log();
        // Fatal on purpose: a log shorter than the tail would make the unsigned subtraction below
        // wrap around.
        ASSERT_GE(log.size(), strlen(c.logTail));
        EXPECT_EQ(log.substr(log.size() - strlen(c.logTail)), c.logTail);
    }
}

// Retry looks for the folder again and Cancel gives up on it. The folder never appears here, so
// Retry leads to a second box, and Cancel in that one sends the search to the install folder.
TEST_F(LevelLocation, MissingCdAsksUntilCancelledThenUsesTheInstallFolder) {
    const std::string install = Dir("install");
    const std::string swp = File("install/be-130.swp");
    const std::string grf = File("install/be.grf");
    File("install/be-130.pid");
    const std::string drive = Path("cdrom") + "/";
    Registry(drive, install, "");
    platform_.QueueMessageBoxAnswer(MsgResult::Retry);
    platform_.QueueMessageBoxAnswer(MsgResult::Cancel);
    platform_.QueueOpenFile(swp);

    ASSERT_TRUE(LocateLevelFiles());
    EXPECT_EQ(CurrentLevelFiles().grfPath, grf);
    const std::vector<MessageBoxRequest> boxes = platform_.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const MessageBoxRequest& b : boxes) {
        EXPECT_EQ(b.owner, MsgOwner::MainWindow);
        EXPECT_EQ(b.text, "Datapath '" + drive +
                              "data/' not found. Please insert the Grellmoor CD and press RETRY, "
                              "or press CANCEL to select files manually");
        EXPECT_EQ(b.caption, "Grellmoor Data Drive Not Found");
        EXPECT_EQ(b.buttons, MsgButtons::RetryCancel);
    }
    const std::string notFound =
        "\nData path '" + drive + "data/' not found.\n Attempting manual selection";
    // The "not found" text stands twice, once for each look at the folder, and the cancel line
    // follows once. Two looks and two boxes belong to the answers Retry and Cancel.
    const std::string expected = Header(drive + "data/", install, "") + notFound + notFound +
                                 "\n *** Retry insert CD cancelled ***";
    EXPECT_EQ(Log().substr(0, expected.size()), expected);
}

// With neither a data folder nor an install path left, the folder of the chosen .swp is the last
// one to fall back on, and one box is enough to get there.
TEST_F(LevelLocation, CancelInTheCdBoxWithoutInstallPathUsesTheSwpFolder) {
    const std::string swp = File("levels/be-130.swp");
    const std::string grf = File("levels/be.grf");
    const std::string pid = File("levels/be-130.pid");
    Registry(Path("cdrom") + "/", "", "");
    platform_.QueueMessageBoxAnswer(MsgResult::Cancel);
    platform_.QueueOpenFile(swp);

    ASSERT_TRUE(LocateLevelFiles());
    EXPECT_EQ(CurrentLevelFiles().grfPath, grf);
    EXPECT_EQ(CurrentLevelFiles().pidPath, pid);
    EXPECT_EQ(platform_.MessageBoxes().size(), 1u);
}

// Answers Retry after "inserting the CD": the data folder appears during the box.
class CdInsertingPlatform : public ScriptedPlatform {
public:
    explicit CdInsertingPlatform(std::string folder) : folder_(std::move(folder)) {}
    // The base class is called so that the box is recorded and can be counted. Its own answer is
    // dropped in favour of Retry.
    MsgResult ShowMessageBox(const MessageBoxRequest& request) override {
        ScriptedPlatform::ShowMessageBox(request);
        fs::create_directories(folder_);
        return MsgResult::Retry;
    }

private:
    std::string folder_;
};

TEST_F(LevelLocation, RetryFindsTheInsertedCd) {
    const std::string drive = Path("cdrom") + "/";
    const std::string swp = File("levels/be-130.swp");
    Registry(drive, "", "");
    CdInsertingPlatform cd(drive + "data");
    // Takes the place of the fixture's platform until the test ends. Answers must be queued on cd
    // from here on, since platform_ no longer gets the calls, and cd is declared first so that it
    // outlives this registration.
    ScopedPlatform scoped(cd);
    cd.QueueOpenFile(swp);
    File("levels/be.grf");
    File("levels/be-130.pid");

    ASSERT_TRUE(LocateLevelFiles());
    // One box is enough: the folder exists when Retry looks again, so the question is not
    // repeated.
    EXPECT_EQ(cd.MessageBoxes().size(), 1u);
    EXPECT_EQ(Log().find("Retry insert CD cancelled"), std::string::npos);
    // The data folder stood, but has no .grf: the .swp folder gives both.
    EXPECT_EQ(CurrentLevelFiles().grfPath, Path("levels/be.grf"));
}

TEST_F(LevelLocation, NameCheckIgnoresCaseAndOnlyWarns) {
    const std::string swp = File("levels/be-130.swp");
    File("levels/be.grf");
    const std::string otherPid = File("levels/bf-130.pid");
    platform_.QueueOpenFile(swp);
    platform_.QueueOpenFile(otherPid);  // be-130.pid is missing: the user picks bf's

    ASSERT_TRUE(LocateLevelFiles());
    EXPECT_EQ(optionsShown_, 1);  // loading continues
    const std::vector<MessageBoxRequest> boxes = platform_.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, MsgOwner::MainWindow);
    EXPECT_EQ(boxes[0].text,
              "WARNING: file level names don't match. If the selected filesdon't represent the "
              "same level, GrellView may be unstable");
    EXPECT_EQ(boxes[0].caption, "WARNING");
    EXPECT_EQ(boxes[0].buttons, MsgButtons::Ok);
    // The warning is the last thing in the log, so the names are compared after all three files
    // have been settled. Here they are "be", "be" and "bf".
    const std::string log = Log();
    const std::string tail = "\n *** Level file names don't match ***";
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(LevelLocation, AHyphenInTheFolderNamesNoLevel) {
    // A folder such as ~/my-levels/ neither names the level nor upsets the name check.
    const std::string swp = File("my-levels/be-130.swp");
    const std::string grf = File("my-levels/be.grf");
    const std::string pid = File("my-levels/be-130.pid");
    platform_.QueueOpenFile(swp);

    ASSERT_TRUE(LocateLevelFiles());
    EXPECT_EQ(CurrentLevelFiles().levelName, "be");
    EXPECT_EQ(CurrentLevelFiles().grfPath, grf);
    EXPECT_EQ(CurrentLevelFiles().pidPath, pid);
    EXPECT_TRUE(platform_.MessageBoxes().empty());
    // Cutting the whole path at a hyphen would give ".../my" or the like for a name. The folder is
    // dropped first, so all three names are "be".
    EXPECT_EQ(Log().find("names don't match"), std::string::npos);
}

// DeriveLevelPaths gets its settings as an argument and asks nobody, so a command line can use it
// without a window.
TEST_F(LevelLocation, DerivingWithoutDialogsForTheCommandLine) {
    const std::string swp = File("Levels/Sum-130.swp");
    File("Levels/sum.grf");
    InstallSettings none;
    DerivedLevelPaths d = DeriveLevelPaths(none, swp);
    // The level name takes its case from the .swp given, although the .grf on disk is written
    // "sum.grf".
    EXPECT_EQ(d.levelName, "Sum");
    EXPECT_EQ(d.grfPath, Path("Levels/sum.grf"));
    // Not on disk: the derived name with its folder found on disk.
    EXPECT_EQ(d.pidPath, Path("Levels/Sum-130.pid"));
    // No call of any kind reached the platform, neither a dialog nor a message box.
    EXPECT_TRUE(platform_.Calls().empty());

    // A Windows path that exists nowhere here keeps the form the game's rules give it.
    d = DeriveLevelPaths(none, "C:\\Levels\\BE-130.swp");
    // The folder is lowered but the file name keeps its case, and with no match on disk there is
    // no real spelling to put in its place.
    EXPECT_EQ(d.grfPath, "c:\\levels\\BE.grf");
    EXPECT_EQ(d.pidPath, "c:\\levels\\BE-130.pid");
    // With a data folder whose .grf is there, both come from it (no patch folder).
    InstallSettings data;
    data.dataPath = Dir("cd/data");
    const std::string grf = File("cd/data/be.grf");
    d = DeriveLevelPaths(data, Path("levels/be-130.swp"));
    EXPECT_EQ(d.grfPath, grf);
    // The .pid was not created in the data folder. Its path is derived all the same, because the
    // presence of the .grf alone picks the folder.
    EXPECT_EQ(d.pidPath, data.dataPath + "be-130.pid");
}

// A .swp given by its bare name lies in the current folder: its other files are looked for
// there (the folder part of such a name would be the whole name).
TEST_F(LevelLocation, ABareSwpNameFindsItsFilesInTheCurrentFolder) {
    File("Levels/sample-130.swp");
    const std::string grf = File("Levels/sample.grf");
    File("Levels/Sample-130.PID");
    const fs::path previous = fs::current_path();
    // The current folder belongs to the whole process, so it is put back right after the call,
    // before any check and before TearDown removes the folder.
    fs::current_path(Path("Levels"));
    const DerivedLevelPaths d = DeriveLevelPaths(InstallSettings{}, "sample-130.swp");
    fs::current_path(previous);
    EXPECT_EQ(d.levelName, "sample");
    // The results stay bare names, with no folder put in front. The .pid is spelled as on disk,
    // "Sample-130.PID", though it was derived from "sample-130.swp".
    EXPECT_EQ(d.grfPath, "sample.grf");
    EXPECT_EQ(d.pidPath, "Sample-130.PID");
}
