#include "sample/sample_level.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "edit_script.h"
#include "gl/headless_gl.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/level_location.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"
#include "platform/scripted_platform.h"
#include "render/camera.h"
#include "render/level_load.h"
#include "render/terrain/terrain_height.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/scene_edit.h"
#include "scene/scene_lists.h"
#include "scene/value_encode.h"
#include "scene/value_table.h"
#include "scene/value_text_parse.h"
#include "scene/value_text_print.h"
#include "scene/value_tree.h"
#include "scene/view_settings.h"

namespace {

void ResetAll() {
    edit_script::ResetProgram();
}

std::string TempDir() {
    char dir[] = "/tmp/sample_level_XXXXXX";
    return mkdtemp(dir) ? dir : "";
}

// Every group of the large level, printed as the object window shows it, read back and put in
// its place, leaves the value table as it was, byte for byte: nothing an edit did not touch
// changes (empty texts and floats that six decimals cannot hold included).
TEST(SampleLevelTest, EveryGroupPrintedAndAppliedUneditedKeepsTheValueTable) {
    const SampleLevel level = BuildSampleLevel(SamplePreset::Large);
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(level.grf)) << grf.LastError();
    const GrfBlock* block = grf.BlockByName(".valuetable");
    ASSERT_NE(block, nullptr);
    ValueTree tree;
    DecodeValueTree(tree, block->Payload());
    size_t groups = 0, emptyTexts = 0, longFloats = 0;
    for (const auto& node : tree.nodes) {
        if (node->type != ValueTypeCode(ValueType::Group))
            continue;
        std::string text;
        PrintNode(*node, text, false, 0);
        emptyTexts += text.find(" = \"\"") != std::string::npos;
        longFloats += text.find("e-07") != std::string::npos;
        ValueTextReader reader(text);
        ValueNode parsed;
        ASSERT_TRUE(ParseNode(reader, parsed)) << text.substr(reader.Position(), 80);
        AssignNode(*node, parsed);
        ++groups;
    }
    EXPECT_GT(groups, 20000u);
    EXPECT_GT(emptyTexts, 0u);  // the bear's "Mesh"
    EXPECT_GT(longFloats, 0u);
    const std::vector<uint8_t> encoded = EncodeValueTree(tree);
    EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), block->Payload().begin(),
                           block->Payload().end()))
        << encoded.size() << " bytes against " << block->Payload().size();
}

TEST(SampleLevelTest, SamePresetSameBytes) {
    const SampleLevel a = BuildSampleLevel(SamplePreset::Small);
    const SampleLevel b = BuildSampleLevel(SamplePreset::Small);
    EXPECT_EQ(a.grf, b.grf);
    EXPECT_EQ(a.scn, b.scn);
    EXPECT_EQ(a.pid, b.pid);
    EXPECT_EQ(a.swp, b.swp);
    EXPECT_GE(a.counts.regionEntries, 200u);
    EXPECT_LE(a.counts.regionEntries, 1000u);
}

TEST(SampleLevelTest, LargePresetHasTheBenchmarkSizes) {
    const SampleLevel level = BuildSampleLevel(SamplePreset::Large);
    EXPECT_GE(level.counts.regionEntries, 20000u);
    EXPECT_GE(level.counts.modelBlocks, 2000u);
    EXPECT_GE(level.counts.textureEntries, 1500u);
    EXPECT_GE(level.counts.valueEntries, 100000u);
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(level.grf)) << grf.LastError();
    size_t models = 0;
    for (const GrfBlock& b : grf.Blocks())
        models += b.type == 4 ? 1 : 0;
    EXPECT_EQ(models, level.counts.modelBlocks);
}

// Scale 1 is the large level byte for byte; scale 2 has twice its model blocks, texture
// variants and values, and about twice its objects (those in the player start's clearing are
// left out at every scale).
TEST(SampleLevelTest, ScaledLevelIsTheLargeOneTimesItsScale) {
    const SampleLevel large = BuildSampleLevel(SamplePreset::Large);
    const SampleLevel one = BuildScaledSampleLevel(1);
    EXPECT_TRUE(one.grf == large.grf && one.scn == large.scn && one.pid == large.pid &&
                one.swp == large.swp);
    const SampleLevel two = BuildScaledSampleLevel(2);
    EXPECT_EQ(two.counts.modelBlocks, 2 * large.counts.modelBlocks);
    // The fixed textures once, the variants (each with two reduced copies) twice.
    constexpr size_t kFixed = 25;
    EXPECT_EQ(two.counts.textureEntries - kFixed, 2 * (large.counts.textureEntries - kFixed));
    EXPECT_GE(two.counts.valueEntries, 200000u);
    EXPECT_NEAR(static_cast<double>(two.counts.regionEntries),
                2.0 * static_cast<double>(large.counts.regionEntries),
                0.01 * static_cast<double>(large.counts.regionEntries));
    GrfFile grf;
    ASSERT_TRUE(grf.LoadFromBytes(two.grf)) << grf.LastError();
}

TEST(SampleLevelTest, ScaleOutsideItsRangeIsRefused) {
    const std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    for (int scale : {0, -1, kMaxSampleScale + 1}) {
        std::string error;
        EXPECT_FALSE(WriteScaledSampleLevel(dir, scale, &error));
        EXPECT_NE(error.find("scale"), std::string::npos) << error;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

TEST(SampleLevelTest, SceneFileHasBlocksOfEveryNameClass) {
    const SampleLevel level = BuildSampleLevel(SamplePreset::Small);
    GrfFile scn;
    ASSERT_TRUE(scn.LoadFromBytes(level.scn));
    std::set<char> firsts;
    for (const GrfBlock& b : scn.Blocks())
        firsts.insert(b.BlockName()[0]);
    for (char c : {'0', '7', 'A', 'B', 'C', 'D', 'E', 'F', 'T', 'P', 'c', 'g', 'z'}) {
        EXPECT_EQ(firsts.count(c), 1u) << c;
    }
}

class SampleLevelLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAll();
        dir = TempDir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        ResetAll();
        std::filesystem::remove_all(dir);
    }

    std::string dir;
    ScriptedPlatform platform;
    ScopedPlatform scoped{platform};
};

TEST_F(SampleLevelLoadTest, LoadsCleanlyWithEveryKindOfObject) {
    SampleLevelCounts counts;
    std::string error;
    ASSERT_TRUE(WriteSampleLevel(dir, SamplePreset::Small, &error, &counts)) << error;
    // Found from the .swp alone, as the file location derives the other two.
    const DerivedLevelPaths paths = DeriveLevelPaths({}, dir + "/" + kSampleSwpName);
    EXPECT_EQ(paths.levelName, "sample");
    EXPECT_EQ(paths.grfPath, dir + "/" + kSampleGrfName);
    EXPECT_EQ(paths.pidPath, dir + "/" + kSamplePidName);
    LevelFiles& files = CurrentLevelFiles();
    files = {paths.grfPath, paths.pidPath, dir + "/" + kSampleSwpName, paths.levelName};
    GetLoadOptions().loadBumpmaps = true;

    HeadlessGl gl(16, 16);  // the sky's texture is uploaded during the load
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    ASSERT_TRUE(InitModels());
    // Not one decode problem or value-table warning.
    EXPECT_TRUE(platform.MessageBoxes().empty())
        << platform.MessageBoxes().front().caption << ": " << platform.MessageBoxes().front().text;

    EXPECT_EQ(Instances.size(), counts.regionEntries);  // everything loads with non-visible on
    std::set<Category> categories;
    for (const auto& inst : Instances)
        categories.insert(inst->category);
    for (Category c : {Category::Normal, Category::Dollar, Category::Class, Category::Invisible,
                       Category::Occlusion, Category::Terrain, Category::Other}) {
        EXPECT_EQ(categories.count(c), 1u) << CategoryBit(c);
    }
    EXPECT_EQ(TerrainGroups.count(1), 1u);
    EXPECT_EQ(TerrainGroups.count(2), 1u);

    const LevelState& level = GetLevelState();
    EXPECT_NE(level.skyTexture, nullptr);
    EXPECT_FLOAT_EQ(level.fogColour[0], 178 / 255.0f);
    EXPECT_FLOAT_EQ(level.fogColour[2], 204 / 255.0f);
    EXPECT_LT(level.lightDirection.z, -0.3f);  // the sun shines down
    EXPECT_FLOAT_EQ(GetCamera().yaw, 0.0f);
    EXPECT_LT(GetCamera().position.y, 0.0f);  // at the player start, south of the village

    bool type1 = false, type2 = false, alpha = false, bump = false, scroll = false;
    bool crateTextured = false, reducedCopy = false, unmapped = false;
    const PidFile& pid = GetPidFile();
    for (const Model* m : ModelList()) {
        type1 |= m->geometryKind == 1;
        type2 |= m->geometryKind == 2;
        alpha |= m->hasAlphaTexture != 0;
        bump |= m->hasBump != 0;
        scroll |= m->animatedTexture != 0;
        unmapped |=
            !m->materials.empty() && !m->materials[0].textured && m->materials[0].colour[1] == 0.0f;
        for (const ModelMaterial& mat : m->materials) {
            if (!mat.textured)
                continue;
            if (mat.textureName == "crate.bmp")
                crateTextured = true;
            if (pid.entries[static_cast<size_t>(mat.pidIndex)].sizeTag != 0)
                reducedCopy = true;
        }
    }
    EXPECT_TRUE(type1 && type2 && alpha && bump && scroll && unmapped);
    EXPECT_TRUE(crateTextured);  // found only through another "Diffuse" value
    EXPECT_TRUE(reducedCopy);

    // The ground has hills where the objects stand and is flat far outside.
    EXPECT_GT(TerrainHeight(20.0f, 80.0f), 1.0f);
    EXPECT_FLOAT_EQ(TerrainHeight(GetCamera().position.x + 1000.0f, GetCamera().position.y),
                    0.001f);
    // The player starts at eye height above the ground, not inside a bump of its own marker,
    // and no marker hanging in the air (the sun) raises a peak anywhere on the ground tiles.
    const Vec3 eye = GetCamera().position;
    EXPECT_NEAR(eye.z - TerrainHeight(eye.x, eye.y), 1.8f, 0.5f);
    float highest = 0.0f;
    for (float y = -256.0f; y <= 256.0f; y += 2.0f) {
        for (float x = -256.0f; x <= 256.0f; x += 2.0f)
            highest = std::max(highest, TerrainHeight(x, y));
    }
    EXPECT_LT(highest, 40.0f);
    // Always-facing objects turn model +Y to the camera: their see-through faces (the tree
    // crowns) must face +Y, or they are culled as back faces.
    int facing = 0;
    for (const auto& inst : Instances) {
        if (!inst->alwaysFace)
            continue;
        const Model& m = *inst->model;
        for (const ModelFace& f : m.faces) {
            if (m.materials[static_cast<size_t>(f.material)].opacityName.empty())
                continue;
            const Vec3& a = m.vertices[f.vertex[0]].position;
            const Vec3 e1 = m.vertices[f.vertex[1]].position - a;
            const Vec3 e2 = m.vertices[f.vertex[2]].position - a;
            EXPECT_GT(e1.z * e2.x - e1.x * e2.z, 0.0f) << inst->name;  // normal's y
            ++facing;
        }
    }
    EXPECT_GT(facing, 0);
    KillModels();
}

// Each village house but house0 carries its chimney: its group bears the house's name and
// its "Model00" names the chimney. house0's group is named by kind, so nothing is linked.
TEST_F(SampleLevelLoadTest, MovingAHouseMovesTheChimneyItsGroupNames) {
    ASSERT_TRUE(WriteSampleLevel(dir, SamplePreset::Small));
    CurrentLevelFiles() = {dir + "/" + kSampleGrfName, dir + "/" + kSamplePidName,
                           dir + "/" + kSampleSwpName, "sample"};
    HeadlessGl gl(16, 16);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    ASSERT_TRUE(InitModels());

    const struct {
        const char* house;
        const char* chimney;
        bool linked;
    } cases[] = {
        {"house3", "chimney3", true},
        {"house7", "chimney7", true},
        {"house0", "chimney0", false},
    };
    const Vec3 delta{5.0f, -3.0f, 2.0f};
    for (const auto& c : cases) {
        Instance* house = FindInstanceByName(c.house);
        ASSERT_TRUE(house && house->values) << c.house;
        EXPECT_EQ(house->values->name == house->name, c.linked) << c.house;
        const Vec3 houseAt = house->position;
        std::vector<std::pair<const Instance*, Vec3>> chimneys;
        for (int k = 0; k < 8; ++k) {
            const Instance* chimney = FindInstanceByName("chimney" + std::to_string(k));
            ASSERT_TRUE(chimney) << k;
            chimneys.emplace_back(chimney, chimney->position);
        }

        MoveInstance(*house, houseAt + delta, true);

        EXPECT_FLOAT_EQ(house->position.y, houseAt.y + delta.y) << c.house;
        // The house's own chimney follows it when linked; no other chimney moves.
        for (const auto& [chimney, was] : chimneys) {
            const bool follows = c.linked && chimney->name == c.chimney;
            const Vec3 expected = follows ? was + delta : was;
            EXPECT_FLOAT_EQ(chimney->position.x, expected.x) << c.house << " " << chimney->name;
            EXPECT_FLOAT_EQ(chimney->position.y, expected.y) << c.house << " " << chimney->name;
            EXPECT_FLOAT_EQ(chimney->position.z, expected.z) << c.house << " " << chimney->name;
        }
    }
    KillModels();
}

TEST_F(SampleLevelLoadTest, WritingIntoAMissingFolderFailsWithItsPath) {
    std::string error;
    EXPECT_FALSE(WriteSampleLevel(dir + "/nope", SamplePreset::Small, &error));
    EXPECT_NE(error.find(dir + "/nope/sample.grf"), std::string::npos) << error;
}

}  // namespace
