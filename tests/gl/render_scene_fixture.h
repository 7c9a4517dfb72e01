// Small scenes drawn headless for the drawing tests: a 64 x 64 picture, the program-wide
// records reset, the camera at the origin looking along +Y, and builders for single-quad
// models and their instances.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gl/gl_caps.h"
#include "gl/glh_extensions.h"
#include "gl/headless_gl.h"
#include "levelfiles/level_files.h"
#include "levelfiles/model.h"
#include "levelfiles/texture.h"
#include "render/camera.h"
#include "render/gl_state_cache.h"
#include "render/offscreen.h"
#include "render/render_state.h"
#include "render/scene_frame.h"
#include "render/static_batches.h"
#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_quadtree.h"
#include "scene/instance.h"
#include "scene/instance_bounds.h"
#include "scene/level_state.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/view_settings.h"

class RenderSceneTest : public ::testing::Test {
public:
    static constexpr int kSize = 64;

protected:
    void SetUp() override {
        ASSERT_TRUE(gl_.Ok()) << gl_.Error();
        gl_.MakeCurrent();
        GlhReset();
        ResetRenderState();
        ResetGlStateCache();
        ResetStaticBatches();  // its buffers belonged to the last test's context
        ResetViewSettings();
        ResetCamera();
        ResetViewport();
        ResetFrustums();
        ResetSceneLists();
        ResetSelection();
        ResetLevelState();
        ResetLevelFiles();
        ResetOffscreenState();
        ResetGlCaps();
        ResetTerrainHeightField();
        DeleteTerrainTree();
        InitRenderContext();
        GetViewSettings().fog = false;  // exact colours unless a test asks for fog
        Camera& c = GetCamera();
        c.position = {0.0f, 0.0f, 0.0f};
        c.yaw = 0.0f;
        c.pitch = 0.0f;
        StoreViewportSize(kSize, kSize);
        glViewport(0, 0, kSize, kSize);
    }

    void TearDown() override {
        DeleteTerrainTree();
        ResetSceneLists();
        ResetSelection();
        models_.clear();
        textures_.clear();
    }

    // Clears to `background`, sets the window's projection and camera (and the frustums),
    // depth test on with the frame's less-or-equal, lighting off.
    void BeginFrame(std::array<float, 3> background = {0.0f, 0.0f, 0.0f}) {
        glClearColor(background[0], background[1], background[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetScenePerspective();
        ApplyCamera();
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }

    std::array<int, 3> Pixel(int x, int y) const {
        glFinish();
        const auto p = gl_.ReadPixel(x, y);
        return {p[0], p[1], p[2]};
    }
    std::array<int, 3> Centre() const { return Pixel(kSize / 2, kSize / 2); }

    static ModelMaterial Colour(float r, float g, float b) {
        ModelMaterial m;
        m.colour[0] = r;
        m.colour[1] = g;
        m.colour[2] = b;
        m.colour[3] = 1.0f;
        return m;
    }

    // A square of side 2 * half in the model's x-z plane whose front faces -Y (towards a
    // camera on the -Y side) or +Y, as two triangles of material `material`.
    static void AddQuad(Model& model, float half, int32_t material, bool frontTowardsMinusY,
                        float y = 0.0f) {
        const uint32_t base = static_cast<uint32_t>(model.vertices.size());
        const float ny = frontTowardsMinusY ? -1.0f : 1.0f;
        const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            ModelVertex v;
            v.normal = {0.0f, ny, 0.0f};
            v.u = uv[i][0];
            v.v = uv[i][1];
            v.position = {corners[i][0], y, corners[i][1]};
            model.vertices.push_back(v);
        }
        const uint32_t order[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& tri : order) {
            ModelFace f;
            for (int k = 0; k < 3; ++k)
                f.vertex[k] = base + (frontTowardsMinusY ? tri[k] : tri[2 - k]);
            f.material = material;
            model.faces.push_back(f);
        }
    }

    Model& NewModel(std::vector<ModelMaterial> materials) {
        models_.push_back(std::make_unique<Model>());
        models_.back()->materials = std::move(materials);
        return *models_.back();
    }

    // A texture of one colour uploaded to GL (alpha textures keep their alpha).
    Texture* SolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        textures_.push_back(std::make_unique<Texture>(a != 255));
        std::vector<uint8_t> rgba(4 * 4 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = r;
            rgba[i + 1] = g;
            rgba[i + 2] = b;
            rgba[i + 3] = a;
        }
        UploadTexture(*textures_.back(), 4, 4, rgba.data());
        return textures_.back().get();
    }

    static ModelMaterial Textured(Texture* texture) {
        ModelMaterial m;
        m.textured = 1;
        m.texture = texture;
        m.pidIndex = 0;
        return m;
    }

    // An instance of `model` in the object list, its bounds computed.
    static Instance* Place(Model& model, Vec3 position, Category category = Category::Normal) {
        Instance* i = CreateInstance();
        i->model = &model;
        i->position = position;
        i->category = category;
        SetInObjectList(i, category != Category::Terrain);
        ComputeInstanceBounds(*i);
        return i;
    }

    HeadlessGl gl_{kSize, kSize};
    std::vector<std::unique_ptr<Model>> models_;
    std::vector<std::unique_ptr<Texture>> textures_;
};

// Colour channels compare within a small tolerance (blending and 8-bit rounding).
inline ::testing::AssertionResult ColourNear(const std::array<int, 3>& actual, int r, int g,
                                             int b) {
    const int expected[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
        if (std::abs(actual[k] - expected[k]) > 3)
            return ::testing::AssertionFailure()
                   << "colour (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                   << "), expected (" << r << ", " << g << ", " << b << ")";
    }
    return ::testing::AssertionSuccess();
}
