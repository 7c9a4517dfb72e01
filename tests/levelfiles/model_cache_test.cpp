/*
 * Drives the model cache through GetModel, GetSkyTexture and ReleaseModels, checking which handles
 * yield a result, the order ModelList keeps and what remains after a release. Each test first adds
 * blocks to the fixture's builder and then loads them, since a block must be in the file before
 * its handle can be decoded. Message boxes, triangle counters and the random generator show
 * whether a call did any work beyond its return value.
 */
#include <gmock/gmock.h>

#include "levelfiles/texture_id.h"
#include "model_test_env.h"

namespace {

Type2Geometry OneTriangle() {
    Type2Geometry g = Type2Entries(3);
    g.faces = {Face({0, 1, 2})};
    return g;
}

}  // namespace

TEST_F(ModelTest, GetModelIgnoresBlocksThatAreNotModelBlocks) {
    const uint32_t model = models.AddType2("m", OneTriangle());
    const uint32_t other = builder.AddBlock(5, models.Symbol("x"), ModelBlockPayload(0, 1, 0));
    Load();
    EXPECT_EQ(GetModel(other, kDefaultDiffuse), nullptr);
    EXPECT_EQ(GetModel(0x0FFFFFF, kDefaultDiffuse), nullptr);  // names no block
    EXPECT_TRUE(platform.MessageBoxes().empty());
    EXPECT_TRUE(ModelList().empty());
    EXPECT_NE(GetModel(model, kDefaultDiffuse), nullptr);
}

TEST_F(ModelTest, WithoutABlockFileNothingDecodes) {
    const uint32_t model = models.AddType2("m", OneTriangle());
    Load();
    // Load has just set the file, so the null results below come from taking it away and not from
    // a bad handle.
    SetModelBlockFile(nullptr);
    EXPECT_EQ(GetModel(model, kDefaultDiffuse), nullptr);
    EXPECT_EQ(GetSkyTexture(model, kDefaultDiffuse), nullptr);
}

TEST_F(ModelTest, ReleaseModelsCallsTheHookForEachModelInDecodeOrderAndEmptiesTheCache) {
    const uint32_t a = models.AddType2("a", OneTriangle());
    const uint32_t b = models.AddType2("b", OneTriangle());
    Load();
    Model* mb = GetModel(b, kDefaultDiffuse);
    Model* ma = GetModel(a, kDefaultDiffuse);
    // The list follows the order of the GetModel calls, not of the blocks in the file: b was
    // requested first, so it comes before a.
    ASSERT_THAT(ModelList(), ::testing::ElementsAre(mb, ma));
    std::vector<std::string> released;
    SetModelReleaseHook([&](Model& m) { released.push_back(m.name); });
    ReleaseModels();
    // The hook captures the local vector by reference, so it must not stay installed once this
    // test returns.
    SetModelReleaseHook(nullptr);
    EXPECT_THAT(released, ::testing::ElementsAre("b", "a"));
    EXPECT_TRUE(ModelList().empty());
    // The cache is empty too: the block decodes afresh.
    EXPECT_NE(GetModel(a, kDefaultDiffuse), nullptr);
    // Two decodes before the release and one after it make three: releasing a model does not lower
    // the total.
    EXPECT_EQ(gTotalTris.value, 3);
}

TEST_F(ModelTest, ModelNamesAreCutTo64Characters) {
    const std::string longName(80, 'n');
    const Model* model = Decode(models.AddType2(longName, OneTriangle()));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name, std::string(64, 'n'));
}

// The paths that end without a texture need no graphics context; the upload itself is tested
// with one (tests/gl).
TEST_F(ModelTest, SkyTextureIsNoneWithoutAFoundTextureAndCountsNothing) {
    const uint32_t plain = models.AddType2("sky0", OneTriangle());  // no materials
    const uint32_t unknown = models.AddType2("sky1", OneTriangle(), {{"clouds.tga", "", ""}});
    const uint32_t empty = models.AddType2WithEmptyMaterials("sky2", OneTriangle());
    Type2Geometry bad = OneTriangle();
    // OneTriangle supplies three normal entries, so a count of four contradicts the data and makes
    // the decode fail.
    bad.normalCount = 4;
    const uint32_t broken = models.AddType2("sky3", bad, {{"clouds.tga", "", ""}});
    const uint32_t notModel = builder.AddBlock(5, models.Symbol("x"), {});
    Load();
    EXPECT_EQ(GetSkyTexture(plain, kDefaultDiffuse), nullptr);
    EXPECT_EQ(GetSkyTexture(unknown, kDefaultDiffuse), nullptr);
    EXPECT_EQ(GetSkyTexture(empty, kDefaultDiffuse), nullptr);
    EXPECT_EQ(GetSkyTexture(notModel, kDefaultDiffuse), nullptr);
    // Checked before the broken block is looked up, so the one message expected below can come
    // only from that block.
    EXPECT_TRUE(platform.MessageBoxes().empty());
    EXPECT_EQ(GetSkyTexture(broken, kDefaultDiffuse), nullptr);
    EXPECT_THAT(MessageTexts(), ::testing::ElementsAre("Unexpected number of normals"));
    EXPECT_TRUE(ModelList().empty());
    EXPECT_EQ(gVisibleTris.value, 0);
    EXPECT_EQ(gTotalTris.value, 0);
    // SetUp resets the generator and 41 is its first value; a single earlier draw would make this
    // 18467.
    EXPECT_EQ(PortableRand(), 41) << "the sky lookup draws no material colours";
}
