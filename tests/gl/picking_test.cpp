// Finding objects under the cursor: the selection buffer's hit records, the GL pick on a
// small scene (nearest triangle, ties, overflow), the drag rectangle and the sphere pick.
#include "shell/picking.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/render_state.h"
#include "render_scene_fixture.h"
#include "shell/shell_state.h"

namespace {

// Hit records as GL writes them: name count, minimum depth, maximum depth, names.
struct Hit {
    uint32_t minDepth;
    std::vector<uint32_t> names;
};
std::vector<uint32_t> Records(const std::vector<Hit>& hits) {
    std::vector<uint32_t> buffer;
    for (const Hit& h : hits) {
        buffer.push_back(static_cast<uint32_t>(h.names.size()));
        buffer.push_back(h.minDepth);
        buffer.push_back(h.minDepth + 10);
        buffer.insert(buffer.end(), h.names.begin(), h.names.end());
    }
    return buffer;
}

TEST(PickHitRecordsTest, NearestTwoNameRecordWins) {
    struct Case {
        const char* what;
        std::vector<Hit> hits;
        bool found;
        uint32_t object, triangle;
    } cases[] = {
        {"no records", {}, false, 0, 0},
        {"only other name counts", {{5, {}}, {6, {7}}, {1, {1, 2, 3}}}, false, 0, 0},
        {"nearest wins", {{900, {1, 4}}, {300, {2, 5}}, {600, {3, 6}}}, true, 2, 5},
        {"other counts do not compete", {{100, {9}}, {300, {2, 5}}, {50, {}}}, true, 2, 5},
        {"equal depth: the later record",
         {{300, {1, 4}}, {300, {2, 5}}, {700, {3, 6}}},
         true,
         2,
         5},
        // Depths are unsigned: the far half of the range is not negative.
        {"unsigned depths", {{0x7FFFFFF0u, {1, 4}}, {0x90000000u, {2, 5}}}, true, 1, 4},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> buffer = Records(c.hits);
        uint32_t out[2] = {77, 77};
        EXPECT_EQ(FindNearestHit(buffer.data(), buffer.size(), static_cast<int32_t>(c.hits.size()),
                                 2, out),
                  c.found)
            << c.what;
        if (c.found) {
            EXPECT_EQ(out[0], c.object) << c.what;
            EXPECT_EQ(out[1], c.triangle) << c.what;
        }
    }
}

TEST(PickHitRecordsTest, WalksOnlyTheCompleteRecordsTheBufferHolds) {
    // Three complete records, then one cut off by the end of the buffer, which would win.
    std::vector<uint32_t> buffer = Records({{500, {1, 1}}, {400, {2, 2}}, {450, {3, 3}}});
    const size_t complete = buffer.size();
    buffer.insert(buffer.end(), {2u, 1u, 5u, 4u});  // its triangle name is missing
    uint32_t out[2] = {};
    ASSERT_TRUE(FindNearestHit(buffer.data(), buffer.size(), -1, 2, out));  // overflowed
    EXPECT_EQ(out[0], 2u);
    // A count beyond what the buffer holds is no licence to read past it.
    ASSERT_TRUE(FindNearestHit(buffer.data(), buffer.size(), 100, 2, out));
    EXPECT_EQ(out[0], 2u);
    // A garbage name count ends the walk; the records before it still count.
    buffer.resize(complete);
    buffer.insert(buffer.end(), {0xFFFFFFFFu, 0u, 0u});
    ASSERT_TRUE(FindNearestHit(buffer.data(), buffer.size(), 4, 2, out));
    EXPECT_EQ(out[0], 2u);
    EXPECT_FALSE(FindNearestHit(buffer.data() + complete, 3, 1, 2, out));
    // At most maxNames names are copied.
    uint32_t one[2] = {0, 99};
    ASSERT_TRUE(FindNearestHit(buffer.data(), complete, 3, 1, one));
    EXPECT_EQ(one[0], 2u);
    EXPECT_EQ(one[1], 99u);
}

class PickingTest : public RenderSceneTest {
protected:
    void SetUp() override {
        RenderSceneTest::SetUp();
        ResetShellStateForPick();
    }
    static void ResetShellStateForPick() {
        GetRenderState().pickInProgress = false;
        GetViewSettings().categoryMask = kCategoryNormal;
    }
    // A square facing the camera with a bounding radius of `radius`.
    Model& Square(float radius) {
        Model& m = NewModel({Colour(1, 0, 0)});
        AddQuad(m, radius / std::sqrt(2.0f), 0, true);
        return m;
    }
    // GL pick at a client pixel; the picked instance (or null) and its triangle.
    static Instance* Pick(int x, int y, int32_t* triangle = nullptr) {
        uint32_t out[2] = {0, 0};
        if (!PickGL(x, y, 2, out))
            return nullptr;
        if (triangle)
            *triangle = static_cast<int32_t>(out[1]);
        return PickedInstance(out[0]);
    }
};

TEST_F(PickingTest, ClickFindsTheNearestTriangleWhateverTheDrawingOrder) {
    Model& quad = Square(2.8f);
    for (bool nearFirst : {false, true}) {
        ResetSceneLists();
        Instance* far = nullptr;
        Instance* near = nullptr;
        if (nearFirst) {
            near = Place(quad, {0, 5, 0});
            far = Place(quad, {0, 10, 0});
        } else {
            far = Place(quad, {0, 10, 0});
            near = Place(quad, {0, 5, 0});
        }
        BeginFrame();
        int32_t triangle = -1;
        EXPECT_EQ(Pick(40, 40, &triangle), near) << nearFirst;
        EXPECT_EQ(triangle, 0);  // right and below the centre: the first triangle
        EXPECT_EQ(Pick(24, 24, &triangle), near);
        EXPECT_EQ(triangle, 1);
        EXPECT_NE(far, nullptr);
        EXPECT_FALSE(GetRenderState().pickInProgress);
        EXPECT_FALSE(GetShellState().pickInProgress);
    }
    // Outside both squares (the near one spans pixels 10 to 54).
    EXPECT_EQ(Pick(2, 2), nullptr);
}

TEST_F(PickingTest, EqualDepthGoesToTheObjectDrawnLater) {
    Model& quad = Square(1.4f);
    Place(quad, {0, 6, 0});
    Instance* second = Place(quad, {0, 6, 0});
    BeginFrame();
    EXPECT_EQ(Pick(40, 40), second);
}

TEST_F(PickingTest, HiddenCategoriesAndEmptySpacePickNothing) {
    Model& quad = Square(1.4f);
    Instance* i = Place(quad, {0, 6, 0}, Category::Invisible);
    BeginFrame();
    EXPECT_EQ(Pick(40, 40), nullptr);
    GetViewSettings().categoryMask = kCategoryNormal | kCategoryInvisible;
    EXPECT_EQ(Pick(40, 40), i);
    // The pick leaves the projection and model-view matrices as it found them.
    GLfloat before[16], after[16];
    glMatrixMode(GL_PROJECTION);
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    Pick(40, 40);
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(before[k], after[k]);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLint renderMode = 0;
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    EXPECT_EQ(renderMode, GL_RENDER);
}

TEST_F(PickingTest, OverflowingBufferIsSearchedAsFarAsItHoldsCompleteRecords) {
    // 500 squares under the cursor, each nearer than the one before: 500 records of 5
    // entries do not fit 2048, so only the first 409 (complete) records are there.
    Model& quad = Square(5.0f);
    std::vector<Instance*> placed;
    for (int i = 0; i < 500; ++i)
        placed.push_back(Place(quad, {0, 9.5f - 0.01f * i, 0}));
    BeginFrame();
    Instance* got = Pick(40, 40);
    EXPECT_EQ(got, placed[408]) << "picked #"
                                << (std::find(placed.begin(), placed.end(), got) - placed.begin());
}

// Objects seen from the origin along +Y in the 64 x 64 window (aspect 1).
class BoxSelectTest : public PickingTest {
protected:
    void SetUp() override {
        PickingTest::SetUp();
        BeginFrame();
        Model& small = Square(0.7f);
        left_ = Place(small, {-3, 10, 0});
        centre_ = Place(small, {0, 10, 0});
        right_ = Place(small, {3, 10, 0});
        Place(small, {0, -10, 0});                              // behind the eye
        Place(Square(2.0f), {0, 0.3f, 0});                      // touches the volume, 0.3 ahead
        high_ = Place(small, {0, 10, 5}, Category::Invisible);  // near the top edge
    }
    std::vector<Instance*> Select(float x1, float y1, float x2, float y2) {
        std::vector<Instance*> hits;
        BoxSelect(x1, y1, x2, y2, hits);
        return hits;
    }
    Instance *left_, *centre_, *right_, *high_;
};

TEST_F(BoxSelectTest, RectangleSelectsTheSpheresInItsViewVolumeInAnyCornerOrder) {
    using List = std::vector<Instance*>;
    struct Case {
        float x1, y1, x2, y2;
        List expected;
    } cases[] = {
        {0, 0, 64, 64, {left_, centre_, right_}},
        {64, 64, 0, 0, {left_, centre_, right_}},
        {0, 64, 64, 0, {left_, centre_, right_}},
        {0, 0, 20, 64, {left_}},
        {20, 64, 0, 0, {left_}},
        {44, 20, 64, 40, {right_}},
        {30, 30, 34, 34, {centre_}},
        {0, 0, 64, 10, {}},  // only the hidden object is up there
    };
    for (const Case& c : cases)
        EXPECT_EQ(Select(c.x1, c.y1, c.x2, c.y2), c.expected)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    GetViewSettings().categoryMask = kCategoryNormal | kCategoryInvisible;
    EXPECT_EQ(Select(0, 0, 64, 10), List{high_});
    EXPECT_EQ(Select(0, 10, 64, 0), List{high_});
}

TEST_F(BoxSelectTest, SpherePickTakesTheNearestSurfaceAhead) {
    uint32_t out[2] = {5, 5};
    ASSERT_TRUE(PickSpheres(32, 32, out));
    EXPECT_EQ(PickedInstance(out[0]), centre_);
    EXPECT_EQ(out[1], 0u);
    EXPECT_FALSE(PickSpheres(2, 62, out));  // nothing down in that corner
    // A big sphere further away whose surface is nearer (20 - 15 < 10 - 0.7) wins.
    Instance* big = Place(Square(15.0f), {0, 20, 0});
    ASSERT_TRUE(PickSpheres(32, 32, out));
    EXPECT_EQ(PickedInstance(out[0]), big);
    // Hidden categories are never sphere-picked.
    GetViewSettings().categoryMask = kCategoryOther;
    EXPECT_FALSE(PickSpheres(32, 32, out));
}

}  // namespace
