#include "levelfiles/texture_cache.h"

#include <gtest/gtest.h>

#include "fixtures/pid_builder.h"
#include "levelfiles/model.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"

namespace {

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPidFile();
        ResetTextureCaches();
        ResetStatCounters();
        PidBuilder b;
        b.AddRawEntry(PidBuilder::Entry(1, 64, 32, 8, -1));
        b.AddRawEntry(PidBuilder::Entry(2, 16, 8, 8, -1));
        ASSERT_TRUE(GetPidFile().LoadFromBytes(b.PidBytes(), "cache"));
    }
    void TearDown() override {
        ResetTextureCaches();
        ResetPidFile();
        ResetStatCounters();
    }
};

TEST_F(TextureCacheTest, FirstAlphaWinsAndEachEntryIsCountedOnce) {
    Texture* first = TextureFor(0, false, "a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->glName, 0u);
    EXPECT_EQ(first->alpha, 0);
    Texture* again = TextureFor(0, true, "b");
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->alpha, 0);
    EXPECT_EQ(gRawRGBTexMem.value, 64 * 32);
    EXPECT_EQ(gRawRGBATexMem.value, 0);

    Texture* seeThrough = TextureFor(1, true, nullptr);
    EXPECT_NE(seeThrough, first);
    EXPECT_EQ(seeThrough->alpha, 1);
    TextureFor(1, false, nullptr);
    EXPECT_EQ(gRawRGBATexMem.value, 16 * 8);
    EXPECT_EQ(gRawRGBTexMem.value, 64 * 32);
    EXPECT_EQ(GetTextureCache().size(), 2u);
}

TEST_F(TextureCacheTest, ReleaseEmptiesTheColourCacheOnly) {
    TextureFor(0, false, "a");
    Texture* bump = BumpTextureFor(0);
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(bump->alpha, 0);
    EXPECT_EQ(BumpTextureFor(0), bump);
    ReleaseTextures();
    EXPECT_TRUE(GetTextureCache().empty());
    EXPECT_EQ(GetBumpTextureCache().size(), 1u);
    // A new texture for the same entry is a new record and is counted again.
    TextureFor(0, false, "a");
    EXPECT_EQ(gRawRGBTexMem.value, 2 * 64 * 32);
}

TEST_F(TextureCacheTest, UndecodableMaterialBecomesUntextured) {
    // The index is loaded but no .swp file is open, so no entry can be decoded. Nothing is
    // uploaded (no GL context is needed) and the material is not retried.
    ModelMaterial m;
    m.textured = 1;
    m.texture = TextureFor(0, false, "a");
    m.bumped = 1;
    m.bumpTexture = BumpTextureFor(0);
    m.pidIndex = 0;
    LoadMaterialTextures(m);
    EXPECT_EQ(m.textured, 0);
    EXPECT_EQ(m.bumped, 0);
    EXPECT_EQ(m.texture->glName, 0u);

    ModelMaterial plain;  // untextured: left as it is
    plain.pidIndex = 0;
    LoadMaterialTextures(plain);
    EXPECT_EQ(plain.textured, 0);
}

}  // namespace

// The command-line tool loads levels with no GL context at all: an upload must then be a
// harmless no-op rather than a crash in the mipmap builder.
TEST(UploadTextureWithoutContext, LeavesTheTextureUnuploaded) {
    std::vector<uint8_t> rgba(48 * 48 * 4, 0x80);
    Texture texture(true);  // alpha: takes the software mipmap path
    UploadTexture(texture, 48, 48, rgba.data());
    EXPECT_EQ(texture.glName, 0u);
}
