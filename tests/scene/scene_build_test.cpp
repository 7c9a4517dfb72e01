/*
 * Checks how region entries, value nodes and models become scene instances. A test fills a
 * SceneLevel in memory, loads it, runs BuildScene and reads the results from global state:
 * Instances, ObjectList, TerrainGroups, the level state and the platform's recorded text. Because
 * that state is global, the fixture resets it around each test, and a test that builds one loaded
 * file repeatedly clears the lists and hands the file to SetModelBlockFile again before the next
 * BuildScene. The closing tests compare the build with simpler routes to the same result: a direct
 * tree lookup, and BuildInstance called entry by entry.
 */
#include "scene/scene_build.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <span>
#include <sstream>

#include "levelfiles/model.h"
#include "levelfiles/texture_id.h"
#include "scene/instance.h"
#include "scene_build_fixture.h"

namespace {

using ::testing::HasSubstr;

class SceneBuildTest : public ::testing::Test {
protected:
    // The reset runs on both sides: before, so leftovers of another test cannot leak in, and
    // after, while platform and level still exist, since gtest calls TearDown before it destroys
    // the fixture's members.
    void SetUp() override { ResetSceneBuildState(); }
    void TearDown() override { ResetSceneBuildState(); }

    // The level name must be in place before BuildScene, because the fog channel order, the
    // terrain rules and the exclusion set depend on it.
    void Build(const std::string& levelName = "testscene") {
        CurrentLevelFiles().levelName = levelName;
        level.Load();
        BuildScene();
    }

    // Declaration order matters here: scoped is constructed from platform, so platform has to come
    // first and is destroyed after it.
    ScriptedPlatform platform;
    ScopedPlatform scoped{platform};
    SceneLevel level;
};

// Expected outcome for one object. When built is false the other fields are not compared, as there
// is no instance to read them from.
struct Expect {
    bool built;
    Category category;
    bool nonVisible;
    bool castsShadow;
    bool alwaysFace;
    bool unlit;
};

// The rows pin down which rule wins. A leading "F" gives Category::Other only without values
// ("Fwall" against "Fence"), "$" beats "F" ("$Fx"), and the class CTerrainObj beats "$"
// ("$ground"). AlwaysFace suppresses the shadow even though "tree" asks for one, and a nonzero
// Unlit such as 5 counts as true.
TEST_F(SceneBuildTest, ClassesFlagsAndNamesDecideCategoryAndWhetherTheObjectIsBuilt) {
    const uint32_t m = level.Model("crate");
    auto& v = level.values;
    struct Row {
        const char* name;
        // The value index that level.Object returned for the row. The initializers run in written
        // order, so the groups are created in row order.
        int32_t group;  // -1: no values
        Expect on;      // with non-visible objects loaded
        Expect off;
    };
    // Shared by the rows that must vanish when non-visible objects are not loaded; its flags are
    // placeholders that the loop does not reach.
    const Expect skipped{false, Category::Normal, false, false, false, false};
    const std::vector<Row> rows = {
        {"rock",
         -1,
         {true, Category::Normal, false, true, false, false},
         {true, Category::Normal, false, true, false, false}},
        {"Fwall", -1, {true, Category::Other, true, false, false, false}, skipped},
        {"Fence",
         level.Object("Fence", "CInstance"),
         {true, Category::Normal, false, true, false, false},
         {true, Category::Normal, false, true, false, false}},
        {"ghost",
         level.Object("ghost", "CInstance", {v.Bool("Visible", 0)}),
         {true, Category::Invisible, true, false, false, false},
         skipped},
        {"tree",
         level.Object("tree", "CInstance", {v.Bool("AlwaysFace", 1), v.Bool("Shadow", 1)}),
         {true, Category::Normal, false, false, true, false},
         {true, Category::Normal, false, false, true, false}},
        {"lamp",
         level.Object("lamp", "CInstance", {v.Bool("Unlit", 5), v.Bool("Shadow", 0)}),
         {true, Category::Normal, false, false, false, true},
         {true, Category::Normal, false, false, false, true}},
        {"$box",
         level.Object("$box", "CInstance"),
         {true, Category::Dollar, true, false, false, false},
         skipped},
        {"$Fx", -1, {true, Category::Dollar, true, false, false, false}, skipped},
        {"$ground",
         level.Object("$ground", "CTerrainObj", {v.Int("Height", 2)}),
         {true, Category::Terrain, true, false, false, false},
         skipped},
        {"sound1",
         level.Object("sound1", "CSound"),
         {true, Category::Class, true, false, false, false},
         skipped},
        {"start",
         level.Object("start", "CStartTrigger"),
         {true, Category::Class, true, false, false, false},
         skipped},
        {"gun",
         level.Object("gun", "CGun"),
         {true, Category::Normal, false, true, false, false},
         {true, Category::Normal, false, true, false, false}},
        {"wolf",
         level.Object("wolf", "CAnimal"),
         {true, Category::Normal, false, true, false, false},
         {true, Category::Normal, false, true, false, false}},
    };
    // Placing the rows in order makes a row's position in the table its region position, which is
    // what InstanceAt looks up below.
    for (const Row& r : rows)
        level.Place(m, r.name, r.group);
    // A value index past the end of the table is treated as no values at all.
    const size_t stray = level.Place(m, "Fstray", 0);
    // The index is patched before level.Load() so that the loaded region carries it. With its
    // values ignored, "Fstray" falls back to the name rule and behaves like "Fwall":
    // Category::Other, and left out when non-visible objects are off.
    level.region[stray].valueIndex = 100000;
    GrfFile& file = level.Load();
    CurrentLevelFiles().levelName = "testscene";

    // Both passes build the same loaded file, so a difference between them can come only from
    // loadNonVisible.
    for (bool loadNonVisible : {true, false}) {
        ResetSceneLists();
        GetLoadOptions().loadNonVisible = loadNonVisible;
        SetModelBlockFile(&file);
        BuildScene();
        for (size_t i = 0; i < rows.size(); ++i) {
            const Expect& e = loadNonVisible ? rows[i].on : rows[i].off;
            // The lookup goes by region position, not by place in Instances. With skipped objects
            // the two differ: "Fwall" at position 1 is left out, yet "Fence" is still found at 2.
            const Instance* inst = InstanceAt(static_cast<int32_t>(i));
            SCOPED_TRACE(std::string(rows[i].name) + (loadNonVisible ? " on" : " off"));
            ASSERT_EQ(inst != nullptr, e.built);
            if (!inst)
                continue;
            EXPECT_EQ(inst->category, e.category);
            EXPECT_EQ(inst->nonVisible != 0, e.nonVisible);
            EXPECT_EQ(inst->castsShadow != 0, e.castsShadow);
            EXPECT_EQ(inst->alwaysFace != 0, e.alwaysFace);
            EXPECT_EQ(inst->unlit != 0, e.unlit);
            EXPECT_EQ(inst->name, rows[i].name);
            if (rows[i].group >= 0) {
                EXPECT_EQ(inst->valueIndex, rows[i].group);
                ASSERT_NE(inst->values, nullptr);
                // Checks that the linked node is the right one, not merely that some node was
                // linked.
                EXPECT_EQ(inst->values->entryIndex, rows[i].group);
            } else {
                EXPECT_EQ(inst->valueIndex, -1);
                EXPECT_EQ(inst->values, nullptr);
            }
        }
        const Instance* strayInst = InstanceAt(static_cast<int32_t>(stray));
        ASSERT_EQ(strayInst != nullptr, loadNonVisible);
        if (strayInst) {
            EXPECT_EQ(strayInst->category, Category::Other);
            // The out-of-range 100000 is not kept on the instance; it is stored as -1, the same as
            // an object placed without values.
            EXPECT_EQ(strayInst->valueIndex, -1);
        }
    }
    // Only the lookups of absent names with a default happened: no warning boxes.
    EXPECT_TRUE(platform.MessageBoxes().empty());
}

// Follows one plain object from its region entry to its instance, with a terrain object beside it
// to show that Instances and ObjectList hold different sets.
TEST_F(SceneBuildTest, ObjectsAreListedPlacedAndBoundedFromTheirEntry) {
    const uint32_t m = level.Model("crate");
    auto& v = level.values;
    level.Place(m, "a", -1, {10, 20, 30}, {0.1f, 0.2f, 0.3f}, 2.0f);
    level.Place(m, "ground", level.Object("ground", "CTerrainObj", {v.Int("Height", 2)}));
    Build();
    ASSERT_EQ(Instances.size(), 2u);
    const Instance* a = InstanceAt(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->position, (Vec3{10, 20, 30}));
    EXPECT_EQ(a->rotation, (Vec3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(a->scale, 2.0f);
    // This compares pointers: asking for the same model again must return the very object that the
    // instance holds, so models are shared and not loaded per instance.
    EXPECT_EQ(a->model, GetModel(m, 0x3F800000));
    EXPECT_LT(a->boundsMin.x, a->boundsMax.x);  // bounds were computed
    EXPECT_GT(a->sphere.radius, 0.0f);
    // Terrain objects are not in the object list.
    ASSERT_EQ(ObjectList.size(), 1u);
    EXPECT_EQ(ObjectList[0], a);
}

// The trigger stores R 10, G 20, B 30. On "be" the red and blue channels are swapped, so red
// becomes 30/255, about 0.118; the other levels tested keep the stored order. "BE" swaps as well,
// so this comparison ignores case, unlike the exclusion table's.
TEST_F(SceneBuildTest, StartTriggerFogChannelsDependOnTheLevel) {
    const uint32_t m = level.Model("box");
    auto& v = level.values;
    const int32_t fog = level.Object("start", "CStartTrigger",
                                     {v.Int("FogPower", 3), v.Int("FogHalf", 100), v.Int("R", 10),
                                      v.Int("G", 20), v.Int("B", 30)});
    level.Place(m, "start", fog);
    GrfFile& file = level.Load();

    struct Case {
        const char* level;
        bool loadNonVisible;
        int red, green, blue;
    };
    // The rows with false show that the fog is still taken from a trigger that is itself not
    // built.
    for (const Case& c : {Case{"be", true, 30, 20, 10}, Case{"sum", true, 10, 20, 30},
                          Case{"it", true, 10, 20, 30}, Case{"ij", false, 10, 20, 30},
                          Case{"BE", true, 30, 20, 10}, Case{"be", false, 30, 20, 10}}) {
        SCOPED_TRACE(c.level);
        ResetSceneLists();
        platform.Reset();
        // A value that no case expects, so a build that failed to write the fog would be noticed.
        GetLevelState().fogColour[0] = 0.5f;
        CurrentLevelFiles().levelName = c.level;
        GetLoadOptions().loadNonVisible = c.loadNonVisible;
        SetModelBlockFile(&file);
        BuildScene();
        const float* f = GetLevelState().fogColour;
        EXPECT_FLOAT_EQ(f[0], c.red / 255.0f);
        EXPECT_FLOAT_EQ(f[1], c.green / 255.0f);
        EXPECT_FLOAT_EQ(f[2], c.blue / 255.0f);
        EXPECT_FLOAT_EQ(f[3], 1.0f);
        EXPECT_THAT(platform.DebugText(),
                    HasSubstr("\n0 of 1, class 'CStartTrigger'\n  Found fog, color: " +
                              std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
                              std::to_string(c.blue)));
        // The trigger itself is left out with non-visible objects off.
        EXPECT_EQ(Instances.size(), c.loadNonVisible ? 1u : 0u);
    }
}

// FogHalf is the missing member. The three colour values alone must not be applied, and the
// channel dirtied beforehand must return to 1, which shows that the build resets the fog before it
// looks for a trigger.
TEST_F(SceneBuildTest, StartTriggerWithoutAllFogMembersLeavesTheFogWhite) {
    const uint32_t m = level.Model("box");
    auto& v = level.values;
    level.Place(
        m, "start",
        level.Object("start", "CStartTrigger",
                     {v.Int("FogPower", 3), v.Int("R", 10), v.Int("G", 20), v.Int("B", 30)}));
    GetLevelState().fogColour[1] = 0.25f;
    Build("be");
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(GetLevelState().fogColour[k], 1.0f);
    EXPECT_THAT(platform.DebugText(), ::testing::Not(HasSubstr("Found fog")));
}

// An empty region differs from a missing one: here the region block exists with no entries, and
// the build still does its level-wide work. The next test is the counterpart.
TEST_F(SceneBuildTest, EmptyRegionStillDecodesValuesAndResetsTheFog) {
    level.values.String("Class", "CInstance");
    GetLevelState().fogColour[2] = 0.0f;
    Build();
    EXPECT_TRUE(Instances.empty());
    EXPECT_EQ(GetValueTable().entries.size(), 1u);
    EXPECT_FLOAT_EQ(GetLevelState().fogColour[2], 1.0f);
}

// Without a region block the build must stop before it touches anything. "demo" is used because it
// has exclusion rows, so an empty set proves that BuildExclusionSet did not fill it; likewise the
// value entry stays undecoded and the fog keeps 0.5.
TEST_F(SceneBuildTest, LevelWithoutRegionBuildsNothingAndLeavesTheStateAlone) {
    level.withRegion = false;
    level.values.String("Class", "CInstance");
    GetLevelState().fogColour[0] = 0.5f;
    Build("demo");
    EXPECT_TRUE(Instances.empty());
    EXPECT_TRUE(GetValueTable().entries.empty());
    EXPECT_FLOAT_EQ(GetLevelState().fogColour[0], 0.5f);
    EXPECT_TRUE(GetLevelState().exclusions.empty());
    EXPECT_TRUE(platform.DebugText().empty());
}

TEST_F(SceneBuildTest, PlayerLightAndSkyActionsSetLevelStateWithTraces) {
    const uint32_t m = level.Model("marker");
    level.Place(m, "player", level.Object("player", "Player"), {1, 2, 3}, {0, 0, 1.5f});
    level.Place(m, "sun", level.Object("sun", "CLightDirectional"), {0, 0, 0}, {-0.7853982f, 0, 0});
    level.Place(m, "sky", level.Object("sky", "CSky"), {0, 0, 100});
    Build();
    const LevelState& s = GetLevelState();
    EXPECT_EQ(s.cameraPosition, (Vec3{1, 2, 3}));
    // The yaw is the object's z rotation turned from radians to degrees and negated: 1.5 becomes
    // about -85.94.
    EXPECT_FLOAT_EQ(s.cameraYaw, -(1.5f * 57.29577951308232f));
    EXPECT_GT(s.cameraSerial, 0u);
    EXPECT_NEAR(s.lightDirection.x, 0.0f, 1e-6f);
    // The sun is turned by -0.7853982, an eighth of a full turn, about x. Its direction therefore
    // has equal y and z parts of about 0.7071, which the trace prints as 0.71.
    EXPECT_NEAR(s.lightDirection.y, 0.7071f, 1e-3f);
    EXPECT_NEAR(s.lightDirection.z, 0.7071f, 1e-3f);
    EXPECT_EQ(s.skyTexture, nullptr);  // the sky model has no textured material
    const std::string& d = platform.DebugText();
    EXPECT_THAT(d, HasSubstr("\n0 of 3, class 'Player' pos(1.0 2.0 3.0) rot(0.0 0.0 1.5) "
                             "scale(1.00)"));
    EXPECT_THAT(d, HasSubstr("\n1 of 3, class 'CLightDirectional' pos(0.0 0.0 0.0) "
                             "rot(-0.8 0.0 0.0) scale(1.00)\n  direction(0.00 0.71 0.71)"));
    EXPECT_THAT(d, HasSubstr("\n2 of 3, class 'CSky' pos(0.0 0.0 100.0)"));
    // All three are ordinary objects too.
    EXPECT_EQ(Instances.size(), 3u);
}

// The Mesh value replaces the placed model only for class CAnimal and only if a block of that name
// exists. "w1" switches to wolf_mesh, "w3" names no block and keeps its body, and "w4" has a valid
// name but the class CInstance, so the name is ignored.
TEST_F(SceneBuildTest, AnimalMeshChoosesTheModelBlock) {
    const uint32_t body = level.Model("wolf_body");
    const uint32_t mesh = level.Model("wolf_mesh");
    auto& v = level.values;
    level.Place(body, "w1", level.Object("w1", "CAnimal", {v.String("Mesh", "wolf_mesh")}));
    level.Place(body, "w2", level.Object("w2", "CAnimal", {v.String("Mesh", "")}));
    level.Place(body, "w3", level.Object("w3", "CAnimal", {v.String("Mesh", "no_such_block")}));
    level.Place(body, "w4", level.Object("w4", "CInstance", {v.String("Mesh", "wolf_mesh")}));
    Build();
    ASSERT_EQ(Instances.size(), 4u);
    EXPECT_EQ(InstanceAt(0)->model->handle, static_cast<int32_t>(mesh));
    EXPECT_EQ(InstanceAt(1)->model->handle, static_cast<int32_t>(body));
    EXPECT_EQ(InstanceAt(2)->model->handle, static_cast<int32_t>(body));
    EXPECT_EQ(InstanceAt(3)->model->handle, static_cast<int32_t>(body));
}

// Covers what the Height value decides: placement, decal drawing, the shared extent and the group.
// Three separate models are used because decal and blend are stored on the Model, so objects
// sharing one would affect each other's checks.
TEST_F(SceneBuildTest, TerrainObjectsByHeight) {
    const uint32_t flat = level.Model("ground_flat");
    const uint32_t decal = level.Model("ground_decal");
    const uint32_t other = level.Model("ground_other");
    auto& v = level.values;
    level.Place(flat, "g1", level.Object("g1", "CTerrainObj", {v.Int("Height", 1)}), {10, 20, 5});
    level.Place(decal, "g2", level.Object("g2", "CTerrainObj", {v.Int("Height", 2)}), {0, 0, 7});
    level.Place(other, "g3", level.Object("g3", "CTerrainObj"), {50, 50, 5});  // no Height
    Build();
    ASSERT_EQ(Instances.size(), 3u);
    const Instance* g1 = InstanceAt(0);
    const Instance* g2 = InstanceAt(1);
    // Height 1 overrides the placed z of 5 with -0.1, while height 2 below keeps its own 7.
    EXPECT_FLOAT_EQ(g1->position.z, -0.1f);
    EXPECT_FLOAT_EQ(g2->position.z, 7.0f);
    EXPECT_EQ(g1->category, Category::Terrain);
    // Terrain counts as non-visible, so these objects exist only because loadNonVisible is on
    // after the fixture's reset.
    EXPECT_TRUE(g1->nonVisible);
    EXPECT_FALSE(g1->castsShadow);
    EXPECT_EQ(g1->model->decal, 0);
    EXPECT_EQ(g2->model->decal, 1);
    EXPECT_EQ(g2->model->blend, 1);
    // Only height 1 widens the extent: the unit quad at (10, 20) placed at z -0.1.
    EXPECT_FLOAT_EQ(TerrainObjectExtent.min.x, g1->boundsMin.x);
    // If the others counted, "g2" at x 0 would lower the minimum x and "g3" at y 50 would raise
    // the maximum y, so these checks would fail.
    EXPECT_FLOAT_EQ(TerrainObjectExtent.max.y, g1->boundsMax.y);
    EXPECT_FLOAT_EQ(TerrainObjectExtent.min.z, -0.1f);
    // Groups by height; a group without "Height" warns and lands in group 0.
    ASSERT_EQ(TerrainGroups.size(), 3u);
    EXPECT_EQ(TerrainGroups[1], std::vector<Instance*>{InstanceAt(0)});
    EXPECT_EQ(TerrainGroups[2], std::vector<Instance*>{InstanceAt(1)});
    EXPECT_EQ(TerrainGroups[0], std::vector<Instance*>{InstanceAt(2)});
    // Exactly one box, for the one object without Height. Other absent values, such as Visible or
    // Shadow, are read with a default and raise no warning.
    ASSERT_EQ(platform.MessageBoxes().size(), 1u);
    EXPECT_EQ(platform.MessageBoxes()[0].text, "Warning: Valuetable name not found");
    EXPECT_TRUE(ObjectList.empty());
}

// One terrain model gets different treatment by level name. "testscene" moves it from group 2 to
// group 7, "it" raises the object from z 3 to 43.9 and the camera height to 47, and "be" does
// neither, which makes it the control case.
TEST_F(SceneBuildTest, LevelSpecificTerrainRules) {
    auto& v = level.values;
    const uint32_t special = level.ModelAt(1734, "ground1734");
    // Guards the test's own premise: the rules depend on the block number, held in the low 24 bits
    // of the handle, so the model must really sit at 1734.
    ASSERT_EQ(special & 0xFFFFFFu, 1734u);
    level.Place(special, "g", level.Object("g", "CTerrainObj", {v.Int("Height", 2)}), {1, 2, 3});
    GrfFile& file = level.Load();
    for (const char* name : {"testscene", "it", "be"}) {
        SCOPED_TRACE(name);
        ResetSceneLists();
        // The level state is reset too; otherwise the camera height of 47 set for "it" could carry
        // over into the "be" pass.
        ResetLevelState();
        CurrentLevelFiles().levelName = name;
        SetModelBlockFile(&file);
        BuildScene();
        ASSERT_EQ(TerrainGroups.size(), 1u);
        EXPECT_EQ(TerrainGroups.begin()->first, std::string(name) == "testscene" ? 7 : 2);
        const bool it = std::string(name) == "it";
        EXPECT_FLOAT_EQ(InstanceAt(0)->position.z, it ? 43.9f : 3.0f);
        EXPECT_FLOAT_EQ(GetLevelState().cameraPosition.z, it ? 47.0f : 5.0f);
    }
}

// Terrain gets larger textures than other objects, matching a limit of twice MaxTexDim. With 64
// the wall takes the 64 copy (entry 2) and the floor the 128 copy (entry 1); with 256 both end at
// entry 0, as nothing larger exists.
TEST_F(SceneBuildTest, TextureSizeLimitPerObjectKindAndRestoredAfterwards) {
    // One texture at 256 with reduced copies at 128 and 64; two models that use it.
    const uint32_t id = TextureId(0x3F800000, "stone.bmp", "");
    PidFile& pid = GetPidFile();
    for (uint32_t w : {256u, 128u, 64u}) {
        PidEntry e;
        e.width = e.height = static_cast<int32_t>(w);
        e.bitsPerPixel = 8;
        e.textureId = id;
        // The full-size entry carries tag 0 and the reduced copies carry their width; all three
        // share one texture id.
        e.sizeTag = w == 256 ? 0 : w;
        pid.entries.push_back(e);
    }
    // The id leads to the full-size entry at position 0; the reduced copies follow it as entries 1
    // and 2.
    pid.idMap[id] = 0;
    const uint32_t wall = level.models.AddType2("wall", Type2Quad(), {{"stone.bmp", "", ""}});
    const uint32_t floor = level.models.AddType2("floor", Type2Quad(), {{"stone.bmp", "", ""}});
    auto& v = level.values;
    level.Place(wall, "wall", -1);
    level.Place(floor, "floor", level.Object("floor", "CTerrainObj", {v.Int("Height", 2)}));
    GrfFile& file = level.Load();
    CurrentLevelFiles().levelName = "testscene";
    struct Case {
        int32_t maxTexDim;
        int32_t wallEntry, floorEntry;
    };
    for (const Case c : {Case{64, 2, 1}, Case{128, 1, 0}, Case{256, 0, 0}}) {
        ResetSceneLists();
        // A model's materials hold the entry chosen under the limit of that time. Without emptying
        // the cache, later cases would find the models of the first one and see its choice.
        ResetModelCache();
        SetModelBlockFile(&file);
        GetLoadOptions().MaxTexDim = c.maxTexDim;
        pid.TexDimLimit = 64;
        BuildScene();
        EXPECT_EQ(InstanceAt(0)->model->materials[0].pidIndex, c.wallEntry) << c.maxTexDim;
        EXPECT_EQ(InstanceAt(1)->model->materials[0].pidIndex, c.floorEntry) << c.maxTexDim;
        // The build changes the limit per object kind while it loads models, so it has to put the
        // caller's value back. The cases with 128 and 256 prove this, as their MaxTexDim differs
        // from 64.
        EXPECT_EQ(pid.TexDimLimit, 64);
    }
}

// Two effects that reach an instance through its model: a texture entry that makes the object an
// occluder, and scroll speeds that are written to the model itself.
TEST_F(SceneBuildTest, OcclusionModelsAndScrollingTextures) {
    const uint32_t id = TextureId(0x3F800000, "occluder.bmp", "");
    PidEntry e;
    e.width = e.height = 16;
    e.bitsPerPixel = 8;
    e.textureId = id;
    e.textureFlags = 0x02000000;
    GetPidFile().entries.push_back(e);
    GetPidFile().idMap[id] = 0;
    const uint32_t occ = level.models.AddType2("occ", Type2Quad(), {{"occluder.bmp", "", ""}});
    const uint32_t water = level.Model("water");
    auto& v = level.values;
    level.Place(occ, "$occ", -1);
    level.Place(
        water, "river",
        level.Object("river", "CInstance", {v.Float("DeltaX", 0.5f), v.Float("DeltaY", -2.0f)}));
    // This object shares the model with "river" and comes after it, so if DeltaX alone were
    // enough, the speed would end as 9 instead of 0.5.
    level.Place(water, "pond", level.Object("pond", "CInstance", {v.Float("DeltaX", 9.0f)}));
    Build();
    EXPECT_EQ(InstanceAt(0)->category, Category::Occlusion);  // even over '$'
    const Model* w = InstanceAt(1)->model;
    EXPECT_EQ(w->animatedTexture, 1);
    EXPECT_FLOAT_EQ(w->scrollSpeedU, 0.5f);  // "pond" lacks DeltaY: no change
    EXPECT_FLOAT_EQ(w->scrollSpeedV, -2.0f);
}

// The set holds two kinds of number: plain ones and ones with the top bit set, and they do not
// stand in for each other, as 1698 shows for "testscene". Names are matched with case: "BE" does
// not get the row of "be".
TEST_F(SceneBuildTest, ExclusionTableRowsByLevelName) {
    struct Case {
        const char* level;
        std::vector<uint32_t> present;
        std::vector<uint32_t> absent;
    };
    const std::vector<Case> cases = {
        {"testscene", {1698u | 0x80000000u, 412, 512}, {1698, 523}},
        {"nowhere", {1698u | 0x80000000u, 412}, {128}},
        {"BE", {1698u | 0x80000000u}, {128}},
        {"be", {128, 1579}, {1698u | 0x80000000u}},
        {"jr", {4212u | 0x80000000u, 5488, 5487, 5519}, {573}},
        {"as2", {}, {412, 1698u | 0x80000000u}},
        {"demo", {222u | 0x80000000u, 2684u | 0x80000000u, 523, 2293}, {222}},
    };
    for (const Case& c : cases) {
        CurrentLevelFiles().levelName = c.level;
        // Called again without a reset in between, so each call must replace the previous level's
        // set rather than add to it.
        BuildExclusionSet();
        const auto& set = GetLevelState().exclusions;
        for (uint32_t v : c.present)
            EXPECT_EQ(set.count(v), 1u) << c.level << " " << v;
        for (uint32_t v : c.absent)
            EXPECT_EQ(set.count(v), 0u) << c.level << " " << v;
    }
    // Repeated after "demo" filled the set: a level with nothing to exclude must leave it empty.
    CurrentLevelFiles().levelName = "as2";
    BuildExclusionSet();
    EXPECT_TRUE(GetLevelState().exclusions.empty());
    EXPECT_EQ(LevelNumber("sum"), 8);
    // Case matters here as well: a name that does not match exactly gives 0.
    EXPECT_EQ(LevelNumber("Sum"), 0);
}

// Shows what the two kinds of number mean, using the "demo" row: plain 523 excludes whatever
// stands at that region position, while 222 with the top bit set excludes objects by their model
// handle.
TEST_F(SceneBuildTest, ExcludedByRegionPositionOrByModelHandle) {
    const uint32_t plain = level.Model("plain");
    const uint32_t listed = level.ModelAt(222, "listed");
    // The block's own handle must carry the top bit too, so that the object placed with that
    // handle below finds its model.
    level.grf.SetBlockHandle(222, 222u | 0x80000000u);
    // Fills positions 0 to 523 with one unlisted model, so that 523 can be excluded only by its
    // position and 522 serves as the control. "bad" then lands at 524.
    for (int i = 0; i < 524; ++i)
        level.Place(plain, "o" + std::to_string(i), -1);
    level.Place(listed | 0x80000000u, "bad", -1);
    Build("demo");
    EXPECT_TRUE(InstanceAt(523)->excluded);
    EXPECT_FALSE(InstanceAt(522)->excluded);
    EXPECT_TRUE(InstanceAt(524)->excluded);
}

// An object whose model cannot be loaded must cost only itself. Positions 0 to 2 fail in different
// ways, and the good object is still found at 3, so skipped entries do not shift the positions of
// later ones.
TEST_F(SceneBuildTest, UnloadableModelsAreSkippedAndTheBuildGoesOn) {
    const uint32_t good = level.Model("good");
    const uint32_t notModel = level.grf.AddNamedBlock(3, "just_data", {1, 2, 3, 4});
    auto& v = level.values;
    level.Place(notModel, "broken", -1);
    level.Place(notModel, "brokenground", level.Object("bg", "CTerrainObj", {v.Int("Height", 1)}));
    // No block has this handle, so the trace line for it ends without a name.
    level.Place(0x00FFFFFFu, "nowhere", -1);
    level.Place(good, "fine", -1);
    Build();
    ASSERT_EQ(Instances.size(), 1u);
    EXPECT_NE(InstanceAt(3), nullptr);
    EXPECT_EQ(platform.DebugText(),
              "\nskipped unloadable geometry just_data\nskipped unloadable terrain just_data"
              "\nskipped unloadable geometry ");
    // The texture limit must be back in place even when model loading failed along the way.
    EXPECT_EQ(GetPidFile().TexDimLimit, 64);
}

// The stored count is not to be relied on: the number of entries read is bounded by the bytes
// present. Here 4 + 44 * 2 + 20 is 112 bytes; after the 4-byte count, 108 bytes hold two entries
// of 44, and the remaining 20 are dropped.
TEST_F(SceneBuildTest, RegionShorterThanItsCountBuildsTheWholeEntries) {
    const uint32_t m = level.Model("m");
    for (int i = 0; i < 3; ++i)
        level.Place(m, "o", -1);
    std::vector<uint8_t> payload = RegionPayload(level.region);
    payload.resize(4 + 44 * 2 + 20);  // count 3, two whole entries and part of a third
    // Keeps the level from writing its own region, so that the shortened block added next is the
    // one that gets built.
    level.withRegion = false;
    level.grf.AddNamedBlock(8, ".region", payload);
    Build();
    EXPECT_EQ(Instances.size(), 2u);

    uint32_t stored = 0;
    EXPECT_EQ(ReadRegionEntries(payload, &stored).size(), 2u);
    // The second argument reports the count as stored, 3, even though two entries were read.
    EXPECT_EQ(stored, 3u);
    // A count of 0xFFFFFFFF followed by two bytes: sizing a list by the count would ask for
    // billions of entries, so the payload length has to decide first.
    const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
    EXPECT_TRUE(ReadRegionEntries(huge).empty());
    EXPECT_TRUE(ReadRegionEntries({}).empty());
}

}  // namespace

// Each object's group is the first top-level node with its value index, however the stored
// indexes run: their own positions, repeated, missing, far apart or negative.
TEST_F(SceneBuildTest, GroupsAreTheFirstTopLevelNodeWithTheValueIndex) {
    struct Layout {
        const char* what;
        std::vector<int32_t> stored;  // stored index per group, -2: keep the position
    };
    const Layout layouts[] = {
        {"positions", {-2, -2, -2, -2}},
        {"repeated and missing", {1, 1, 7, 3}},
        {"far apart", {5, 900000, 1, 2000000000}},
        {"negative", {4, -5, 4, 0}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        ResetSceneBuildState();
        // A fresh level per layout, hiding the fixture's own, so groups and region entries do not
        // pile up between layouts.
        SceneLevel level;
        const uint32_t m = level.Model("crate");
        std::vector<int32_t> groups;
        for (size_t k = 0; k < layout.stored.size(); ++k)
            groups.push_back(level.Object("G" + std::to_string(k), "CInstance"));
        for (size_t k = 0; k < groups.size(); ++k) {
            // The indexes are changed after the groups exist, because groups[k] holds the original
            // position that SetStoredIndex is given.
            if (layout.stored[k] != -2)
                level.values.SetStoredIndex(groups[k], layout.stored[k]);
        }
        // One object per group position, and one per stored index used.
        for (int32_t g : groups)
            level.Place(m, "by position", g);
        for (int32_t s : layout.stored)
            if (s >= 0 && s < 10)
                level.Place(m, "by stored index", s);
        level.Load();
        BuildScene();
        const ValueTree& tree = GetValueTree();
        ASSERT_FALSE(Instances.empty());
        size_t linked = 0;
        for (const auto& inst : Instances) {
            ASSERT_GE(inst->valueIndex, 0);
            // The tree's own lookup is the reference, and a null result on both sides is a valid
            // match.
            EXPECT_EQ(inst->values, tree.FindTopLevel(inst->valueIndex))
                << "value index " << inst->valueIndex;
            linked += inst->values != nullptr;
        }
        // Stops the comparison from passing merely because both sides found nothing for the whole
        // layout.
        EXPECT_GE(linked, 2u);
    }
}

namespace {

// What the build decides about one object, for comparing two builds.
std::string Described(const Instance& i) {
    // Floats are written as their bits, so a difference in the last digit shows up, which rounded
    // decimal text could hide.
    auto bits = [](float f) { return std::to_string(std::bit_cast<uint32_t>(f)); };
    auto vec = [&](const Vec3& v) { return bits(v.x) + "," + bits(v.y) + "," + bits(v.z); };
    std::ostringstream out;
    out << i.index << " " << i.name << " model " << i.model << " values " << i.values << " "
        << i.entryValues << " group " << i.valueIndex << " category "
        << static_cast<int>(i.category) << " flags " << int{i.alwaysFace} << int{i.castsShadow}
        << int{i.unlit} << int{i.excluded} << int{i.nonVisible} << " at " << vec(i.position)
        << " box " << vec(i.boundsMin) << " " << vec(i.boundsMax) << " sphere "
        << bits(i.sphere.radius);
    return out.str();
}

}  // namespace

// With non-visible objects off, the kinds 1 (Visible 0), 4 (CSound) and 5 ("$" name) drop out,
// 1000 of each, and so does the fog trigger. Of 9001 entries 3001 are skipped and 6000 are built,
// still above the 4096 required below.
TEST_F(SceneBuildTest, AWholeLevelBuildsAsItsObjectsOneAtATime) {
    // Enough objects for the build to share its work among threads, of every kind the values
    // decide, under many turns: the scene is the same as that of each entry built by itself,
    // with the non-visible objects and without them.
    for (const bool nonVisible : {true, false}) {
        SCOPED_TRACE(nonVisible ? "with non-visible objects" : "without");
        ResetSceneBuildState();
        GetLoadOptions().loadNonVisible = nonVisible;
        SceneLevel level;
        auto& v = level.values;
        std::vector<uint32_t> models;
        for (int m = 0; m < 5; ++m)
            models.push_back(level.Model("model" + std::to_string(m)));
        uint32_t seed = 99;
        // A fixed-seed generator, so the level does not change between runs. The unsigned product
        // wraps by design; the upper 24 bits fit a float exactly and are scaled to the range from
        // -1 up to but not including 1.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
        };
        for (int k = 0; k < 9000; ++k) {
            // Kind 5 differs only by its name: it takes the default branch below and gets an
            // ordinary CInstance group.
            const std::string name = (k % 9 == 5 ? "$obj" : "obj") + std::to_string(k);
            int32_t group = -1;
            switch (k % 9) {
                case 0:
                    break;  // no values
                case 1:
                    group = level.Object(name, "CInstance", {v.Bool("Visible", 0)});
                    break;
                case 2:
                    group = level.Object(
                        name, "CInstance",
                        {v.Bool("AlwaysFace", 1), v.Bool("Shadow", 0), v.Bool("Unlit", 1)});
                    break;
                case 3:
                    group = level.Object(name, "CInstance",
                                         {v.Float("DeltaX", 0.25f), v.Float("DeltaY", -2.0f)});
                    break;
                case 4:
                    group = level.Object(name, "CSound");
                    break;
                case 6:
                    group = level.Object(name, "CInstance", {v.Float("Diffuse", 0.5f)});
                    break;
                default:
                    group = level.Object(name, "CInstance");
                    break;
            }
            // Five models against nine kinds: the numbers share no factor, so each kind meets each
            // model within 45 objects. The scale stays between 0.5 and 2.5, never zero or
            // negative.
            level.Place(models[k % models.size()], name, group,
                        {next() * 500.0f, next() * 500.0f, next() * 50.0f},
                        {next() * 4.0f, next() * 4.0f, next() * 4.0f}, 0.5f + next() + 1.0f);
        }
        level.Place(models[0], "fog",
                    level.Object("fog", "CStartTrigger",
                                 {v.Float("FogPower", 1), v.Float("FogHalf", 1), v.Int("R", 10),
                                  v.Int("G", 20), v.Int("B", 30)}));
        CurrentLevelFiles().levelName = "testscene";
        level.Load();
        BuildScene();
        std::vector<std::string> whole;
        for (const auto& inst : Instances)
            whole.push_back(Described(*inst));
        const size_t skipped = SkippedRegionEntries.size();
        const float fogRed = GetLevelState().fogColour[0];
        ASSERT_GT(whole.size(), 4096u);  // enough to share the bounds too
        EXPECT_EQ(skipped > 0, !nonVisible);

        // Drops the instances only. The models and the value tree must survive, because the
        // descriptions being compared contain their addresses.
        ReleaseInstances();
        const std::span<const uint8_t> payload = level.file->BlockByName(".region")->Payload();
        const size_t count = RegionEntryCount(payload, nullptr);
        std::vector<std::string> single;
        for (size_t k = 0; k < count; ++k) {
            // A null result means the entry was skipped, so it adds no line, just as a skipped
            // object has no place in Instances.
            if (Instance* inst = BuildInstance(ReadRegionEntry(payload, k), static_cast<int32_t>(k),
                                               static_cast<int32_t>(count)))
                single.push_back(Described(*inst));
        }
        // The vectors are compared in order, so sharing the work among threads must not change the
        // order of the instances either.
        EXPECT_EQ(single, whole);
        EXPECT_EQ(count - single.size(), skipped);
        EXPECT_EQ(GetLevelState().fogColour[0], fogRed);
    }
}
