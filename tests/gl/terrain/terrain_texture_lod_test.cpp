// Which nodes own a ground texture: the texture level of detail, residency in the far
// sphere, invalidation, the terrain-shadow setting, and the textured terrain on screen.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "render/terrain/terrain_mesh.h"
#include "terrain_texture_fixture.h"

namespace {

// A node of the given level whose square starts at (x0, 0); the camera sits `distance` from
// its centre, straight above it (the field is flat at 0).
struct LodCase {
    int32_t level;
    float distance;
    bool textureLeaf;
    int expected;
};

TerrainNode LooseNode(int32_t level) {
    TerrainNode node;
    const float width = 8192.0f / std::exp2(static_cast<float>(level));
    node.x1 = node.y1 = width;
    node.level = level;
    ComputeNodeBounds(node);
    return node;
}

}  // namespace

TEST(TerrainTextureLod, PushesDownNearAndPullsUpFarByTheNodesWidth) {
    ResetTerrainHeightField();
    const LodCase cases[] = {
        {5, 270.0f, true, 1},                           // P = trunc(10.6 - log2(14)) = 6
        {5, 300.0f, true, 0},                           // P = 5
        {5, 288.0f, true, 0},                           // P = 5 exactly: neither way
        {9, 17.0f, true, 1},                            // P = 10
        {9, 20.0f, true, 0},                            // P = 8
        {10, 0.0f, true, 0},                            // the deepest texture level
        {0, 0.0f, true, 1},                             // the root pushes down
        {5, 288.0f, false, 0},                          // P = 5 exactly
        {5, 300.0f, false, 0}, {5, 340.0f, false, -1},  // P = 4: the children's textures come up
    };
    for (const LodCase& c : cases) {
        TerrainNode parent;
        TerrainNode node = LooseNode(c.level);
        node.textureLeaf = c.textureLeaf;
        node.parent = &parent;
        if (!c.textureLeaf)
            SplitNode(node);  // children are texture leaves
        const Vec3 eye{node.centreX, node.centreY, c.distance};
        EXPECT_EQ(TextureLodPolicy(node, eye), c.expected)
            << "level " << c.level << " at " << c.distance;
        for (TerrainNode*& child : node.children)
            delete child;
    }
}

TEST(TerrainTextureLod, NeverPullsIntoTheRootOrPastMixedChildren) {
    ResetTerrainHeightField();
    const Vec3 far{0.0f, 0.0f, 1e6f};
    TerrainNode root = LooseNode(0);
    root.textureLeaf = 0;
    SplitNode(root);
    EXPECT_EQ(TextureLodPolicy(root, far), 0);  // no parent

    TerrainNode parent;
    TerrainNode node = LooseNode(5);
    node.parent = &parent;
    node.textureLeaf = 0;
    EXPECT_EQ(TextureLodPolicy(node, far), 0);  // a mesh leaf that is no texture leaf
    SplitNode(node);
    node.children[2]->textureLeaf = 0;
    EXPECT_EQ(TextureLodPolicy(node, far), 0);
    for (TerrainNode* n : {&root, &node})
        for (TerrainNode*& child : n->children)
            delete child;
}

TEST_F(TerrainTextureTreeTest, LeavesInTheFarSphereGetTexturesBakedTwelveAFrame) {
    GetCamera().position = {0.0f, 0.0f, 5.0f};
    Frames(1);
    size_t resident = 0, dirty = 0, deepest = 0;
    for (TerrainNode* leaf : TextureLeaves()) {
        const bool inside = FarFrustum().sphere.Touches(leaf->sphere.centre, leaf->sphere.radius);
        EXPECT_EQ(leaf->texture != nullptr, inside);
        resident += leaf->texture != nullptr;
        dirty += leaf->texture != nullptr && leaf->textureDirty;
        deepest = std::max<size_t>(deepest, static_cast<size_t>(leaf->level));
        EXPECT_LE(leaf->level, 10);
    }
    EXPECT_EQ(deepest, 10u);
    ASSERT_GT(resident, 12u);
    EXPECT_EQ(dirty, resident - 12);
    EXPECT_EQ(GetTerrainTexturePool().all.size(), resident);

    Frames(static_cast<int>(resident / 12) + 1);
    for (TerrainNode* leaf : TextureLeaves())
        EXPECT_FALSE(leaf->texture != nullptr && leaf->textureDirty);
    EXPECT_LE(GetTerrainTextureState().bakesThisFrame, 12);

    // Textures move to the leaves around the camera and back through the pool: once it has
    // served both places, flying between them makes no new ones.
    auto flyTo = [&](float x) {
        GetCamera().position = {x, x, 5.0f};
        Frames(12);
    };
    flyTo(3000.0f);
    EXPECT_FALSE(GetTerrainTexturePool().free.empty());
    flyTo(0.0f);
    const size_t made = GetTerrainTexturePool().all.size();
    flyTo(3000.0f);
    flyTo(0.0f);
    EXPECT_EQ(GetTerrainTexturePool().all.size(), made);
    size_t owned = 0;
    for (TerrainNode* leaf : TextureLeaves()) {
        owned += leaf->texture != nullptr;
        EXPECT_FALSE(leaf->texture != nullptr && leaf->textureDirty);
    }
    EXPECT_EQ(owned + GetTerrainTexturePool().free.size(), GetTerrainTexturePool().all.size());
}

TEST_F(TerrainTextureTreeTest, NothingIsResidentBeforeTheFarSphereExistsOrWhileFrozen) {
    GetCamera().position = {0.0f, 0.0f, 20.0f};
    TerrainUpdate();  // the far frustum was never built
    EXPECT_TRUE(GetTerrainTexturePool().all.empty());
    GetViewSettings().freezeTerrainUpdate = true;
    Frames(2);
    EXPECT_TRUE(GetTerrainTexturePool().all.empty());
}

TEST_F(TerrainTextureTreeTest, ShadowSettingChangesAndShadowsRebakeOnlyWhatTheyTouch) {
    GetCamera().position = {0.0f, 0.0f, 20.0f};
    Frames(12);
    const auto leaves = TextureLeaves();
    auto dirtyCount = [&] {
        size_t n = 0;
        for (TerrainNode* leaf : leaves)
            n += leaf->texture != nullptr && leaf->textureDirty;
        return n;
    };
    ASSERT_EQ(dirtyCount(), 0u);
    ASSERT_TRUE(GetTerrainTextureState().shadowsApplied);

    // A sphere 10 units up at (100, 100) under a light straight down: only the leaves whose
    // square meets the 2 x 2 square around (100, 100).
    BoundingSphere sphere;
    sphere.centre = {100.0f, 100.0f, 10.0f};
    sphere.radius = 1.0f;
    InvalidateTerrainShadow(sphere);
    size_t expected = 0;
    for (TerrainNode* leaf : leaves) {
        const bool touched = leaf->texture != nullptr && leaf->x0 <= 101.0f && leaf->x1 >= 99.0f &&
                             leaf->y0 <= 101.0f && leaf->y1 >= 99.0f;
        EXPECT_EQ(leaf->texture != nullptr && leaf->textureDirty != 0, touched);
        expected += touched;
    }
    EXPECT_GE(expected, 1u);
    // A light at 45 degrees along +x moves the shadow 10 units over.
    Frames(1);
    const float s = 1.0f / std::sqrt(2.0f);
    GetLevelState().lightDirection = {s, 0.0f, -s};
    sphere.centre = {90.0f, 100.0f, 10.0f};
    InvalidateTerrainShadow(sphere);
    for (TerrainNode* leaf : leaves) {
        const float m = 1.0f / s;
        const bool touched = leaf->texture != nullptr && leaf->x0 <= 100.0f + m &&
                             leaf->x1 >= 100.0f - m && leaf->y0 <= 100.0f + m &&
                             leaf->y1 >= 100.0f - m;
        EXPECT_EQ(leaf->texture != nullptr && leaf->textureDirty != 0, touched);
    }
    Frames(1);

    // Switching the option rebakes every texture; the same option again changes nothing.
    GetViewSettings().terrainShadows = false;
    BeginTargetWork();
    ApplyTerrainShadowSetting();
    EndTargetWork();
    EXPECT_FALSE(GetTerrainTextureState().shadowsApplied);
    size_t resident = 0;
    for (TerrainNode* leaf : leaves)
        resident += leaf->texture != nullptr;
    EXPECT_EQ(dirtyCount(), resident);
    Frames(12);
    EXPECT_EQ(dirtyCount(), 0u);
    Frames(1);
    EXPECT_EQ(dirtyCount(), 0u);
}

TEST_F(TerrainTextureTreeTest, WithoutEightAlphaBitsTheShadowOptionHasNoEffect) {
    // A 5-6-5 target in place of the program's.
    const GlhEntryPoints& gl = Glh();
    GLuint fbo = 0, colour = 0;
    gl.glGenFramebuffersEXT(1, &fbo);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    gl.glGenRenderbuffersEXT(1, &colour);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
    gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGB565, 256, 256);
    gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                    GL_RENDERBUFFER_EXT, colour);
    GLint alpha = -1;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    ASSERT_EQ(alpha, 0);
    GetTerrainTextureState().shadowsApplied = true;
    TerrainNode node = Node(0.0f, 0.0f, 64.0f);
    node.textureDirty = 0;
    for (bool option : {false, true}) {
        GetViewSettings().terrainShadows = option;
        ApplyTerrainShadowSetting();
        EXPECT_FALSE(GetTerrainTextureState().shadowsApplied);
    }
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    gl.glDeleteFramebuffersEXT(1, &fbo);
    gl.glDeleteRenderbuffersEXT(1, &colour);
    ReleaseTerrainTexture(node.texture);
}

TEST_F(TerrainTextureTreeTest, TexturePlanesSpanTheNodeAndTheGroundShowsTheBakedObjects) {
    TerrainNode node = Node(-64.0f, 32.0f, 16.0f);
    SetTerrainTexturePlanes(node);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), node.texture->glName);
    GLfloat s[4] = {}, t[4] = {};
    glGetTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glGetTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    EXPECT_FLOAT_EQ(s[0] * -64.0f + s[3], 0.0f);
    EXPECT_FLOAT_EQ(s[0] * -48.0f + s[3], 1.0f);
    EXPECT_FLOAT_EQ(t[1] * 32.0f + t[3], 0.0f);
    EXPECT_FLOAT_EQ(t[1] * 48.0f + t[3], 1.0f);
    EXPECT_EQ(s[1], 0.0f);
    EXPECT_EQ(t[0], 0.0f);
    ReleaseTerrainTexture(node.texture);

    // Looking straight down on ground painted red from x = 2 on: red right of the middle,
    // the bake's grey left of it.
    TerrainObject(1, {101.0f, 0.0f, 0.0f}, 99.0f, {1.0f, 0.0f, 0.0f});
    GetViewSettings().lighting = false;
    GetLevelState().fogColour[0] = GetLevelState().fogColour[1] = 0.0f;
    GetLevelState().fogColour[2] = 1.0f;
    Camera& c = GetCamera();
    c.position = {0.0f, 0.0f, 30.0f};
    c.pitch = 89.9f;
    for (int k = 0; k < 12; ++k)
        DrawLevelFrame(kSize, kSize);
    EXPECT_TRUE(ColourNear(Pixel(kSize - 10, kSize / 2), 255, 0, 0));
    const auto left = Pixel(10, kSize / 2);
    EXPECT_TRUE(ColourNear(left, kGround, kGround, kGround));
}

namespace {

// The node's nearest ancestor holding a baked texture, or null.
const TerrainNode* BakedAncestor(const TerrainNode& node) {
    for (const TerrainNode* p = node.parent; p != nullptr; p = p->parent)
        if (p->texture != nullptr && p->textureBaked)
            return p;
    return nullptr;
}

// Textures held by nodes that are not texture leaves (kept for drawing until a bake).
size_t KeptTextures(const TerrainNode& node) {
    size_t n = !node.textureLeaf && node.texture != nullptr;
    for (const TerrainNode* child : node.children)
        if (child != nullptr)
            n += KeptTextures(*child);
    return n;
}

}  // namespace

TEST_F(TerrainTextureTreeTest, UnbakedGroundDrawsWithTheNearestBakedTextureNeverBlack) {
    // Red ground everywhere near the origin; looking straight down without lighting or fog.
    TerrainObject(1, {0.0f, 0.0f, 0.0f}, 400.0f, {1.0f, 0.0f, 0.0f});
    GetViewSettings().lighting = false;
    Camera& c = GetCamera();
    c.pitch = 89.9f;
    TerrainTextureState& state = GetTerrainTextureState();
    auto settle = [&] {
        state.bakeLimit = kMaxTerrainBakesPerFrame;
        Frames(60);
        for (TerrainNode* leaf : TextureLeaves())
            ASSERT_FALSE(leaf->texture != nullptr && leaf->textureDirty);
        EXPECT_EQ(KeptTextures(*TerrainRoot()), 0u);
        const TerrainTexturePool& pool = GetTerrainTexturePool();
        size_t owned = 0;
        for (TerrainNode* leaf : TextureLeaves())
            owned += leaf->texture != nullptr;
        EXPECT_EQ(owned + pool.free.size(), pool.all.size());
    };
    auto groundIsRed = [&] {
        state.bakeLimit = 0;  // a frame that has no time left for bakes
        DrawLevelFrame(kSize, kSize);
        return ColourNear(Centre(), 255, 0, 0);
    };
    c.position = {0.0f, 0.0f, 300.0f};
    settle();

    // Flying down pushes the textures to smaller nodes; none of them is baked yet, so each
    // is drawn with the texture its ancestor handed down.
    c.position = {0.0f, 0.0f, 5.0f};
    state.bakeLimit = 0;
    Frames(1);
    size_t waiting = 0;
    for (TerrainNode* leaf : TextureLeaves()) {
        if (leaf->texture == nullptr || leaf->textureBaked)
            continue;
        ++waiting;
        EXPECT_NE(BakedAncestor(*leaf), nullptr) << leaf->level;
    }
    EXPECT_GT(waiting, 0u);
    EXPECT_GT(KeptTextures(*TerrainRoot()), 0u);
    EXPECT_TRUE(groundIsRed());
    // Once the leaves are baked the textures kept above them go back to the pool.
    settle();
    EXPECT_TRUE(groundIsRed());

    // Flying up pulls the textures back up: the children keep theirs until the parent's bake.
    c.position = {0.0f, 0.0f, 300.0f};
    state.bakeLimit = 0;
    Frames(1);
    EXPECT_GT(KeptTextures(*TerrainRoot()), 0u);
    EXPECT_TRUE(groundIsRed());
    settle();
    EXPECT_TRUE(groundIsRed());
}

TEST_F(TerrainTextureTreeTest, AFrameBakesWhatIsInViewFirstAndASettleBakesAllAtOnce) {
    GetCamera().position = {0.0f, 0.0f, 20.0f};
    auto inView = [](const TerrainNode& n) {
        return FrustumContains(FarFrustum(), n.sphere.centre, n.sphere.radius);
    };
    auto count = [&](bool wantInView, bool baked) {
        size_t n = 0;
        for (TerrainNode* leaf : TextureLeaves())
            n += leaf->texture != nullptr && inView(*leaf) == wantInView &&
                 (leaf->textureBaked != 0) == baked;
        return n;
    };
    TerrainTextureState& state = GetTerrainTextureState();
    state.bakeLimit = 3;
    Frames(1);
    ASSERT_GT(count(true, false), 0u);  // more in view than the frame could bake
    EXPECT_EQ(count(true, true), 3u);
    EXPECT_EQ(count(false, true), 0u);
    ASSERT_GT(count(false, false), 0u);

    // The headless picture's settle bakes what the view can show and nothing behind the
    // camera: the picture is the same as with every texture baked. The load's settle bakes
    // everything within the far sphere. Both leave the frame's limits as they were.
    for (int k = 0; k < 8; ++k) {
        const float a = 0.8f * static_cast<float>(k);
        TerrainObject(1, {60.0f * std::cos(a), 60.0f * std::sin(a) + 40.0f, 0.0f}, 15.0f,
                      {0.1f * static_cast<float>(k), 1.0f - 0.1f * static_cast<float>(k), 0.5f});
    }
    InvalidateTerrainTextures();
    GetCamera().pitch = -20.0f;
    auto picture = [&] {
        const int limit = state.bakeLimit;
        state.bakeLimit = 0;
        DrawLevelFrame(kSize, kSize);
        state.bakeLimit = limit;
        std::vector<uint8_t> rgba(static_cast<size_t>(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    SettleTerrain(/*everywhere=*/false);
    EXPECT_GT(count(false, false), 0u);
    const std::vector<uint8_t> shown = picture();
    SettleTerrain(/*everywhere=*/true);
    EXPECT_EQ(state.bakeCreditSeconds, 0.0);
    EXPECT_EQ(count(false, false), 0u);
    EXPECT_EQ(count(true, false), 0u);
    EXPECT_TRUE(picture() == shown);
    EXPECT_EQ(state.bakeLimit, 3);
    EXPECT_TRUE(state.inViewFirst);
    EXPECT_FALSE(state.bakeOnlyInView);
}
