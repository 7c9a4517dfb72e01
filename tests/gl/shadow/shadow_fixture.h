// Scenes for the object shadow tests: the drawing fixture with the shadows installed, the
// off-screen target made as a level load makes it, "Object Shadows" on, and horizontal unit
// squares (scaled up by their instance) to cast and receive shadows.
#pragma once

#include <GL/gl.h>

#include "gl/pbuffer.h"
#include "render/model/model_draw.h"
#include "render/offscreen.h"
#include "render/shadow/shadow.h"
#include "render/shadow/shadow_texture.h"
#include "render_scene_fixture.h"
#include "scene/instance_placement.h"

class ShadowTest : public RenderSceneTest {
protected:
    void SetUp() override {
        RenderSceneTest::SetUp();
        ResetShadows();
        ResetOffscreenCopy();
        InstallShadows();
        InitPBuffer();
        ASSERT_TRUE(GetOffscreenState().usePBuffer);
        ASSERT_TRUE(GetOffscreenState().shadowsPossible);
        GetViewSettings().objectShadows = true;
        // Travels towards +X and down: a caster at (-h, y, h) shadows the ground at (0, y, 0).
        GetLevelState().lightDirection = Vec3{1.0f, 0.0f, -1.0f} * 0.70710678f;
    }

    void TearDown() override {
        // Both belong to this test's GL context, which dies with the fixture.
        DeleteShadowTextures();
        GetPBuffer().Destroy();
        SetInstanceShadowHooks({});
        SetPlacementShadowHook({});
        SetShadowedInstanceDraw(nullptr);
        ResetShadows();
        RenderSceneTest::TearDown();
    }

    // A square of side 2 in the model's x-y plane, front face up (+Z).
    Model& SquareModel(float r = 1.0f, float g = 1.0f, float b = 1.0f) {
        Model& model = NewModel({Colour(r, g, b)});
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            ModelVertex v;
            v.normal = {0.0f, 0.0f, 1.0f};
            v.position = {c[0], c[1], 0.0f};
            model.vertices.push_back(v);
        }
        for (const auto& tri : {std::array<uint32_t, 3>{0, 1, 2}, {0, 2, 3}}) {
            ModelFace f;
            for (int k = 0; k < 3; ++k)
                f.vertex[k] = tri[k];
            model.faces.push_back(f);
        }
        return model;
    }

    // A shadow-casting instance of `model` at `position`, `scale` times the model's size.
    Instance* Caster(Model& model, Vec3 position, float scale = 1.0f) {
        Instance* i = Place(model, position);
        i->scale = scale;
        i->castsShadow = 1;
        ComputeInstanceBounds(*i);
        return i;
    }

    static void CameraAt(Vec3 position, float pitch = 0.0f) {
        Camera& c = GetCamera();
        c.position = position;
        c.yaw = 0.0f;
        c.pitch = pitch;
    }
};
