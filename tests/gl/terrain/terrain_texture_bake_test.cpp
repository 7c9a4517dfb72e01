// Baking one node's ground texture: terrain objects seen from above, the small-object rule,
// the per-frame bake limit, and terrain shadows thrown along the light.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "fixtures/pid_builder.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/texture_cache.h"
#include "terrain_texture_fixture.h"

TEST_F(TerrainTextureTest, CopyIntoTargetTextureUsesItsSizeAndDoesNothingWithoutOne) {
    TerrainTexture* texture = AcquireTerrainTexture();
    GetPBuffer().MakeCurrent();
    CopyTargetToTexture();  // nothing remembered yet
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    SetTargetTexture(*texture);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 256);
    EXPECT_EQ(viewport[3], 256);
    EXPECT_EQ(TargetTextureName(), texture->glName);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    CopyTargetToTexture();
    MakeWindowCurrent();
    TerrainNode node;
    node.x1 = node.y1 = 1.0f;
    node.texture = texture;
    EXPECT_TRUE(TexelNear(Texel(node, 0.99f, 0.99f), 0, 255, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TerrainTextureTest, TerrainObjectsPaintTheNodeInGroupOrderOverGrey) {
    // Group 2 is baked after group 1 and paints over it where they overlap.
    TerrainObject(2, {48.0f, 32.0f, 0.0f}, 8.0f, {0.0f, 0.0f, 1.0f});
    TerrainObject(1, {40.0f, 32.0f, 0.0f}, 12.0f, {1.0f, 0.0f, 0.0f});
    TerrainNode node = Node(0.0f, 0.0f, 64.0f);
    Bake(node);
    EXPECT_FALSE(node.textureDirty);
    EXPECT_TRUE(TexelNear(Texel(node, 10.0f, 10.0f), kGround, kGround, kGround));
    EXPECT_TRUE(TexelNear(Texel(node, 31.0f, 32.0f), 255, 0, 0));
    EXPECT_TRUE(TexelNear(Texel(node, 48.0f, 32.0f), 0, 0, 255));
    // Only the node's own square is in the texture: its edge texels lie on its edges.
    TerrainNode right = Node(64.0f, 0.0f, 64.0f);
    TerrainObject(1, {70.0f, 32.0f, 0.0f}, 1.0f, {0.0f, 1.0f, 0.0f});
    Bake(right);
    EXPECT_TRUE(TexelNear(Texel(right, 64.1f, 32.0f), kGround, kGround, kGround));
    EXPECT_TRUE(TexelNear(Texel(right, 70.0f, 32.0f), 0, 255, 0));
}

TEST_F(TerrainTextureTest, SmallObjectsAreLeftOutExceptInGroupOne) {
    // A 64-wide node has a sphere radius of 96: objects need r x 256 / 96 >= 2, r >= 0.75.
    TerrainObject(2, {16.0f, 16.0f, 0.0f}, 0.5f, {1.0f, 0.0f, 0.0f});  // r = 0.71
    TerrainObject(1, {48.0f, 48.0f, 0.0f}, 0.5f, {0.0f, 1.0f, 0.0f});
    TerrainObject(3, {16.0f, 48.0f, 0.0f}, 0.6f, {0.0f, 0.0f, 1.0f});  // r = 0.85
    TerrainNode node = Node(0.0f, 0.0f, 64.0f);
    Bake(node);
    EXPECT_TRUE(TexelNear(Texel(node, 16.0f, 16.0f), kGround, kGround, kGround));
    EXPECT_TRUE(TexelNear(Texel(node, 48.0f, 48.0f), 0, 255, 0));
    EXPECT_TRUE(TexelNear(Texel(node, 16.0f, 48.0f), 0, 0, 255));
}

TEST_F(TerrainTextureTest, BakesPastTwelveInAFrameWaitUntouchedForTheNextFrame) {
    TerrainObject(1, {32.0f, 32.0f, 0.0f}, 40.0f, {1.0f, 0.0f, 0.0f});
    std::vector<TerrainNode> nodes;
    for (int k = 0; k < 13; ++k)
        nodes.push_back(Node(0.0f, 0.0f, 64.0f));
    // The 13th texture holds an earlier bake (green): it keeps it, not black, until its turn.
    GetTerrainTextureState().bakesThisFrame = 0;
    TerrainObject(2, {32.0f, 32.0f, 0.0f}, 40.0f, {0.0f, 1.0f, 0.0f});
    Bake(nodes[12]);
    nodes[12].textureDirty = 1;
    TerrainGroups.erase(2);
    GetTerrainTextureState().bakesThisFrame = 0;
    for (TerrainNode& node : nodes)
        Bake(node);
    EXPECT_EQ(GetTerrainTextureState().bakesThisFrame, 12);
    for (int k = 0; k < 12; ++k) {
        EXPECT_FALSE(nodes[k].textureDirty) << k;
        EXPECT_TRUE(nodes[k].textureBaked) << k;
        EXPECT_TRUE(TexelNear(Texel(nodes[k], 32.0f, 32.0f), 255, 0, 0)) << k;
    }
    EXPECT_TRUE(nodes[12].textureDirty);
    EXPECT_TRUE(TexelNear(Texel(nodes[12], 32.0f, 32.0f), 0, 255, 0));
    GetTerrainTextureState().bakesThisFrame = 0;  // the next frame
    Bake(nodes[12]);
    EXPECT_FALSE(nodes[12].textureDirty);
    EXPECT_TRUE(TexelNear(Texel(nodes[12], 32.0f, 32.0f), 255, 0, 0));
}

TEST_F(TerrainTextureTest, BakesKeepToTheirTimeBudgetAndAnOverrunIsPaidInLaterFrames) {
    TerrainObject(1, {32.0f, 32.0f, 0.0f}, 40.0f, {1.0f, 0.0f, 0.0f});
    TerrainTextureState& state = GetTerrainTextureState();
    state.bakeBudgetSeconds = 60.0;
    // Every reading of the clock is a tenth of a second later, so a bake takes 0.1 s however
    // busy the machine is.
    static double now = 0.0;
    state.clock = [] { return now += 0.1; };
    auto frameBakes = [&](TerrainNode& node) {
        BeginTargetWork();
        BeginTerrainBakes();
        node.textureDirty = 1;
        BakeTerrainTexture(node);
        EndTerrainBakes();
        EndTargetWork();
        return state.bakesThisFrame;
    };
    TerrainNode node = Node(0.0f, 0.0f, 64.0f);
    // A frame with a minute to spare bakes, and what the bake took is taken off.
    EXPECT_EQ(frameBakes(node), 1);
    EXPECT_LT(state.bakeCreditSeconds, 60.0);
    EXPECT_GT(state.bakeCreditSeconds, 0.0);
    // Frames that overran by two minutes in all: the next two have nothing left, the third
    // has.
    state.bakeCreditSeconds = -120.0;
    EXPECT_EQ(frameBakes(node), 0);
    EXPECT_TRUE(node.textureDirty);
    EXPECT_EQ(frameBakes(node), 0);
    EXPECT_EQ(frameBakes(node), 1);
    EXPECT_FALSE(node.textureDirty);
    // Unused time is not saved up beyond one frame's budget.
    state.bakeCreditSeconds = 50.0;
    BeginTerrainBakes();
    EndTerrainBakes();
    EXPECT_DOUBLE_EQ(state.bakeCreditSeconds, 60.0);
    state.clock = nullptr;
    ReleaseTerrainTexture(node.texture);
}

TEST_F(TerrainTextureTest, ShadowsDarkenTheGroundUnderCastersAlongTheLight) {
    GetCamera().position = {32.0f, 32.0f, 60.0f};
    TerrainObject(1, {32.0f, 32.0f, 0.0f}, 40.0f, {1.0f, 0.0f, 0.0f});
    struct Case {
        Vec3 light;
        Vec3 shadowAt;  // where a caster 10 units up at (20, 20) throws its shadow
        Vec3 litAt;
    };
    const float s = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {{0.0f, 0.0f, -1.0f}, {20.0f, 20.0f, 0.0f}, {30.0f, 20.0f, 0.0f}},
        {{s, 0.0f, -s}, {30.0f, 20.0f, 0.0f}, {20.0f, 20.0f, 0.0f}},  // 45 degrees towards +x
    };
    Caster({20.0f, 20.0f, 10.0f}, 3.0f);
    for (const Case& c : cases) {
        GetLevelState().lightDirection = c.light;
        TerrainNode node = Node(0.0f, 0.0f, 64.0f);
        Bake(node);
        ASSERT_TRUE(GetTerrainTextureState().shadowsApplied);
        // Full shadow keeps 40 % of the colour.
        EXPECT_TRUE(TexelNear(Texel(node, c.shadowAt.x, c.shadowAt.y), 102, 0, 0));
        EXPECT_TRUE(TexelNear(Texel(node, c.litAt.x, c.litAt.y), 255, 0, 0));
        EXPECT_TRUE(TexelNear(Texel(node, 50.0f, 50.0f), 255, 0, 0));
    }
}

TEST_F(TerrainTextureTest, NoShadowWhenSwitchedOffOrTheCasterIsFarOrTheLightIsHorizontal) {
    Caster({20.0f, 20.0f, 10.0f}, 3.0f);
    struct Case {
        const char* what;
        bool option;
        Vec3 camera;
        Vec3 light;
    };
    const Case cases[] = {
        {"option off", false, {20.0f, 20.0f, 60.0f}, {0.0f, 0.0f, -1.0f}},
        {"caster 251 units away", true, {20.0f, 271.0f, 10.0f}, {0.0f, 0.0f, -1.0f}},
        {"horizontal light", true, {20.0f, 20.0f, 60.0f}, {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        ResetTerrainTextureState();
        GetViewSettings().terrainShadows = c.option;
        GetCamera().position = c.camera;
        GetLevelState().lightDirection = c.light;
        TerrainNode node = Node(0.0f, 0.0f, 64.0f);
        Bake(node);
        EXPECT_TRUE(TexelNear(Texel(node, 20.0f, 20.0f), kGround, kGround, kGround)) << c.what;
    }
    // Within 250 units it does.
    ResetTerrainTextureState();
    GetViewSettings().terrainShadows = true;
    GetCamera().position = {20.0f, 269.0f, 10.0f};
    GetLevelState().lightDirection = {0.0f, 0.0f, -1.0f};
    TerrainNode node = Node(0.0f, 0.0f, 64.0f);
    Bake(node);
    EXPECT_TRUE(TexelNear(Texel(node, 20.0f, 20.0f), 82, 82, 82));
}

// A caster's silhouette writes only alpha: a texture kept as RGB alone (every texel reads
// alpha 1) throws the same shadow as no texture and is not uploaded for it, while one whose
// texels carry alpha is uploaded first and its see-through texels throw none. The silhouette
// compiled before such a texture is uploaded stays right after it is.
TEST_F(TerrainTextureTest, TexturedCastersThrowTheShadowTheirTexelsAlphaGivesAndUploadOnlyForIt) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("grell_silhouette_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    PidBuilder b;
    const int32_t pal = b.AddPalette({{10, 20, 30}, {200, 200, 200}});
    auto entry = [&](int32_t side, bool seeThrough) {
        PidEntry e = PidBuilder::Entry(0x100 + static_cast<uint32_t>(b.Entries().size()), side,
                                       side, 8, pal);
        e.transparent = seeThrough ? 1 : 0;
        // Every texel see-through (index 0) or solid (index 1).
        return b.AddEntry(e, std::vector<uint16_t>(static_cast<size_t>(side * side),
                                                   seeThrough ? 0 : 1));
    };
    struct Case {
        const char* what;
        int32_t entry;
        bool alphaFlag;  // what the material's texture was made with
        bool shadow;
        bool uploaded;
    };
    const Case cases[] = {
        {"opaque, sides of powers of two", entry(8, false), false, true, false},
        {"see-through texels", entry(8, true), true, false, true},
        // Its texels' alpha is dropped by the 16-bit RGB upload, so it reads solid.
        {"see-through texels on a texture made without alpha", entry(8, true), false, true,
         false},
        // Built in software with four components: its alpha comes from the texels.
        {"opaque, six texels a side", entry(6, false), false, true, true},
    };
    ASSERT_TRUE(b.Write((dir / "l.pid").string(), (dir / "l.swp").string()));
    ASSERT_TRUE(GetPidFile().Load((dir / "l.pid").string()));
    ASSERT_TRUE(GetPidFile().OpenSwp((dir / "l.swp").string()));
    const bool autoMipmaps = GetGlCaps().autoMipmaps;
    GetGlCaps().autoMipmaps = true;
    GetViewSettings().terrainShadows = true;
    GetCamera().position = {20.0f, 20.0f, 60.0f};
    TerrainObject(1, {32.0f, 32.0f, 0.0f}, 40.0f, {1.0f, 0.0f, 0.0f});
    const int shadowed = 102;  // 40 % of the red ground
    for (const Case& c : cases) {
        ResetTerrainTextureState();
        ResetTextureCaches();
        Instance* caster = Caster({20.0f, 20.0f, 10.0f}, 3.0f);
        ModelMaterial& material = caster->model->materials[0];
        material = Textured(TextureFor(c.entry, c.alphaFlag, "caster"));
        material.pidIndex = c.entry;
        TerrainNode node = Node(0.0f, 0.0f, 64.0f);
        Bake(node);
        EXPECT_TRUE(TexelNear(Texel(node, 20.0f, 20.0f), c.shadow ? shadowed : 255, 0, 0))
            << c.what;
        EXPECT_EQ(material.texture->glName != 0, c.uploaded) << c.what;
        // Uploaded afterwards (its object drawn), the silhouette list already compiled.
        LoadMaterialTextures(material);
        ASSERT_NE(material.texture->glName, 0u) << c.what;
        node.textureDirty = 1;
        Bake(node);
        EXPECT_TRUE(TexelNear(Texel(node, 20.0f, 20.0f), c.shadow ? shadowed : 255, 0, 0))
            << c.what << ", once uploaded";
        ReleaseTerrainTexture(node.texture);
        SetInObjectList(caster, false);
    }
    ResetTextureCaches();
    ResetPidFile();
    GetGlCaps().autoMipmaps = autoMipmaps;
    fs::remove_all(dir);
}
