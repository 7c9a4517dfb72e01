// Objects drawn from the pre-placed buffers, probed in the picture: after each kind of edit
// the object shows where it is now and not where it was, the buffers start over once the
// models are released, the selection highlight still outlines a buffered object, and a
// blended object still shows the buffered objects drawn before it.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "render/model/model_draw.h"
#include "render/scene_pass.h"
#include "render/static_batches.h"
#include "render_scene_fixture.h"
#include "scene/instance_bounds.h"
#include "scene/instance_placement.h"
#include "scene/scene_lists.h"

namespace {

class StaticBatchTest : public RenderSceneTest {
protected:
    // Probe points (window coordinates) inside a quad of half side 1.5 placed 20 units ahead
    // at x = -5 (left) and x = 5 (right), and between them, off the quads' diagonals.
    static constexpr int kLeftX = 20, kRightX = 48, kMiddleX = 28, kProbeY = 30;

    void SetUp() override {
        RenderSceneTest::SetUp();
        red_ = SolidTexture(255, 0, 0, 255);
        quad_ = &NewModel({Textured(red_)});
        AddQuad(*quad_, 1.5f, 0, true);
        green_ = &NewModel({Colour(0, 1, 0)});
        AddQuad(*green_, 1.5f, 0, true);
        // Other objects in the buffers, above the probes.
        Model& small = NewModel({Textured(red_)});
        AddQuad(small, 0.5f, 0, true);
        for (int k = 0; k < 8; ++k)
            Place(small, {-8.0f + 2.0f * static_cast<float>(k), 20.0f, 8.0f});
    }

    struct Probes {
        std::array<int, 3> left, middle, right;
    };
    Probes Frame() {
        BeginFrame();
        DrawObjects();
        return {Pixel(kLeftX, kProbeY), Pixel(kMiddleX, kProbeY), Pixel(kRightX, kProbeY)};
    }
    // Frames until the objects have gone into the buffers.
    void Warm() {
        for (int k = 0; k < 3; ++k)
            Frame();
    }

    // The objects' picture once they are in the buffers (or drawn the plain way), lit by the
    // scene's light when asked.
    std::vector<uint8_t> SettledPicture(bool buffered, bool lit) {
        SetStaticBatching(buffered);
        std::vector<uint8_t> rgba(kSize * kSize * 4);
        for (int frame = 0; frame < 3; ++frame) {
            BeginFrame();
            if (lit) {
                PlaceSceneLights();
                glEnable(GL_LIGHTING);
                glEnable(GL_LIGHT1);
            }
            DrawObjects();
            glDisable(GL_LIGHTING);
        }
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        SetStaticBatching(true);
        return rgba;
    }

    static bool Red(const std::array<int, 3>& p) { return p[0] > 200 && p[1] < 50; }
    static bool Green(const std::array<int, 3>& p) { return p[1] > 200 && p[0] < 50; }
    static bool Empty(const std::array<int, 3>& p) { return p[0] < 30 && p[1] < 30 && p[2] < 30; }

    Texture* red_ = nullptr;
    Model* quad_ = nullptr;
    Model* green_ = nullptr;
};

// The buffers are packed with a copy inside the GPU; an older driver draws every object on
// its own instead of drawing buffers it cannot fill.
TEST(StaticBatchDriver, OnlyADriverThatCopiesBuffersGetsThem) {
    const struct {
        const char* version;
        const char* extensions;
        bool copies;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "", true},
        {"3.1 Mesa 10.1", nullptr, true},
        {"3.0 Mesa 9.0", "GL_ARB_vertex_buffer_object", false},
        {"2.1 Mesa 7.0", "GL_ARB_multitexture GL_ARB_copy_buffer GL_EXT_fog_coord", true},
        {"2.1 Mesa 7.0", "GL_ARB_copy_buffer", true},
        {"2.1 Mesa 7.0", "GL_ARB_copy_buffer_extra GL_X_GL_ARB_copy_buffer", false},
        {"2.1", nullptr, false},
        {"10.0", "", true},
        {"", "GL_ARB_copy_buffer", false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriverCopiesBuffers(c.version, c.extensions), c.copies)
            << (c.version ? c.version : "(none)") << " / "
            << (c.extensions ? c.extensions : "(none)");
}

TEST_F(StaticBatchTest, AnEditedObjectShowsWhereItIsNowAndOnlyItIsPlacedAgain) {
    enum Look { None, RedQuad, GreenQuad };
    struct Case {
        const char* edit;
        std::function<void(Instance&)> apply;
        Look left, middle, right;
        size_t rebuilt;  // objects placed into the buffers again after the edit
    } cases[] = {
        {"moved",
         [](Instance& i) {
             SetInstancePosition(i, {5, 20, 0});
         },
         None, None, RedQuad, 1},
        {"turned away",
         [](Instance& i) {
             SetInstanceRotation(i, {0, 0, 3.14159265f});
         },
         None, None, None, 1},
        {"scaled", [](Instance& i) { SetInstanceScale(i, 3.0f); }, RedQuad, RedQuad, None, 1},
        {"deleted", [](Instance& i) { SetInObjectList(&i, false); }, None, None, None, 0},
        {"copied",
         [this](Instance& i) {
             Place(*i.model, {5, 20, 0});
         },
         RedQuad, None, RedQuad, 1},
        {"given another model",
         [this](Instance& i) {
             i.model = green_;
             ComputeInstanceBounds(i);
         },
         GreenQuad, None, None, 1},
        {"hidden, shown as a wireframe",
         [](Instance& i) {
             i.nonVisible = 1;
             GetViewSettings().wireframeHidden = true;
         },
         None, None, None, 0},
        {"selected",
         [](Instance& i) {
             GetSelection().members = {&i};
             GetSelection().primary = &i;
         },
         RedQuad, None, None, 0},
    };
    auto matches = [](const std::array<int, 3>& p, Look look) {
        return look == RedQuad ? Red(p) : look == GreenQuad ? Green(p) : Empty(p);
    };
    for (const Case& c : cases) {
        ResetSelection();
        GetViewSettings().wireframeHidden = false;
        Instance* a = Place(*quad_, {-5, 20, 0});
        Warm();
        const Probes before = Frame();
        ASSERT_TRUE(Red(before.left) && Empty(before.right)) << c.edit;
        ASSERT_EQ(GetStaticBatchStats().objectsDrawn, 9u) << c.edit << ": all from the buffers";
        const size_t builds = GetStaticBatchStats().objectBuilds;
        c.apply(*a);
        for (int frame = 1; frame <= 3; ++frame) {  // drawn plain, then from the buffers again
            const Probes now = Frame();
            EXPECT_TRUE(matches(now.left, c.left)) << c.edit << ", frame " << frame;
            EXPECT_TRUE(matches(now.middle, c.middle)) << c.edit << ", frame " << frame;
            EXPECT_TRUE(matches(now.right, c.right)) << c.edit << ", frame " << frame;
        }
        EXPECT_EQ(GetStaticBatchStats().objectBuilds - builds, c.rebuilt) << c.edit;
        SetInObjectList(a, false);
        for (Instance* other : std::vector<Instance*>(ObjectList))
            if (other->model != nullptr && other->model->faces.size() == 2 &&
                other->position.z == 0.0f)
                SetInObjectList(other, false);  // a copy
    }
}

// The buffers place the vertices on the CPU; the picture must be the one each object's own
// model-view matrix gives: turned about all three axes and scaled (with lit normals), and
// turned towards the camera wherever it stands, and mirrored by a negative scale (which
// turns its normals round). Only rounding may differ, at the edges.
TEST_F(StaticBatchTest, BufferedObjectsLookAsTheirOwnPlacementMakesThem) {
    Model& lit = NewModel({Colour(0.9f, 0.7f, 0.2f)});
    AddQuad(lit, 1.5f, 0, true);
    Instance* turned = Place(lit, {-4, 20, 0});
    SetInstanceRotation(*turned, {0.4f, -0.3f, 0.5f});
    SetInstanceScale(*turned, 1.7f);
    Instance* mirrored = Place(lit, {0, 20, -4});
    SetInstanceScale(*mirrored, -1.2f);
    Model& facing = NewModel({Textured(red_)});
    AddQuad(facing, 1.5f, 0, false);  // its front faces +Y: only the turn shows it
    Instance* billboard = Place(facing, {4, 20, 0});
    billboard->alwaysFace = 1;
    const Vec3 cameras[] = {{0, 0, 0}, {2, 3, 1}, {-3, -2, 0.5f}};
    for (const Vec3& camera : cameras) {
        GetCamera().position = camera;
        const std::vector<uint8_t> plain = SettledPicture(false, true);
        const std::vector<uint8_t> buffered = SettledPicture(true, true);
        EXPECT_EQ(GetStaticBatchStats().objectsDrawn, 11u);
        int covered = 0, differ = 0, worst = 0;
        for (size_t p = 0; p < plain.size(); p += 4) {
            covered += plain[p] + plain[p + 1] > 60 ? 1 : 0;
            int level = 0;
            for (int c = 0; c < 3; ++c)
                level = std::max(level, std::abs(int{plain[p + c]} - int{buffered[p + c]}));
            differ += level > 2 ? 1 : 0;
            worst = std::max(worst, level);
        }
        EXPECT_GT(covered, 150) << "both objects in sight";
        EXPECT_LE(differ, 6) << "camera " << camera.x << ", " << camera.y << ": worst " << worst;
    }
}

// Objects that face the camera are placed for the camera's ground position. A still view
// draws them again as they were placed; a camera that moved, or an object that was edited,
// has them placed anew: every picture is the one a fresh start draws. Two of them, with a
// blended object between them in the list, so that each is drawn at a flush of its own.
TEST_F(StaticBatchTest, CameraFacingObjectsFollowTheCameraAndTheirEdits) {
    for (Instance* other : std::vector<Instance*>(ObjectList))
        SetInObjectList(other, false);
    Model& facing = NewModel({Textured(red_)});
    AddQuad(facing, 1.5f, 0, false);  // its front faces +Y: only the turn shows it
    Instance* first = Place(facing, {2, 9, 0});
    first->alwaysFace = 1;
    Model& glass = NewModel({Textured(SolidTexture(0, 0, 255, 128))});
    AddQuad(glass, 1.0f, 0, true);
    glass.blend = 1;
    Place(glass, {0, 14, 4});
    Instance* second = Place(facing, {-3, 10, 0});
    second->alwaysFace = 1;
    auto picture = [this] {
        BeginFrame();
        DrawObjects();
        std::vector<uint8_t> rgba(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    const struct {
        const char* change;
        std::function<void()> apply;
    } cases[] = {
        {"camera moved sideways", [] { GetCamera().position.x -= 2.5f; }},
        {"camera moved ahead", [] { GetCamera().position.y += 2.0f; }},
        {"camera raised (no turn changes)", [] { GetCamera().position.z += 1.0f; }},
        {"first object moved", [=] { SetInstancePosition(*first, {3, 10, 0.5f}); }},
        {"second object scaled", [=] { SetInstanceScale(*second, 1.4f); }},
        {"second object given the glass", [=, &glass] {
             second->model = &glass;
             ComputeInstanceBounds(*second);
         }},
    };
    picture();  // the first draw of a model is the plain one (lists, textures)
    for (const auto& c : cases) {
        const std::vector<uint8_t> before = picture();
        ASSERT_EQ(picture(), before) << c.change << ": a still view";
        c.apply();
        const std::vector<uint8_t> now = picture();
        EXPECT_NE(now, before) << c.change;
        ReleaseStaticBatches();
        EXPECT_EQ(now, picture()) << c.change << ": as a fresh start draws it";
    }
}

// Long runs of a buffer's vertices are drawn in shorter draws: every triangle must still be
// drawn once and in its place. A checkerboard of two textures, 16 x 16 squares (768
// vertices of each texture), resting or turned towards the camera, against the plain draw.
TEST_F(StaticBatchTest, ObjectsOfManyTrianglesAreDrawnWhole) {
    for (Instance* other : std::vector<Instance*>(ObjectList))
        SetInObjectList(other, false);
    Texture* green = SolidTexture(0, 255, 0, 255);
    auto board = [&](bool towardsMinusY) -> Model& {
        Model& m = NewModel({Textured(red_), Textured(green)});
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 16; ++col) {
                const size_t base = m.vertices.size();
                // The green squares a little behind the red ones: faces of two textures in
                // one plane would keep the board out of the buffers.
                const int32_t material = (row + col) % 2;
                AddQuad(m, 0.125f, material, towardsMinusY, towardsMinusY ? material * 0.05f
                                                                          : -material * 0.05f);
                for (size_t k = base; k < m.vertices.size(); ++k) {
                    m.vertices[k].position.x += 0.25f * static_cast<float>(col) - 1.875f;
                    m.vertices[k].position.z += 0.25f * static_cast<float>(row) - 1.875f;
                }
            }
        return m;
    };
    Instance* resting = Place(board(true), {0.1f, 7, 0.1f});
    Instance* facing = Place(board(false), {0.1f, 7, 0.1f});
    facing->alwaysFace = 1;
    for (Instance* shown : {resting, facing}) {
        SetInObjectList(resting, shown == resting);
        SetInObjectList(facing, shown == facing);
        const std::vector<uint8_t> plain = SettledPicture(false, false);
        const std::vector<uint8_t> buffered = SettledPicture(true, false);
        ASSERT_EQ(GetStaticBatchStats().objectsDrawn, 1u);
        int covered = 0, differ = 0;
        for (size_t p = 0; p < plain.size(); p += 4) {
            covered += plain[p] + plain[p + 1] > 200 ? 1 : 0;
            differ += plain[p] != buffered[p] || plain[p + 1] != buffered[p + 1] ? 1 : 0;
        }
        EXPECT_GT(covered, 900) << (shown == facing ? "facing" : "resting");
        EXPECT_LE(differ, 20) << (shown == facing ? "facing" : "resting");
    }
}

// Vertices of replaced objects pile up in the buffers until a buffer is more than half
// waste; then it is packed, and every object left in it must still be drawn from its new
// place there.
TEST_F(StaticBatchTest, PackedBuffersStillDrawEveryObjectInThem) {
    Model& big = NewModel({Textured(red_)});
    for (int k = 0; k < 6000; ++k)  // 36 000 vertices in the red buffer
        AddQuad(big, 1.5f, 0, true);
    // The big object first in the buffer, the others after it: packing moves them.
    const std::vector<Instance*> others = ObjectList;
    for (Instance* other : others)
        SetInObjectList(other, false);
    Instance* a = Place(big, {-5, 20, 0});
    Warm();
    for (Instance* other : others)
        SetInObjectList(other, true);
    Warm();
    const int fillerX = 32, fillerY = 54;  // the filler at x = 0, above the probes
    ASSERT_TRUE(Red(Pixel(fillerX, fillerY)));
    // Two moves: 72 000 vertices of waste in a buffer of 108 048.
    const Vec3 places[] = {{5, 20, 0}, {5, 20, 0.5f}};
    for (const Vec3& at : places) {
        SetInstancePosition(*a, at);
        Frame();
        Frame();
    }
    EXPECT_EQ(GetStaticBatchStats().verticesGarbage, 0u) << "packed";
    const Probes now = Frame();
    EXPECT_TRUE(Empty(now.left));
    EXPECT_TRUE(Red(now.right));
    EXPECT_TRUE(Red(Pixel(fillerX, fillerY)));
    EXPECT_EQ(GetStaticBatchStats().objectsDrawn, 9u);
}

// A level has many textures, most on a few small objects: each texture's buffer is sized
// by what it holds, not by a fixed first size (which, times hundreds of textures, would
// take far more memory than all the objects' vertices).
TEST_F(StaticBatchTest, BuffersOfFewVerticesTakeLittleMemory) {
    for (int k = 0; k < 40; ++k) {
        Model& sign = NewModel({Textured(SolidTexture(static_cast<uint8_t>(k), 0, 0, 255))});
        AddQuad(sign, 0.5f, 0, true);
        Place(sign, {-8.0f + 0.4f * static_cast<float>(k), 20.0f, -6.0f});
    }
    Warm();
    const StaticBatchStats stats = GetStaticBatchStats();
    ASSERT_EQ(stats.objectsDrawn, 48u);
    EXPECT_LE(stats.verticesAllocated, 2 * stats.verticesLive + 64 * stats.buffers);
}

// A level unload releases the models' lists; what the buffers held of them (their triangles,
// their textures' names) is gone with them, even where the same memory holds the next model.
TEST_F(StaticBatchTest, ReleasedModelsEmptyTheBuffers) {
    Place(*quad_, {-5, 20, 0});
    Warm();
    ASSERT_TRUE(Red(Frame().left));
    ReleaseModelList(*quad_);
    quad_->materials[0].texture = SolidTexture(0, 255, 0, 255);
    for (int frame = 1; frame <= 3; ++frame)
        EXPECT_TRUE(Green(Frame().left)) << "frame " << frame;
    EXPECT_EQ(GetStaticBatchStats().objectsDrawn, 9u);
}

TEST_F(StaticBatchTest, ASelectedBufferedObjectGetsItsHighlight) {
    Instance* a = Place(*quad_, {-5, 20, 0});
    Warm();
    GetSelection().members = {a};
    GetSelection().primary = a;
    auto brightest = [this](int x, int y) {  // the one-pixel outline need not hit one pixel
        std::array<int, 3> best{0, 0, 0};
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const auto q = Pixel(x + dx, y + dy);
                if (q[1] > best[1])
                    best = q;
            }
        return best;
    };
    const int centreX = 18, centreY = 32;  // on the quad's diagonal
    BeginFrame();
    DrawObjects();
    DrawSelectionHighlight();
    EXPECT_GT(brightest(centreX, centreY)[1], 120);  // the pink outline over the red face
    EXPECT_TRUE(Red(Pixel(kLeftX, kProbeY)));
    ResetSelection();
    BeginFrame();
    DrawObjects();
    EXPECT_LT(brightest(centreX, centreY)[1], 50);
    EXPECT_EQ(GetStaticBatchStats().objectsDrawn, 9u) << "back in the buffers";
}

// Half-transparent glass 10 units ahead, after a buffered wall in the list: the glass must
// show the wall through it, so the wall is drawn before the glass and not at the end.
TEST_F(StaticBatchTest, ABlendedObjectShowsTheBufferedObjectsBeforeIt) {
    Model& glass = NewModel({Textured(SolidTexture(0, 0, 255, 128))});
    AddQuad(glass, 1.5f, 0, true);
    glass.blend = 1;
    Place(*quad_, {-5, 20, 0});
    Place(glass, {-2.5f, 10, 0});  // in front of the wall's left probe
    Warm();
    ASSERT_EQ(GetStaticBatchStats().objectsDrawn, 9u);
    const auto p = Frame().left;
    EXPECT_TRUE(ColourNear(p, 127, 0, 128)) << "wall red under the glass";
}

}  // namespace
