// Saving a level built in memory into .grf and .scn files in a scratch folder.
#include "scene/level_save.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/temp_dir.h"
#include "scene/instance.h"
#include "scene/scene_build.h"
#include "scene/scene_build_fixture.h"
#include "scene/scene_edit.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"
#include "support/byte_reader.h"

// Makes a copy, so bytes taken before a save can still be compared after the save has changed the
// block.
static std::vector<uint8_t> PayloadOf(const GrfBlock& block) {
    return {block.Payload().begin(), block.Payload().end()};
}

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Takes the characters alone, without a terminating zero, so the payload length equals the text
// length.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Used before and after each test, because the instance list, load options and edit state are
// global and outlive the fixture object. Some tests change them and do not put them back
// themselves.
void ResetSaveState() {
    ResetSceneBuildState();
    ResetSceneEdit();
}

// Fixture for saving a level held in memory and on disk at once. A test adds objects to level and
// blocks to scn, calls Build, edits instances and then saves. Blocks added after Build reach
// neither the files nor the scene. The members are public because the arrange functions of the
// refusal cases work on the fixture from outside.
class LevelSaveTest : public ::testing::Test {
public:
    void SetUp() override {
        ResetSaveState();
        // The log lies in the scratch folder, which is why debuglog.txt appears in the folder
        // listings checked below.
        ASSERT_TRUE(OpenLog(dir / "debuglog.txt"));
        grfPath = dir / "level.grf";
        scnPath = dir / "level.scn";
        crate = level.Model("crate");
    }
    void TearDown() override {
        // The folder is a member and is destroyed after TearDown, so the log must be closed here,
        // while its file still exists.
        CloseLog();
        ResetSaveState();
    }

    // Writes both files, loads the level and builds its scene.
    void Build() {
        CurrentLevelFiles().levelName = "level";
        // Must hold the path before a save: SaveLevel() without arguments is given no path of its
        // own.
        CurrentLevelFiles().grfPath = grfPath;
        GrfFile& grf = level.Load();
        originalGrf = level.grf.Build();
        // Saving makes backups from the files on disk, so the level has to exist there too. The
        // bytes are kept to tell later whether a file or its backup still equals the first state.
        ASSERT_TRUE(WriteTestFile(grfPath, originalGrf));
        originalScn = scn.Build();
        ASSERT_TRUE(WriteTestFile(scnPath, originalScn));
        BuildScene();
        SetEditBlockFile(&grf);
    }
    // Returns the whole log of the test so far. After two saves it holds the lines of both.
    std::string Log() { return TempDir::ReadFile(dir / "debuglog.txt"); }
    std::unique_ptr<GrfFile> Reload(const std::string& path) {
        // Never returns null: a failed load is recorded as a test failure and the file object is
        // returned anyway. An ASSERT cannot be used, since it needs a function returning void.
        auto file = std::make_unique<GrfFile>();
        EXPECT_TRUE(file->Load(path)) << path;
        return file;
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        // Boxes gather over the whole test until platform.Reset(), so a test with two saves resets
        // in between to see the second one's boxes alone.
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

// The notice that opens a save, in the "caption: text" form BoxTexts gives. Refusals that happen
// before it leave it out, and a save without a scene file adds a line to it.
const char* kSavingBox =
    "Level Save: Saving level. Original files are backed up with a '.orig'\nextension if "
    "they haven't been already.";

TEST(LevelSavePathTest, SceneFileNameReplacesTheLastThreeCharacters) {
    EXPECT_EQ(ScnPathFor("C:\\Games\\be.GRF"), "C:\\Games\\be.scn");
    EXPECT_EQ(ScnPathFor("/data/x.grf"), "/data/x.scn");
    // With fewer than three characters there is nothing to keep, so the result is just the new
    // ending.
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
    // The emptied names begin with a digit or a capital A, F, P or T. Lower-case a, f and t and
    // the other first characters stay, so the choice depends on case. The number passed to
    // AddSymbol is the symbol's use count.
    for (const auto& [name, emptied] : sceneBlocks)
        scn.AddBlock(7, scn.AddSymbol(name, name == "Fx" ? 2 : 1), Bytes("data-" + name));
    // No symbol has this handle, so the block has no name to judge and must come through
    // untouched.
    scn.AddBlock(7, 0x999, Bytes("no name"));
    Build();
    DeleteInstance(FindInstanceByName("B-01"));  // D-03 takes its place

    // The other tests pass a file and a path. This call has neither and relies on what Build set
    // up for the open level.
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
    // The block count is unchanged because the region and value table are rewritten in their
    // existing blocks and none are added.
    EXPECT_EQ(saved.BlockCount(), level.file->BlockCount());
    const GrfBlock* region = saved.BlockByName(".region");
    ASSERT_NE(region, nullptr);
    // 140 bytes: a 4-byte count, three entries of 44, and a 4-byte handle at the end. An entry
    // holds model and name handles (8), position and rotation (24), scale (4), value index and
    // flag (8).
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
    // Four objects less B-01 leaves A-00, D-03, C-02: the last one moved into the gap, and the
    // file follows the order of the list.
    const Expected expected[] = {
        {"A-00", {1, 2, 3}, true}, {"D-03", {7, 8, 9}, false}, {"C-02", {4, 5, 6}, true}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        // The instance's own index must agree with its row in the file: D-03 was stored in row 3
        // and now has 1.
        EXPECT_EQ(Instances[i]->index, static_cast<int32_t>(i));
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(crate));
        EXPECT_STREQ(saved.SymbolText(r.U32()), expected[i].name);
        // Braces matter here: a braced list evaluates left to right, so x, y and z are read in
        // file order. Arguments of a function call would have no such order.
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
            // Both value fields have been read by now, so skipping the rest leaves the reader at
            // the start of the next entry.
            continue;
        }
        // The written index finds the object's own group in the written table.
        const ValueNode* group = tree.FindTopLevel(valueIndex);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->name, expected[i].name);
    }
    // After the entries comes the handle of the value table block, which ties the region's value
    // indexes to that table.
    EXPECT_EQ(r.U32(), saved.BlockHandleByName(".valuetable"));
    EXPECT_TRUE(r.Ok());

    std::unique_ptr<GrfFile> savedScnFile = Reload(scnPath);
    GrfFile& savedScn = *savedScnFile;
    // Emptied blocks keep their slot with type -1 and no payload, so block j of the saved file
    // still matches entry j of the list. The extra one is the block without a name.
    ASSERT_EQ(savedScn.BlockCount(), sceneBlocks.size() + 1);
    for (size_t j = 0; j < sceneBlocks.size(); ++j) {
        const auto& [name, emptied] = sceneBlocks[j];
        const GrfBlock& b = savedScn.Blocks()[j];
        SCOPED_TRACE(name);
        EXPECT_EQ(b.type, emptied ? -1 : 7);
        EXPECT_EQ(PayloadOf(b), emptied ? std::vector<uint8_t>{} : Bytes("data-" + name));
        // A name nobody else uses becomes "deleted"; a shared one stays.
        const bool renamed = emptied && name != "Fx";
        EXPECT_STREQ(b.BlockName(), renamed ? "deleted" : name.c_str());
    }
    EXPECT_EQ(PayloadOf(savedScn.Blocks().back()), Bytes("no name"));
}

TEST_F(LevelSaveTest, SecondSaveKeepsTheBackupsAndWritesTheSameFile) {
    level.Place(crate, "A-00", level.Object("A-00", "CInstance"));
    level.Place(crate, "B-00", -1, {3, 0, 0});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    const std::string first = TempDir::ReadFile(grfPath);
    // Even the first save of an unedited level changes the file. Without this check, the equality
    // after the second save could also come from a save that writes nothing.
    ASSERT_NE(first, std::string(originalGrf.begin(), originalGrf.end()));

    platform.Reset();
    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    EXPECT_EQ(TempDir::ReadFile(grfPath), first);
    // The backup still holds the level from before the first save. Had the second save renewed it,
    // it would equal first instead.
    EXPECT_EQ(TempDir::ReadFile(grfPath + ".orig"),
              std::string(originalGrf.begin(), originalGrf.end()));
    EXPECT_EQ(TempDir::ReadFile(scnPath + ".orig"),
              std::string(originalScn.begin(), originalScn.end()));
    // The log also holds the lines of the first save, but "already exists" can come only from the
    // second, when the backups are there.
    EXPECT_THAT(Log(), HasSubstr("\nBacked up GRF file already exists: '" + grfPath +
                                 ".orig'\nBacked up SCN file already exists: '" + scnPath +
                                 ".orig'\nSaving GRF file: "));
    EXPECT_THAT(BoxTexts(), ::testing::ElementsAre(kSavingBox));
    // Names are listed in order with a space after each, so a leftover temporary file would show
    // up here.
    EXPECT_EQ(dir.Listing(), "debuglog.txt level.grf level.grf.orig level.scn level.scn.orig ");
}

// The build draws an animal with its "Mesh" model and a ground layer at -0.1; an entry's name
// symbol need not be the first with its text. None of that is written back: every entry keeps
// its own model, name and height, by one rule for every object, unless the object was moved
// up or down.
TEST_F(LevelSaveTest, EachEntryKeepsItsOwnModelNameAndHeight) {
    auto& v = level.values;
    const uint32_t mesh = level.Model("animal_mesh");
    level.Name("ground");  // an earlier symbol with the same text as the ground's own
    level.Name("Deer-00");
    level.Place(crate, "ground", level.Object("ground", "CTerrainObj", {v.Int("Height", 1)}),
                {1, 2, 7});
    // Overwrites the name handle of the entry just placed with a second symbol of the same text,
    // so it must directly follow its Place call. A save that looked the name up by text would find
    // the earlier symbol and write the wrong handle.
    const uint32_t groundName = level.region.back().nameHandle = level.grf.AddSymbol("ground");
    level.Place(crate, "layer", level.Object("layer", "CTerrainObj", {v.Int("Height", 1)}),
                {3, 4, 8});
    level.Place(crate, "Deer-00",
                level.Object("Deer-00", "CAnimal", {v.String("Mesh", "animal_mesh")}), {0, 0, 2});
    const uint32_t deerName = level.region.back().nameHandle = level.grf.AddSymbol("Deer-00");
    level.Place(crate, "Deer-01",
                level.Object("Deer-01", "CAnimal", {v.String("Mesh", "animal_mesh")}), {5, 0, 2});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    // Confirms the premise: the scene holds the ground at -0.1 although its entry says 7, so
    // writing the instance's height back would lose the 7.
    ASSERT_EQ(FindInstanceByName("ground")->position.z, -0.1f);
    Instance* deer = FindInstanceByName("Deer-00");
    // The animal is drawn with the mesh model while its entry names the crate, and the crate is
    // what must be saved.
    ASSERT_EQ(static_cast<uint32_t>(deer->model->handle), mesh);
    // A changed "Mesh" takes effect on the next load; the entry keeps its model meanwhile.
    deer->values->members[0]->stringValue = "crate";
    // One terrain layer moved up; one animal moved sideways only.
    Instance* layer = FindInstanceByName("layer");
    // Its height now differs from the one the build gave it, so the new 9 is written instead of
    // the stored 8.
    layer->position = {5, 4, 9};
    FindInstanceByName("Deer-01")->position.x = 6;

    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    // The reloaded file is a temporary that lives until the end of this statement. The entries are
    // held in a vector of their own, so they can be used afterwards.
    const std::vector<RegionListEntry> saved =
        ReadRegionEntries(Reload(grfPath)->BlockByName(".region")->Payload());
    ASSERT_EQ(saved.size(), 4u);
    // The untouched ground gets its stored height of 7 back, not the -0.1 it has in the scene.
    EXPECT_EQ(saved[0].position, (Vec3{1, 2, 7}));
    EXPECT_EQ(saved[0].nameHandle, groundName);
    EXPECT_EQ(saved[1].position, (Vec3{5, 4, 9}));
    EXPECT_EQ(saved[2].modelHandle, crate);
    EXPECT_EQ(saved[2].nameHandle, deerName);
    EXPECT_EQ(saved[2].position, (Vec3{0, 0, 2}));
    EXPECT_EQ(saved[3].modelHandle, crate);
    // The sideways move gives x = 6 from the instance, and z stays at the stored 2: a move in x
    // alone does not count as a change of height.
    EXPECT_EQ(saved[3].position, (Vec3{6, 0, 2}));

    // A copy of the animal is made from the entry it will be saved with: same model block.
    Instance* copy = DuplicateInstance(*deer, {1, 0, 0});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->model, deer->model);
    const std::string first = TempDir::ReadFile(grfPath);
    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    const std::vector<RegionListEntry> again =
        ReadRegionEntries(Reload(grfPath)->BlockByName(".region")->Payload());
    // The copy has no stored entry yet, so it is added behind the four existing ones.
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again[4].modelHandle, crate);
    // Comparing whole entries byte for byte also covers rotation, scale and value index, which the
    // checks above leave out.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&again[i], &saved[i], sizeof saved[i]), 0) << i;
}

// Entries the build left out (here: a model block that does not decode) are written back in
// their place, with their value index renumbered along with the table.
TEST_F(LevelSaveTest, LeftOutEntriesAreWrittenBackInTheirPlace) {
    // Has the type of a model block but not the contents of one, so the build leaves out the three
    // objects that use it.
    const uint32_t broken = level.grf.AddNamedBlock(4, "broken", Bytes("not a model"));
    level.Place(crate, "A-00", level.Object("A-00", "CInstance"), {1, 0, 0});
    level.Place(broken, "B-00", level.Object("B-00", "CInstance"), {2, 0, 0});
    level.Place(crate, "C-00", -1, {3, 0, 0});
    // Rotation and scale differ from the defaults, so the byte comparison below would show an
    // entry rebuilt from default values.
    level.Place(broken, "D-00", -1, {4, 0, 0}, {0.5f, 0, 0}, 2.0f);
    level.Place(crate, "E-01", level.Object("E-01", "CInstance"), {5, 0, 0});
    level.Place(broken, "F-00", -1, {6, 0, 0});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    ASSERT_EQ(Instances.size(), 3u);
    // Copied before the save, because these are the stored entries the saved ones are compared
    // with.
    const std::vector<uint8_t> region = PayloadOf(*level.file->BlockByName(".region"));
    // The copy is named A-01 and goes after F-00, behind the left-out entries too, so it takes
    // none of their places.
    ASSERT_NE(DuplicateInstance(*FindInstanceByName("A-00"), {}), nullptr);

    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    std::unique_ptr<GrfFile> saved = Reload(grfPath);
    const std::vector<RegionListEntry> entries =
        ReadRegionEntries(saved->BlockByName(".region")->Payload());
    std::vector<std::string> names;
    for (const RegionListEntry& e : entries)
        names.push_back(saved->SymbolText(e.nameHandle));
    EXPECT_THAT(names,
                ::testing::ElementsAre("A-00", "B-00", "C-00", "D-00", "E-01", "F-00", "A-01"));
    // The left-out entries as stored, but for B's value index, which names its group anew.
    for (size_t i : {3u, 5u})
        EXPECT_TRUE(std::equal(region.begin() + 4 + 44 * i, region.begin() + 4 + 44 * (i + 1),
                               saved->BlockByName(".region")->Payload().begin() + 4 + 44 * i))
            << i;
    ValueTree tree;
    DecodeValueTree(tree, saved->BlockByName(".valuetable")->Payload());
    ASSERT_EQ(entries[1].hasValues, 1);
    ASSERT_NE(tree.FindTopLevel(entries[1].valueIndex), nullptr);
    EXPECT_EQ(tree.FindTopLevel(entries[1].valueIndex)->name, "B-00");
    EXPECT_EQ(entries[1].modelHandle, broken);
    // The index counts region entries, not instances: E-01 is the third instance built but the
    // fifth entry, and the copy follows as the seventh.
    EXPECT_EQ(FindInstanceByName("E-01")->index, 4);
    EXPECT_EQ(FindInstanceByName("A-01")->index, 6);

    // A second save changes nothing.
    const std::string first = TempDir::ReadFile(grfPath);
    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    EXPECT_EQ(TempDir::ReadFile(grfPath), first);
}

// An entry whose value index names a node the window cannot show (a nested group) keeps
// referring to it, renumbered; one naming a value the table does not write (a plain
// top-level value) or nothing at all gets 0 and 0.
TEST_F(LevelSaveTest, ValueReferencesFollowTheirNodesWhileTheyAreWritten) {
    auto& v = level.values;
    const int32_t inner = v.Group("Inner", {v.Int("x", 1)});
    // Makes Inner a member of Outer, so it stops being a top-level group while it is still written
    // as part of Outer.
    level.Object("Outer", "CInstance", {inner});
    const int32_t loose = v.Int("Loose", 5);
    level.Place(crate, "A-00", inner, {1, 0, 0});
    level.Place(crate, "B-00", loose, {2, 0, 0});
    // Lies beyond the end of the table and thus names nothing.
    level.Place(crate, "C-00", 9999, {3, 0, 0});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    ASSERT_EQ(Instances.size(), 3u);
    ASSERT_EQ(FindInstanceByName("A-00")->values, nullptr);  // not top-level: nothing to show

    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    std::unique_ptr<GrfFile> saved = Reload(grfPath);
    const std::vector<RegionListEntry> entries =
        ReadRegionEntries(saved->BlockByName(".region")->Payload());
    ASSERT_EQ(entries.size(), 3u);
    // Replaces the global value table with the one just saved, so the new index is looked up in
    // the new numbering and not in the one the level was loaded with.
    DecodeValueTable(*saved);
    ASSERT_EQ(entries[0].hasValues, 1);
    // Stops the test before an index outside the table is used to read from it.
    ASSERT_LT(static_cast<size_t>(entries[0].valueIndex), GetValueTable().entries.size());
    EXPECT_EQ(GetValueTable().entries[static_cast<size_t>(entries[0].valueIndex)].name, "Inner");
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(entries[i].valueIndex, 0) << i;
        EXPECT_EQ(entries[i].hasValues, 0) << i;
    }
}

// A copy shares its original's group as it is now: edited in the window and not saved yet,
// the copy is saved with the same values as its original.
TEST_F(LevelSaveTest, ACopyOfAnEditedObjectIsSavedWithItsValues) {
    level.Place(crate, "A-00", level.Object("A-00", "CInstance"), {1, 0, 0});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    Instance& original = *FindInstanceByName("A-00");
    // The values pass through a separate node so that entryIndex can be set to -1, which no longer
    // names an entry of the loaded table, before they go back into the object's own node.
    ValueNode edited;
    AssignNode(edited, *original.values);
    edited.entryIndex = -1;
    AssignNode(*original.values, edited);  // as Update Values leaves it
    // Makes sure the assignment carried the -1 over. With the old index still in place, the copy
    // could find its values through the table and the test would show nothing.
    ASSERT_EQ(original.values->entryIndex, -1);
    Instance* copy = DuplicateInstance(original, {1, 0, 0});
    ASSERT_NE(copy, nullptr);
    // Original and copy point to the same node, so an edit to one is an edit to both.
    EXPECT_EQ(copy->values, original.values);

    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    const std::vector<RegionListEntry> entries =
        ReadRegionEntries(Reload(grfPath)->BlockByName(".region")->Payload());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].hasValues, 1);
    // A shared group gets one index in the written table, and both entries refer to it.
    EXPECT_EQ(entries[1].valueIndex, entries[0].valueIndex);
}

// Emptying a block whose name symbol nobody else uses renames the symbol "deleted"; a later
// block with the same symbol is then no longer one to empty.
TEST_F(LevelSaveTest, SceneBlocksSharingANameSymbolAreJudgedInBlockOrder) {
    level.Place(crate, "A-01", -1);
    // The count of 1 says the symbol has a single user, although two blocks below name it. With a
    // count of 2 it would keep its name, as "Fx" does in the first save test.
    const uint32_t shared = scn.AddSymbol("Tshared", 1);
    scn.AddBlock(7, shared, Bytes("first"));
    scn.AddBlock(7, shared, Bytes("second"));
    Build();
    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    std::unique_ptr<GrfFile> saved = Reload(scnPath);
    ASSERT_EQ(saved->BlockCount(), 2u);
    EXPECT_EQ(saved->Blocks()[0].type, -1);
    EXPECT_TRUE(saved->Blocks()[0].Payload().empty());
    EXPECT_EQ(saved->Blocks()[1].type, 7);
    EXPECT_EQ(PayloadOf(saved->Blocks()[1]), Bytes("second"));
    // The second block keeps its type and data, but its name still changes, because the renamed
    // symbol belongs to both blocks.
    EXPECT_STREQ(saved->Blocks()[1].BlockName(), "deleted");
}

TEST_F(LevelSaveTest, ALevelWithoutASceneFileSavesTheGrfAlone) {
    level.Place(crate, "A-01", -1, {1, 0, 0});
    Build();
    // Removed after Build, which writes both files, so the save finds the .grf without its
    // partner.
    std::filesystem::remove(scnPath);
    FindInstanceByName("A-01")->position.x = 2;

    ASSERT_TRUE(SaveLevel(*level.file, grfPath));
    // Still a single box: the missing scene file is told in an extra line of the opening notice,
    // and the save goes on.
    EXPECT_THAT(BoxTexts(), ::testing::ElementsAre(
                                std::string(kSavingBox) +
                                "\nThere is no SCN file beside the GRF file, so only the GRF file "
                                "is saved."));
    EXPECT_THAT(Log(), HasSubstr("\nNo SCN file: '" + scnPath + "' (none is written)"));
    EXPECT_THAT(Log(), HasSubstr("\nSaving GRF file: '" + grfPath + "'... done."));
    EXPECT_THAT(Log(), Not(HasSubstr("Saving SCN")));
    // Neither a scene file nor a backup of one is created.
    EXPECT_EQ(dir.Listing(), "debuglog.txt level.grf level.grf.orig ");
    EXPECT_EQ(ReadRegionEntries(Reload(grfPath)->BlockByName(".region")->Payload())[0].position.x,
              2.0f);
}

// A file without any write bit is what the read-only attribute is elsewhere: it is refused,
// even for root, and the reason is given.
class LevelSaveReadOnlyTest : public LevelSaveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LevelSaveReadOnlyTest, IsRefusedAndBothFilesStay) {
    // Runs twice, with one of the two files read-only each time, to show that refusing either file
    // holds back both.
    const bool sceneReadOnly = GetParam();
    level.Place(crate, "A-01", -1, {1, 0, 0});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    // Changes the level in memory, so the files would differ from the originals if either were
    // written.
    FindInstanceByName("A-01")->position.x = 2;
    const std::string& readOnly = sceneReadOnly ? scnPath : grfPath;
    std::filesystem::permissions(readOnly, std::filesystem::perms(0444));

    EXPECT_FALSE(SaveLevel(*level.file, grfPath));
    const std::string why =
        "cannot write " + readOnly + ": Permission denied (the file is read-only, mode 0444)";
    // The opening notice comes first, then the failure.
    ASSERT_EQ(platform.MessageBoxes().size(), 2u);
    EXPECT_EQ(platform.MessageBoxes()[1].text,
              std::string("Could not save ") + (sceneReadOnly ? "SCN" : "GRF") + " file '" +
                  readOnly +
                  "'\nPlease check the file properties and ensure it is not 'read only'.\n\n" +
                  why + "\n\nNeither file was changed.");
    EXPECT_THAT(Log(), HasSubstr(std::string(" *** ") + (sceneReadOnly ? "scn" : "grf") +
                                 ".Save failed ***\n    " + why));
    EXPECT_EQ(TempDir::ReadFile(grfPath), std::string(originalGrf.begin(), originalGrf.end()));
    EXPECT_EQ(TempDir::ReadFile(scnPath), std::string(originalScn.begin(), originalScn.end()));
    // Masked to the permission bits. The refused save must leave the file's mode at 0444 as well
    // as its contents.
    EXPECT_EQ((std::filesystem::status(readOnly).permissions() & std::filesystem::perms::all),
              std::filesystem::perms(0444));
    std::filesystem::permissions(readOnly, std::filesystem::perms(0644));
}

// Bool() yields false and then true, so the cases are named File/...Grf and File/...Scn after the
// file that is read-only.
INSTANTIATE_TEST_SUITE_P(File, LevelSaveReadOnlyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Scn" : "Grf");
                         });

TEST_F(LevelSaveTest, ReplacedFilesKeepTheirOwnerAndPermissions) {
    level.Place(crate, "A-01", -1, {1, 0, 0});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    // The two modes differ from each other, so giving one file the other's permissions would be
    // noticed.
    std::filesystem::permissions(grfPath, std::filesystem::perms(0640));
    std::filesystem::permissions(scnPath, std::filesystem::perms(0604));
    // Handing a file to another owner normally takes root. Run as another user, the test checks
    // the permissions alone.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(grfPath.c_str(), 1234, 5678), 0);
        ASSERT_EQ(::chown(scnPath.c_str(), 4321, 8765), 0);
    }
    FindInstanceByName("A-01")->position.x = 2;

    ASSERT_TRUE(SaveLevel(*level.file, grfPath)) << ::testing::PrintToString(BoxTexts());
    struct stat g, c;
    ASSERT_EQ(::stat(grfPath.c_str(), &g), 0);
    ASSERT_EQ(::stat(scnPath.c_str(), &c), 0);
    // The mask drops the file type bits and keeps the permission bits along with setuid, setgid
    // and sticky.
    EXPECT_EQ(g.st_mode & 07777, 0640u);
    EXPECT_EQ(c.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(g.st_uid, 1234u);
        EXPECT_EQ(g.st_gid, 5678u);
        EXPECT_EQ(c.st_uid, 4321u);
        EXPECT_EQ(c.st_gid, 8765u);
    }
    // Shows the file was really replaced. An unwritten file would keep its owner and mode as well
    // and pass the checks above.
    EXPECT_NE(TempDir::ReadFile(grfPath), std::string(originalGrf.begin(), originalGrf.end()));
}

// The two files are written in full before either replaces its file: a failure up to then
// leaves both old files, one between the two renames is reported as such. No temporary file
// is left either way.
TEST_F(LevelSaveTest, TheTwoFilesAreReplacedAsAPair) {
    // One row per point of failure: the step that fails, whether the .grf is new afterwards, and
    // how the message must end.
    struct Case {
        FileReplaceStep step;
        bool grfReplaced;
        const char* tail;
    } cases[] = {
        {FileReplaceStep::Stage, false, "\n\nNeither file was changed."},
        {FileReplaceStep::Rename, true,
         "\n\nThe GRF file was saved, the SCN file was not, so the two no longer match.\nThe "
         "backups ('.orig') hold the level as it was."},
    };
    level.Place(crate, "A-01", -1, {1, 0, 0});
    scn.AddNamedBlock(7, "3", Bytes("x"));
    Build();
    FindInstanceByName("A-01")->position.x = 2;
    for (const Case& c : cases) {
        // Each round starts without boxes and with both original files, since the rename case
        // leaves a new .grf behind. The backups from the first round stay.
        platform.Reset();
        ASSERT_TRUE(WriteTestFile(grfPath, originalGrf));
        ASSERT_TRUE(WriteTestFile(scnPath, originalScn));
        // The hook returns an errno value to make a step fail, or 0 to let it pass. File 1 is the
        // second of the pair, the .scn. Failing its Stage step stops the save before either
        // rename, while failing its Rename step comes after the .grf has already been replaced.
        SetFileReplaceFaultForTesting([&](FileReplaceStep step, size_t file) {
            return step == c.step && file == 1 ? EIO : 0;
        });
        const bool saved = SaveLevel(*level.file, grfPath);
        // Cleared at once: the hook is global and captures the loop's c by reference, so it must
        // not outlive this round.
        SetFileReplaceFaultForTesting(nullptr);
        EXPECT_FALSE(saved);
        ASSERT_EQ(platform.MessageBoxes().size(), 2u);
        const std::string box = platform.MessageBoxes()[1].text;
        EXPECT_THAT(box, ::testing::StartsWith("Could not save SCN file '" + scnPath + "'"));
        EXPECT_THAT(box, ::testing::EndsWith(c.tail));
        EXPECT_EQ(TempDir::ReadFile(grfPath) != std::string(originalGrf.begin(), originalGrf.end()),
                  c.grfReplaced);
        EXPECT_EQ(TempDir::ReadFile(scnPath), std::string(originalScn.begin(), originalScn.end()));
        EXPECT_EQ(dir.Listing(), "debuglog.txt level.grf level.grf.orig level.scn level.scn.orig ");
    }
}

// One reason to refuse a save: arrange spoils the level after Build, boxes lists the expected
// messages in order, and sceneBackup says whether the refusal comes after the backups were made.
struct Refusal {
    const char* what;
    // A plain function pointer, so the lambdas given for it cannot capture and must reach the
    // level through the fixture argument.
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
    // Read after arrange, because one case overwrites the scene file itself. The save must leave
    // whatever was there at this point.
    const std::string scnBefore = TempDir::ReadFile(scnPath);

    EXPECT_FALSE(SaveLevel(*level.file, grfPath));
    std::vector<std::string> boxes;
    // Taken by value, because the parameter is const and the path is filled into the text here.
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

// The first case is refused before the opening notice, so it has neither that box nor a backup.
// The other two get past both, and the one without a region block shows no further message.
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
                    // Deletes the block from the file in memory. The .grf on disk keeps its
                    // region, so its bytes still equal the original afterwards.
                    GrfBlock* region = t.level.file->BlockByName(".region");
                    // A failed ASSERT returns from this lambda alone, and the test body would
                    // carry on.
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
    // Placed by hand, as a folder in the .grf's place is no file to back up. The save then finds a
    // backup and gets as far as writing.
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
    // The failure box has no owner window, unlike the opening notice, which belongs to the main
    // window.
    EXPECT_EQ(platform.MessageBoxes()[1].owner, MsgOwner::None);
    EXPECT_THAT(Log(), HasSubstr("\nBacked up GRF file already exists: '" + grfPath +
                                 ".orig'\nBacked up SCN file as: '"));
    EXPECT_THAT(Log(), HasSubstr("\nSaving GRF file: '" + grfPath +
                                 "'...\n *** grf.Save failed ***\n    cannot write " + grfPath +
                                 ": Is a directory\n    Neither file was changed."));
    // The .grf is handled first, so its failure ends the save before the scene file's line is
    // logged.
    EXPECT_THAT(Log(), Not(HasSubstr("Saving SCN file")));
    EXPECT_TRUE(std::filesystem::is_directory(grfPath));
    EXPECT_EQ(TempDir::ReadFile(scnPath), std::string(originalScn.begin(), originalScn.end()));
    // The scene backup was made before the failure and stays. No temporary file is left from
    // either of the two.
    EXPECT_EQ(dir.Listing(), "debuglog.txt level.grf level.grf.orig level.scn level.scn.orig ");
}

}  // namespace
