/*
 * Loads small levels end to end: a test describes a level in memory, writes it as three files into
 * a fresh temporary folder, points the global level files at them and calls InitModels. The
 * results are read from the log file, the recorded window titles, the scripted platform's message
 * boxes and debug text, and the global scene, camera and terrain state. View options and damage to
 * the files must come before Load. Because the scene state is global, it is reset before and after
 * each test.
 */
#include "render/level_load.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "fixtures/pid_builder.h"
#include "levelfiles/texture_id.h"
#include "platform/log.h"
#include "render/camera.h"
#include "render/terrain/terrain_height.h"
#include "scene/scene_build_fixture.h"
#include "scene/view_settings.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LevelLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        // mkdtemp fills in the X's in place, so this must be a writable array, and dir is copied
        // from it only after the call.
        char dirTemplate[] = "/tmp/level_load_XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        dir = dirTemplate;
        ASSERT_TRUE(OpenLog(dir + "/debuglog.txt"));
        // Both hooks capture the fixture: the first records each new title, the second marks a
        // restore.
        SetWindowTitleHooks({[this](const std::string& t) { titles.push_back(t); },
                             [this] { titles.push_back("(restored)"); }});
        files = {dir + "/lvl.grf", dir + "/lvl-130.pid", dir + "/lvl-130.swp", "lvl"};
        GetLevelState().startDirectory = "";
    }
    void TearDown() override {
        // The log is closed before its folder is removed, and the hooks are cleared because they
        // would otherwise point at a destroyed fixture.
        CloseLog();
        SetWindowTitleHooks({});
        Reset();
        std::filesystem::remove_all(dir);
    }
    static void Reset() {
        ResetSceneBuildState();
        ResetLevelLoad();
        ResetCamera();
        ResetViewSettings();
        ResetTerrainHeightField();
    }

    // A small level: a crate, a player start and a terrain tile; its texture index has one
    // texture; the three files written into the test folder.
    void WriteLevel() {
        const uint32_t crate = level->Model("crate");
        const uint32_t tile = level->Model("tile");
        auto& v = level->values;
        level->Place(crate, "crate", -1, {30, 40, 2});
        // The last triple is the rotation in radians; its third component sets the camera's yaw
        // after the load.
        level->Place(crate, "start", level->Object("start", "Player"), {100, 200, 3}, {0, 0, 0.5f});
        level->Place(tile, "ground", level->Object("ground", "CTerrainObj", {v.Int("Height", 1)}),
                     {0, 0, 0}, {}, 100.0f);
        WriteFiles();
    }
    void WriteFiles() {
        // Blocks are added to the level's own builder, so call this once per level. A test that
        // supplies its own .region clears withRegion first.
        if (level->withValueTable)
            level->grf.AddNamedBlock(9, ".valuetable", level->values.Build());
        if (level->withRegion)
            level->grf.AddNamedBlock(8, ".region", RegionPayload(level->region));
        ASSERT_TRUE(level->grf.WriteTo(files.grfPath));
        PidBuilder pid;
        const int32_t pal = pid.AddPalette({{255, 0, 0}, {0, 255, 0}});
        pid.AddEntry(PidBuilder::Entry(0x1234, 4, 4, 8, pal), std::vector<uint16_t>(16, 1));
        ASSERT_TRUE(pid.Write(files.pidPath, files.swpPath));
    }
    bool Load() {
        // InitModels takes its paths from the global level files, so they are set first; a false
        // result means the load stopped.
        CurrentLevelFiles() = files;
        return InitModels();
    }
    std::string Log() { return ReadText(dir + "/debuglog.txt"); }

    std::string dir;
    LevelFiles files;
    std::vector<std::string> titles;
    ScriptedPlatform platform;
    // Declared after platform so that it is destroyed first, while platform still exists.
    ScopedPlatform scoped{platform};
    std::unique_ptr<SceneLevel> level = std::make_unique<SceneLevel>();
};

TEST_F(LevelLoadTest, LoadLogsEachStepBuildsTheSceneAndReportsStatistics) {
    WriteLevel();
    ASSERT_TRUE(Load());
    // The off-screen target's set-up may log between the load's lines and the terrain's.
    const std::string log = Log();
    const std::string loadLines =
        "\n\n    InitModels (load level)\n    =========="
        "\n\nLoading Level 'lvl'"
        "\nLoading GRF file: '" +
        files.grfPath +
        "'... done."
        "\nLoading PID file: '" +
        files.pidPath +
        "'... done."
        "\nLoading SWP file: '" +
        files.swpPath + "'... done.";
    EXPECT_EQ(log.substr(0, loadLines.size()), loadLines);
    EXPECT_THAT(log, EndsWith("\n\n    InitTerrain\n    ===========\n"));
    EXPECT_EQ(titles, (std::vector<std::string>{"Loading GRF file...", "Loading PID file...",
                                                "Loading level data...", "Generating terrain...",
                                                "(restored)", "(restored)"}));
    EXPECT_TRUE(platform.MessageBoxes().empty());
    EXPECT_EQ(Instances.size(), 3u);

    // Nine counter lines in the table's order, then the load time with one decimal.
    const std::string& d = platform.DebugText();
    EXPECT_THAT(d, HasSubstr("\ngVisibleVerts: 0\ngVisibleTris: " +
                             std::to_string(gTotalTris.value) + "\ngRawRGBTexMem: "));
    EXPECT_THAT(d, HasSubstr("\ngTex256: 0\ngTexOther: 0\ngVisibleDisplayLists: 0\ngTotalTris: " +
                             std::to_string(gTotalTris.value) + "\n\nLevel load time: "));
    EXPECT_THAT(d, ContainsRegex("\n\nLevel load time: [0-9]+\\.[0-9] seconds\n\n\n$"));
    EXPECT_EQ(gVisibleTris.value, gTotalTris.value);
    EXPECT_GT(gTotalTris.value, 0);

    // The camera went to the player start, and the height field is centred on it.
    EXPECT_EQ(GetCamera().position, (Vec3{100, 200, 3}));
    // The start's rotation of 0.5 radians becomes about -28.65 degrees: converted, with the sign
    // flipped.
    EXPECT_FLOAT_EQ(GetCamera().yaw, -0.5f * 57.29577951308232f);
    const TerrainHeightField& f = GetTerrainHeightField();
    // The field's corner lies 1024 below the camera on both axes: 100 - 1024 = -924 and 200 - 1024
    // = -824.
    EXPECT_FLOAT_EQ(f.originX, 100.0f - 1024.0f);
    EXPECT_FLOAT_EQ(f.originY, 200.0f - 1024.0f);
    EXPECT_FLOAT_EQ(TerrainHeight(30.0f, 40.0f), 2.0f);  // the crate rests on the ground

    // KillModels also takes the terrain down, as its log lines and the three empty lists show.
    KillModels();
    EXPECT_THAT(Log(), EndsWith("\n\n    KillModels\n    =========="
                                "\n\n    KillTerrain\n    ===========\n"));
    EXPECT_TRUE(Instances.empty());
    EXPECT_TRUE(ModelList().empty());
    EXPECT_TRUE(TerrainGroups.empty());
}

TEST_F(LevelLoadTest, WithoutPlayerTheCameraStaysAndFrozenTerrainStaysFlat) {
    const uint32_t crate = level->Model("crate");
    level->Place(crate, "crate", -1, {3, 4, 9});
    WriteFiles();
    GetCamera().position = {-50, 60, 7};
    GetViewSettings().freezeTerrainUpdate = true;
    ASSERT_TRUE(Load());
    EXPECT_EQ(GetCamera().position, (Vec3{-50, 60, 7}));
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Generating terrain..."), 0);
    // The crate stands at height 9 here, yet 0 is read because the frozen setting kept the heights
    // from being built.
    EXPECT_FLOAT_EQ(TerrainHeight(3.0f, 4.0f), 0.0f);
}

// Each failure keeps its fixed first line and says why on the next, naming the file once.
TEST_F(LevelLoadTest, EachUnreadableFileStopsTheLoadWithItsMessageAndWhy) {
    // The old file goes first because mkfifo fails on an existing path. Opening a pipe for reading
    // can block until a writer appears, so the load has to check the file type beforehand.
    auto fifo = [](const std::string& path) {
        std::filesystem::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    };
    // /dev/zero can be read without end, so the load must refuse it by type rather than try to
    // read it whole.
    auto zero = [](const std::string& path) {
        std::filesystem::remove(path);
        std::filesystem::create_symlink("/dev/zero", path);
    };
    struct Case {
        const char* what;
        std::function<void(const LevelFiles&)> breakIt;
        const char* logTail;  // the fixed line; the reason follows it
        const char* box;      // the fixed first line of the box
        const char* reason;   // what the second line says after the path
        // A member pointer, since the real path changes with each case's new folder.
        const std::string LevelFiles::*path;
    };
    // Tails that begin with "'... done." also prove that the file before the broken one was
    // loaded. Cutting the GRF to 60 bytes leaves the whole 48-byte header and 12 bytes more, from
    // which no directory entry is read.
    const std::vector<Case> cases = {
        {"no grf", [](const LevelFiles& f) { std::filesystem::remove(f.grfPath); },
         "'...\n *** grf.Load failed ***", "Could not load GRF file", "No such file or directory",
         &LevelFiles::grfPath},
        {"grf is not a block file",
         [](const LevelFiles& f) { std::ofstream(f.grfPath) << "not a block file at all"; },
         "'...\n *** grf.Load failed ***", "Could not load GRF file",
         "file is shorter than the 48-byte header", &LevelFiles::grfPath},
        {"empty grf", [](const LevelFiles& f) { std::ofstream(f.grfPath).close(); },
         "'...\n *** grf.Load failed ***", "Could not load GRF file",
         "file is shorter than the 48-byte header", &LevelFiles::grfPath},
        {"truncated grf", [](const LevelFiles& f) { std::filesystem::resize_file(f.grfPath, 60); },
         "'...\n *** grf.Load failed ***", "Could not load GRF file",
         "does not fit in the file (the directory ends after 0 entries)", &LevelFiles::grfPath},
        {"grf is a named pipe", [&](const LevelFiles& f) { fifo(f.grfPath); },
         "'...\n *** grf.Load failed ***", "Could not load GRF file",
         "not a regular file (a named pipe)", &LevelFiles::grfPath},
        {"no pid", [](const LevelFiles& f) { std::filesystem::remove(f.pidPath); },
         "'... done.\nLoading PID file: '%PID%'...\n *** pid.Load failed ***",
         "Could not load PID file", "No such file or directory", &LevelFiles::pidPath},
        {"pid version 305",
         [](const LevelFiles& f) {
             // Opening for both reading and writing keeps the rest of the file; only the first
             // four bytes change.
             std::fstream pid(f.pidPath, std::ios::in | std::ios::out | std::ios::binary);
             // Little-endian 0x0131 = 256 + 49 = 305, one above the accepted 304.
             const char v[4] = {0x31, 0x01, 0, 0};
             pid.write(v, 4);
         },
         "\n *** pid.Load failed ***", "Could not load PID file", "version 305, not 304",
         &LevelFiles::pidPath},
        {"pid is /dev/zero", [&](const LevelFiles& f) { zero(f.pidPath); },
         "\n *** pid.Load failed ***", "Could not load PID file",
         "not a regular file (a character device)", &LevelFiles::pidPath},
        {"pid is a named pipe", [&](const LevelFiles& f) { fifo(f.pidPath); },
         "\n *** pid.Load failed ***", "Could not load PID file",
         "not a regular file (a named pipe)", &LevelFiles::pidPath},
        {"no swp", [](const LevelFiles& f) { std::filesystem::remove(f.swpPath); },
         "'... done.\nLoading SWP file: '%SWP%'...\n *** swp.Load failed ***",
         "Could not load SWP file", "No such file or directory", &LevelFiles::swpPath},
        {"swp is a named pipe", [&](const LevelFiles& f) { fifo(f.swpPath); },
         "\n *** swp.Load failed ***", "Could not load SWP file",
         "not a regular file (a named pipe)", &LevelFiles::swpPath},
        {"swp is /dev/zero", [&](const LevelFiles& f) { zero(f.swpPath); },
         "\n *** swp.Load failed ***", "Could not load SWP file",
         "not a regular file (a character device)", &LevelFiles::swpPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework runs SetUp and TearDown once per test, so the loop calls them itself: each
        // case needs undamaged files in a new folder and a new log. The framework's own TearDown
        // cleans up after the last case.
        TearDown();
        SetUp();
        // WriteLevel adds to the level, so reusing the previous one would duplicate its objects
        // and blocks.
        level = std::make_unique<SceneLevel>();
        WriteLevel();
        c.breakIt(files);
        platform.Reset();
        EXPECT_FALSE(Load());
        std::string tail = c.logTail;
        // Paths are known only after SetUp, so the table holds %PID% and %SWP% and the real path
        // is put in here. A tail without the key is left alone.
        for (auto [key, value] : {std::pair<std::string, std::string>{"%PID%", files.pidPath},
                                  {"%SWP%", files.swpPath}}) {
            const size_t at = tail.find(key);
            if (at != std::string::npos)
                tail.replace(at, key.size(), value);
        }
        const std::string& path = files.*c.path;
        const std::string why = path + ": ";
        EXPECT_THAT(Log(), HasSubstr(tail + "\n     " + why));
        // The reason must be the last thing logged: no further file is tried after a failure.
        EXPECT_THAT(Log(), EndsWith(c.reason));
        const auto boxes = platform.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_THAT(boxes[0].text, ::testing::StartsWith(std::string(c.box) + "\n" + why));
        EXPECT_THAT(boxes[0].text, EndsWith(c.reason));
        EXPECT_EQ(LevelLoadFailure(), boxes[0].text);
        EXPECT_EQ(boxes[0].caption, "ERROR");
        EXPECT_EQ(boxes[0].owner, MsgOwner::None);
        EXPECT_EQ(boxes[0].buttons, MsgButtons::Ok);
        EXPECT_TRUE(Instances.empty());
        EXPECT_EQ(titles.back(), "(restored)");
    }
}

TEST_F(LevelLoadTest, DamagedContentLoadsWhatItCan) {
    // A truncated .swp still loads (texels are read when first drawn); a model block that does
    // not decode leaves its object out; a region shorter than its count gives its whole entries.
    const uint32_t good = level->Model("good");
    // Three bytes do not decode as geometry, so the model that refers to this block cannot be
    // loaded.
    const uint32_t geom = level->grf.AddNamedBlock(5, "bad.geom", {1, 2, 3});
    const uint32_t bad = level->grf.AddNamedBlock(4, "bad", ModelBlockPayload(0, geom, 0));
    for (int i = 0; i < 4; ++i)
        level->Place(i == 1 ? bad : good, "o", -1, {1.0f * i, 0, 1});
    std::vector<uint8_t> region = RegionPayload(level->region);
    // Keeps the 4-byte count, three 44-byte entries and 10 bytes of the fourth, 146 bytes in all.
    // Entries 0 to 2 are whole, and entry 1 uses the bad model, which leaves two objects.
    region.resize(4 + 44 * 3 + 10);
    // Stops WriteFiles from adding the full region beside the cut one.
    level->withRegion = false;
    level->grf.AddNamedBlock(8, ".region", region);
    WriteFiles();
    std::filesystem::resize_file(files.swpPath, 3);
    ASSERT_TRUE(Load());
    EXPECT_EQ(Instances.size(), 2u);  // entries 0 and 2
    EXPECT_THAT(platform.DebugText(), HasSubstr("\nskipped unloadable geometry bad"));
    // Boxes may appear, but none with the "ERROR" caption of a failed load.
    for (const auto& box : platform.MessageBoxes()) {
        EXPECT_EQ(box.caption, "Unexpected Grellmoor Event") << box.text;
    }
}

}  // namespace

// Texels that cannot be read leave their models untextured, and the log says once how many
// texture entries that is and why.
TEST_F(LevelLoadTest, UnreadableTexturesAreNamedOnceInTheLog) {
    const uint32_t crate = level->models.AddType2("crate", Type2Quad(), {{"wood.bmp", "", ""}});
    level->Place(crate, "crate", -1, {30, 40, 2});
    level->Place(crate, "crate2", -1, {31, 40, 2});
    WriteFiles();
    // Replaces the texture files WriteFiles has just written: this entry's id is made from
    // wood.bmp, the name the crate's model uses.
    PidBuilder pid;
    const int32_t pal = pid.AddPalette({{255, 0, 0}, {0, 255, 0}});
    pid.AddEntry(PidBuilder::Entry(TextureId(0x3F800000, "wood.bmp", ""), 8, 8, 8, pal),
                 std::vector<uint16_t>(64, 1));
    ASSERT_TRUE(pid.Write(files.pidPath, files.swpPath));

    ASSERT_TRUE(Load());
    EXPECT_EQ(LevelTextureNotice(), "");
    EXPECT_THAT(Log(), Not(HasSubstr("texture entries cannot be read")));

    // Both sizes are too small for the 64 texels of an 8 x 8 texture: one file is empty, the other
    // cut short.
    for (uintmax_t size : {uintmax_t{0}, uintmax_t{20}}) {
        SCOPED_TRACE(size);
        KillModels();
        Reset();
        // The log is reopened for each size because the check for a single mention needs it to
        // hold just this load.
        CloseLog();
        ASSERT_TRUE(OpenLog(dir + "/debuglog.txt"));
        std::filesystem::resize_file(files.swpPath, size);
        ASSERT_TRUE(Load());
        // Two crates share the texture, and the notice counts entries, not objects: 1 of 1.
        const std::string notice =
            "1 of 1 texture entries cannot be read and are drawn untextured:\n  1 entry (first "
            "0): its texels lie past the end of the texel file (" +
            std::to_string(size) + " bytes)";
        EXPECT_EQ(LevelTextureNotice(), notice);
        const std::string log = Log();
        EXPECT_THAT(log, HasSubstr("\n *** " + notice));
        // First and last match at the same place means a single mention; the check above rules out
        // none at all.
        EXPECT_EQ(log.find("texture entries cannot be read"),
                  log.rfind("texture entries cannot be read"));
    }
}
