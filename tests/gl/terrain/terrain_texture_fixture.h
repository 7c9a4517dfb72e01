// Ground texture tests: the scene fixture plus the program's off-screen target, a clean
// texture pool and bake state, flat terrain objects and shadow casters, and read-back of a
// baked texture.
#pragma once

#include <GL/gl.h>

#include <array>
#include <limits>
#include <vector>

#include "gl/pbuffer.h"
#include "render/offscreen.h"
#include "render/terrain/terrain_texture.h"
#include "render/terrain/terrain_texture_pool.h"
#include "render/terrain/terrain_update.h"
#include "render_scene_fixture.h"

class TerrainTextureTest : public RenderSceneTest {
protected:
    void SetUp() override {
        RenderSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ResetTerrainTexturePool();
        ResetTerrainTextureState();
        // The bake count is tested alone; the time budget has tests of its own.
        GetTerrainTextureState().bakeBudgetSeconds = std::numeric_limits<double>::infinity();
        ResetOffscreenCopy();
        InitPBuffer();
        ASSERT_TRUE(GetOffscreenState().usePBuffer);
        GetLevelState().lightDirection = {0.0f, 0.0f, -1.0f};
    }

    void TearDown() override {
        DeleteTerrainTexturePool();
        GetPBuffer().Destroy();
        RenderSceneTest::TearDown();
    }

    // A flat square of side 2 * half in the model's z = 0 plane, facing up, one colour.
    Model& FlatModel(float half, std::array<float, 3> colour) {
        Model& model = NewModel({Colour(colour[0], colour[1], colour[2])});
        const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (const auto& c : corners) {
            ModelVertex v;
            v.normal = {0.0f, 0.0f, 1.0f};
            v.position = {c[0], c[1], 0.0f};
            model.vertices.push_back(v);
        }
        const uint32_t order[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& tri : order) {
            ModelFace f;
            for (int k = 0; k < 3; ++k)
                f.vertex[k] = tri[k];
            f.material = 0;
            model.faces.push_back(f);
        }
        return model;
    }

    // A terrain object of the given height group.
    Instance* TerrainObject(int32_t group, Vec3 at, float half, std::array<float, 3> colour) {
        Instance* i = Place(FlatModel(half, colour), at, Category::Terrain);
        TerrainGroups[group].push_back(i);
        return i;
    }

    // A shadow-casting object in the object list.
    Instance* Caster(Vec3 at, float half) {
        Instance* i = Place(FlatModel(half, {1.0f, 1.0f, 1.0f}), at);
        i->castsShadow = 1;
        return i;
    }

    // A loose node over (x0, y0)-(x0 + width, y0 + width) owning a pooled texture.
    static TerrainNode Node(float x0, float y0, float width) {
        TerrainNode node;
        node.x0 = x0;
        node.y0 = y0;
        node.x1 = x0 + width;
        node.y1 = y0 + width;
        node.level = static_cast<int32_t>(std::lround(std::log2(8192.0f / width)));
        ComputeNodeBounds(node);
        node.texture = AcquireTerrainTexture();
        node.textureDirty = 1;
        return node;
    }

    // Bakes as the terrain update does: target current, identity matrices pushed, culling
    // on, depth testing off; the terrain-shadow setting is applied first.
    static void Bake(TerrainNode& node) {
        BeginTargetWork();
        BakeTerrainTexture(node);
        EndTargetWork();
    }

    // The same inside a frame's bakes: counted, timed against the frame's budget, copied
    // at the frame's end.
    static void BakeInFrame(TerrainNode& node) {
        BeginTargetWork();
        BeginTerrainBakes();
        BakeTerrainTexture(node);
        EndTerrainBakes();
        EndTargetWork();
    }

    static void BeginTargetWork() {
        GetPBuffer().MakeCurrent();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glEnable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        ApplyTerrainShadowSetting();
    }

    static void EndTargetWork() {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        MakeWindowCurrent();
    }

    // Every texel of the texture, bottom row first, RGBA.
    static std::vector<uint8_t> AllTexels(const TerrainTexture& t) {
        std::vector<uint8_t> rgba(static_cast<size_t>(t.width) * t.height * 4);
        glBindTexture(GL_TEXTURE_2D, t.glName);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // The texel of the node's texture over world (x, y).
    static std::array<int, 3> Texel(const TerrainNode& node, float x, float y) {
        const TerrainTexture& t = *node.texture;
        const std::vector<uint8_t> rgba = AllTexels(t);
        const int i = static_cast<int>((x - node.x0) / (node.x1 - node.x0) * t.width);
        const int j = static_cast<int>((y - node.y0) / (node.y1 - node.y0) * t.height);
        const uint8_t* p = rgba.data() + (static_cast<size_t>(j) * t.width + i) * 4;
        return {p[0], p[1], p[2]};
    }
};

// 5-5-5 texels: a channel is within about one step of 8 / 255.
inline ::testing::AssertionResult TexelNear(const std::array<int, 3>& actual, int r, int g, int b) {
    const int expected[3] = {r, g, b};
    for (int k = 0; k < 3; ++k)
        if (std::abs(actual[k] - expected[k]) > 9)
            return ::testing::AssertionFailure()
                   << "texel (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                   << "), expected (" << r << ", " << g << ", " << b << ")";
    return ::testing::AssertionSuccess();
}

constexpr int kGround = 204;  // the bake's background, 0.8

inline void CollectTextureLeaves(TerrainNode& node, std::vector<TerrainNode*>& out) {
    if (node.textureLeaf) {
        out.push_back(&node);
        return;
    }
    for (TerrainNode* child : node.children)
        if (child != nullptr)
            CollectTextureLeaves(*child, out);
}

// A level's quadtree over a flat field, with the ground textures installed.
class TerrainTextureTreeTest : public TerrainTextureTest {
protected:
    void SetUp() override {
        TerrainTextureTest::SetUp();
        if (HasFatalFailure())
            return;
        InstallTerrainTextures();
        AllocateTerrainHeightField();
        CreateTerrainRoot();
    }

    // Frames of terrain update with the far sphere around the camera.
    void Frames(int n) {
        for (int k = 0; k < n; ++k) {
            RebuildFrustums();
            TerrainUpdate();
        }
    }

    std::vector<TerrainNode*> TextureLeaves() {
        std::vector<TerrainNode*> leaves;
        CollectTextureLeaves(*TerrainRoot(), leaves);
        return leaves;
    }
};

