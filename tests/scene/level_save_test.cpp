// Saving a level built in memory into .grf and .scn files in a scratch folder.
#include "scene/level_save.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/log.h"
#include "platform/temp_dir.h"
#include "scene/instance.h"
#include "scene/scene_build.h"
#include "scene/scene_build_fixture.h"
#include "scene/scene_edit.h"
#include "scene/value_tree.h"
#include "support/byte_reader.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

void ResetSaveState() {
    ResetSceneBuildState();
    ResetSceneEdit();
}

class LevelSaveTest : public ::testing::Test {
public:
    void SetUp() override {
        ResetSaveState();
        ASSERT_TRUE(OpenLog(dir / "debuglog.txt"));
        grfPath = dir / "level.grf";
        scnPath = dir / "level.scn";
        crate = level.Model("crate");
    }
    void TearDown() override {
        CloseLog();
        ResetSaveState();
    }

    // Writes both files, loads the level and builds its scene.
    void Build() {
        CurrentLevelFiles().levelName = "level";
        CurrentLevelFiles().grfPath = grfPath;
        GrfFile& grf = level.Load();
        originalGrf = level.grf.Build();
        ASSERT_TRUE(WriteTestFile(grfPath, originalGrf));
        originalScn = scn.Build();
        ASSERT_TRUE(WriteTestFile(scnPath, originalScn));
        BuildScene();
        SetEditBlockFile(&grf);
    }
    std::string Log() { return TempDir::ReadFile(dir / "debuglog.txt"); }
    std::unique_ptr<GrfFile> Reload(const std::string& path) {
        auto file = std::make_unique<GrfFile>();
        EXPECT_TRUE(file->Load(path)) << path;
        return file;
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : platform.MessageBoxes())
            texts.push_back(box.caption + ": " + box.text);
        return texts;
    }

    TempDir dir;
    std::string grfPath, scnPath;
    ScriptedPlatform platform;
    ScopedPlatform scoped{platform};
    SceneLevel level;
    GrfBuilder scn;
    uint32_t crate = 0;
    std::vector<uint8_t> originalGrf, originalScn;
};

const char* kSavingBox =
    "Level Save: Saving level. Original files are backed up with a '.orig'\nextension if "
    "they haven't been already.";

TEST(LevelSavePathTest, SceneFileNameReplacesTheLastThreeCharacters) {
    EXPECT_EQ(ScnPathFor("C:\\Games\\be.GRF"), "C:\\Games\\be.scn");
    EXPECT_EQ(ScnPathFor("/data/x.grf"), "/data/x.scn");
    EXPECT_EQ(ScnPathFor("ab"), "scn");
}

TEST_F(LevelSaveTest, WritesRegionValuesAndEmptiesDerivedSceneBlocks) {
    auto& v = level.values;
    level.Place(crate, "A-00", level.Object("A-00", "CInstance"), {1, 2, 3});
    level.Place(crate, "B-01", -1);
    level.Place(crate, "C-02", level.Object("C-02", "CInstance", {v.Int("Height", 4)}), {4, 5, 6},
                {0.5f, 0, 1}, 2.0f);
    level.Place(crate, "D-03", -1, {7, 8, 9});
    // Scene blocks of every name class; "Fx" shares its symbol with another user.
    const std::vector<std::pair<std::string, bool>> sceneBlocks = {
        {"0a", true}, {"9", true},        {"A1", true},  {"F", true},  {"Tt", true},
        {"Pp", true}, {"Fx", true},       {"G", false},  {"Z", false}, {"a", false},
        {"f", false}, {"deleted", false}, {"_u", false}, {"t", false},
    };
    for (const auto& [name, emptied] : sceneBlocks)
        scn.AddBlock(7, scn.AddSymbol(name, name == "Fx" ? 2 : 1), Bytes("data-" + name));
    scn.AddBlock(7, 0x999, Bytes("no name"));
    Build();
    DeleteInstance(FindInstanceByName("B-01"));  // D-03 takes its place

    SaveLevel();
    EXPECT_THAT(BoxTexts(), ::testing::ElementsAre(kSavingBox));
    EXPECT_EQ(platform.MessageBoxes()[0].owner, MsgOwner::MainWindow);
    EXPECT_EQ(TempDir::ReadFile(grfPath + ".orig"),
              std::string(originalGrf.begin(), originalGrf.end()));
    EXPECT_EQ(TempDir::ReadFile(scnPath + ".orig"),
              std::string(originalScn.begin(), originalScn.end()));
    EXPECT_EQ(Log(),
              "\n\n    SaveLevel\n    ========="
              "\n\nBacked up GRF file as: '" +
                  grfPath +
                  ".orig'"
                  "\nBacked up SCN file as: '" +
                  scnPath +
                  "'.orig"
                  "\nSaving GRF file: '" +
                  grfPath +
                  "'... done."
                  "\nSaving SCN file: '" +
                  scnPath + "'... done.");

    std::unique_ptr<GrfFile> savedFile = Reload(grfPath);
    GrfFile& saved = *savedFile;
    EXPECT_EQ(saved.BlockCount(), level.file->BlockCount());
    const GrfBlock* region = saved.BlockByName(".region");
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->length, 44u * 3 + 8);
    ByteReader r(region->Payload());
    EXPECT_EQ(r.U32(), 3u);
    const GrfBlock* table = saved.BlockByName(".valuetable");
    ASSERT_NE(table, nullptr);
    ValueTree tree;
    DecodeValueTree(tree, table->Payload());
    struct Expected {
        const char* name;
        Vec3 position;
        bool values;
    };
    const Expected expected[] = {
        {"A-00", {1, 2, 3}, true}, {"D-03", {7, 8, 9}, false}, {"C-02", {4, 5, 6}, true}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(Instances[i]->index, static_cast<int32_t>(i));
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(crate));
        EXPECT_STREQ(saved.SymbolText(r.U32()), expected[i].name);
        const Vec3 p{r.F32(), r.F32(), r.F32()};
        EXPECT_EQ(p, expected[i].position);
        const Vec3 rot{r.F32(), r.F32(), r.F32()};
        EXPECT_EQ(rot, Instances[i]->rotation);
        EXPECT_EQ(r.F32(), Instances[i]->scale);
        const int32_t valueIndex = r.I32();
        const int32_t hasValues = r.I32();
        EXPECT_EQ(hasValues, expected[i].values ? 1 : 0);
        if (!expected[i].values) {
            EXPECT_EQ(valueIndex, 0);
            continue;
        }
        // The written index finds the object's own group in the written table.
        const ValueNode* group = tree.FindTopLevel(valueIndex);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->name, expected[i].name);
    }
    EXPECT_EQ(r.U32(), saved.BlockHandleByName(".valuetable"));
    EXPECT_TRUE(r.Ok());

    std::unique_ptr<GrfFile> savedScnFile = Reload(scnPath);
    GrfFile& savedScn = *savedScnFile;
    ASSERT_EQ(savedScn.BlockCount(), sceneBlocks.size() + 1);
    for (size_t j = 0; j < sceneBlocks.size(); ++j) {
        const auto& [name, emptied] = sceneBlocks[j];
        const GrfBlock& b = savedScn.Blocks()[j];
        SCOPED_TRACE(name);
        EXPECT_EQ(b.type, emptied ? -1 : 7);
        EXPECT_EQ(b.data, emptied ? std::vector<uint8_t>{} : Bytes("data-" + name));
        // A name nobody else uses becomes "deleted"; a shared one stays.
        const bool renamed = emptied && name != "Fx";
        EXPECT_STREQ(b.BlockName(), renamed ? "deleted" : name.c_str());
    }
    EXPECT_EQ(savedScn.Blocks().back().data, Bytes("no name"));
}

TEST_F(LevelSaveTest, SecondSaveKeepsTheBackupsAndWritesTheSameFile) {
    level.Place(crate, "A-00", level.Object("A-00", "CInstance"));
    level.Place(crate, "B-00", -1, {3, 0, 0});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    const std::string first = TempDir::ReadFile(grfPath);
    ASSERT_NE(first, std::string(originalGrf.begin(), originalGrf.end()));

    platform.Reset();
    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    EXPECT_EQ(TempDir::ReadFile(grfPath), first);
    EXPECT_EQ(TempDir::ReadFile(grfPath + ".orig"),
              std::string(originalGrf.begin(), originalGrf.end()));
    EXPECT_EQ(TempDir::ReadFile(scnPath + ".orig"),
              std::string(originalScn.begin(), originalScn.end()));
    EXPECT_THAT(Log(), HasSubstr("\nBacked up GRF file already exists: '" + grfPath +
                                 ".orig'\nBacked up SCN file already exists: '" + scnPath +
                                 ".orig'\nSaving GRF file: "));
    EXPECT_THAT(BoxTexts(), ::testing::ElementsAre(kSavingBox));
    EXPECT_EQ(dir.Listing(), "debuglog.txt level.grf level.grf.orig level.scn level.scn.orig ");
}

TEST_F(LevelSaveTest, WhatTheBuildChangedForDrawingIsNotWrittenBack) {
    auto& v = level.values;
    const uint32_t mesh = level.Model("animal_mesh");
    level.Place(crate, "ground", level.Object("ground", "CTerrainObj", {v.Int("Height", 1)}),
                {1, 2, 7});
    level.Place(crate, "layer", level.Object("layer", "CTerrainObj", {v.Int("Height", 1)}),
                {3, 4, 8});
    level.Place(crate, "Deer-00",
                level.Object("Deer-00", "CAnimal", {v.String("Mesh", "animal_mesh")}));
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    ASSERT_EQ(FindInstanceByName("ground")->position.z, -0.1f);
    ASSERT_EQ(static_cast<uint32_t>(FindInstanceByName("Deer-00")->model->handle), mesh);
    // A terrain object that was moved is written where it is now.
    Instance* layer = FindInstanceByName("layer");
    layer->position = {5, 4, 9};

    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    const std::vector<RegionListEntry> saved =
        ReadRegionEntries(Reload(grfPath)->BlockByName(".region")->Payload());
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].position, (Vec3{1, 2, 7}));
    EXPECT_EQ(saved[1].position, (Vec3{5, 4, 9}));
    EXPECT_EQ(saved[2].modelHandle, crate);
}

struct Refusal {
    const char* what;
    void (*arrange)(LevelSaveTest&);
    std::vector<std::string> boxes;  // "%s" stands for the scene file's path
    bool sceneBackup;
};

class LevelSaveRefusalTest : public LevelSaveTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LevelSaveRefusalTest, WritesNothing) {
    level.Place(crate, "A-01", -1, {1, 0, 0});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    GetParam().arrange(*this);
    const std::string scnBefore = TempDir::ReadFile(scnPath);

    EXPECT_FALSE(SaveLevel(*level.file, grfPath));
    std::vector<std::string> boxes;
    for (std::string text : GetParam().boxes) {
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, scnPath);
        boxes.push_back(text);
    }
    EXPECT_EQ(BoxTexts(), boxes);
    EXPECT_EQ(TempDir::ReadFile(grfPath), std::string(originalGrf.begin(), originalGrf.end()));
    EXPECT_EQ(TempDir::ReadFile(scnPath), scnBefore);
    EXPECT_EQ(std::filesystem::exists(scnPath + ".orig"), GetParam().sceneBackup);
    EXPECT_THAT(Log(), Not(HasSubstr("Saving GRF file")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelSaveRefusalTest,
    ::testing::Values(
        Refusal{"NonVisualObjectsNotLoaded",
                [](LevelSaveTest&) { GetLoadOptions().loadNonVisible = false; },
                {"Level Save: Can't save level as non-visual objects weren't loaded.\nPlease "
                 "ensure the \"Load non-visual objects\" option is checked in the\nlevel load "
                 "dialog."},
                false},
        Refusal{"SceneFileUnreadable",
                [](LevelSaveTest& t) { ASSERT_TRUE(WriteTestFile(t.scnPath, Bytes("garbage"))); },
                {kSavingBox, "ERROR: Could not load SCN file '%s'\nThe level was not saved."},
                true},
        Refusal{"NoRegionBlock",
                [](LevelSaveTest& t) {
                    GrfBlock* region = t.level.file->BlockByName(".region");
                    ASSERT_NE(region, nullptr);
                    t.level.file->DeleteBlock(region->handle);
                },
                {kSavingBox},
                true}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });

TEST_F(LevelSaveTest, FailedBlockFileWriteKeepsBothFilesAndSaysSo) {
    level.Place(crate, "A-01", -1, {1, 0, 0});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    // The .grf cannot be replaced: a folder stands where it should be.
    std::filesystem::remove(grfPath);
    std::filesystem::create_directories(grfPath);
    ASSERT_TRUE(WriteTestFile(grfPath + ".orig", originalGrf));

    EXPECT_FALSE(SaveLevel(*level.file, grfPath));
    EXPECT_THAT(BoxTexts(),
                ::testing::ElementsAre(kSavingBox, "ERROR: Could not save GRF file '" + grfPath +
                                                       "'\nPlease check the file properties "
                                                       "and ensure it is not 'read only'.\n\n"
                                                       "cannot write " +
                                                       grfPath +
                                                       ": Is a directory\n\nNeither file was "
                                                       "changed."));
    EXPECT_EQ(platform.MessageBoxes()[1].owner, MsgOwner::None);
    EXPECT_THAT(Log(), HasSubstr("\nBacked up GRF file already exists: '" + grfPath +
                                 ".orig'\nBacked up SCN file as: '"));
    EXPECT_THAT(Log(), HasSubstr("\nSaving GRF file: '" + grfPath +
                                 "'...\n *** grf.Save failed ***\n    cannot write " + grfPath +
                                 ": Is a directory\n    Neither file was changed."));
    EXPECT_THAT(Log(), Not(HasSubstr("Saving SCN file")));
    EXPECT_TRUE(std::filesystem::is_directory(grfPath));
    EXPECT_EQ(TempDir::ReadFile(scnPath), std::string(originalScn.begin(), originalScn.end()));
    EXPECT_EQ(dir.Listing(), "debuglog.txt level.grf level.grf.orig level.scn level.scn.orig ");
}

}  // namespace
