// What clicks, Ctrl-clicks, drag rectangles and right drags do to the selection, on a small
// scene seen from the origin along +Y in a 64 x 64 window.
#include <cmath>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/scripted_platform.h"
#include "render/render_state.h"
#include "render_scene_fixture.h"
#include "scene/selection_logic.h"
#include "scene/selection_ops.h"
#include "shell/picking.h"
#include "shell/selection_input.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

using List = std::vector<Instance*>;

// Records what the object window was told.
class TextSink : public ObjectWindowSink {
public:
    void Open() override { text.clear(); }
    void Insert(const std::string& t) override { text += t; }
    void ScrollTop() override {}
    std::string text;
};

class SelectionInputTest : public RenderSceneTest {
protected:
    void SetUp() override {
        RenderSceneTest::SetUp();
        ResetShellState();
        SetObjectWindowSink(&sink_);
        ObjectWindowState window;
        window.exists = [] { return true; };
        window.mode = [] { return 'B'; };
        SetObjectWindowState(std::move(window));
        Model& square = NewModel({Colour(1, 0, 0)});
        AddQuad(square, 1.0f, 0, true);
        a_ = Place(square, {-3, 10, 0});
        b_ = Place(square, {3, 10, 0});
        c_ = Place(square, {0, 10, 3});
        BeginFrame();
    }
    void TearDown() override {
        ResetObjectWindowState();
        SetObjectWindowSink(nullptr);
        ResetShellState();
        RenderSceneTest::TearDown();
    }
    // Left button down at (x1, y1), up at (x2, y2), as the window procedure records it.
    static void Drag(int x1, int y1, int x2, int y2, bool ctrl = false) {
        ShellState& s = GetShellState();
        s.dragStartX = x1;
        s.dragStartY = y1;
        s.cursorX = x2;
        s.cursorY = y2;
        s.dragInProgress = true;
        FinishSelection(ctrl);
        s.dragInProgress = false;
    }
    static Selection& Sel() { return GetSelection(); }

    TextSink sink_;
    Instance *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
};

TEST_F(SelectionInputTest, HitsReplaceOrToggleTheSelection) {
    struct Step {
        List hits;
        bool ctrl;
        List members;
        int primary;  // index into {a, b, c}, -1 for none
    };
    const List abc = {a_, b_, c_};
    const Step steps[] = {
        {{b_}, false, {b_}, 1},
        {{a_}, true, {b_, a_}, 0},       // Ctrl adds, and the added one leads
        {{a_}, true, {b_}, 0},           // Ctrl-clicking the primary: out, but still primary
        {{}, true, {b_}, 0},             // Ctrl on empty space changes nothing
        {{b_}, true, {}, -1},            // the last member gone: no primary
        {{a_, c_}, false, {a_, c_}, 0},  // a rectangle: the first hit leads
        {{c_, b_}, true, {a_, b_}, 1},   // toggles in hit order; b joined last
        {{}, false, {}, -1},             // empty space without Ctrl clears
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        ApplyPickResult(s.hits, 0, s.ctrl);
        EXPECT_EQ(Sel().members, s.members) << "step " << i;
        EXPECT_EQ(Sel().primary, s.primary < 0 ? nullptr : abc[static_cast<size_t>(s.primary)])
            << "step " << i;
    }
    // The picked triangle follows a replacing pick with a hit, nothing else.
    ApplyPickResult({a_}, 1, false);
    EXPECT_EQ(Sel().pickedTriangle, 1);
    ApplyPickResult({b_}, 0, true);
    EXPECT_EQ(Sel().pickedTriangle, 1);
    EXPECT_EQ(sink_.text, "Multiple selected");
    ApplyPickResult({}, 0, false);
    EXPECT_EQ(Sel().pickedTriangle, 1);
    EXPECT_EQ(sink_.text, "No selection");
}

TEST_F(SelectionInputTest, ReleaseWhereItWasPressedIsAClickElseARectangle) {
    ScriptedPlatform platform;
    ScopedPlatform scoped(platform);
    // a's centre is at about client (15, 32); up and to the left lies its second triangle.
    Drag(12, 29, 12, 29);
    EXPECT_EQ(Sel().members, List{a_});
    EXPECT_EQ(Sel().primary, a_);
    EXPECT_EQ(Sel().pickedTriangle, 1);
    // The trace names the hit (pick name 1: a is drawn first) and its triangle, then the
    // instance's details.
    EXPECT_NE(platform.DebugText().find("\nSelect: 1 1\n\nInstance: "), std::string::npos)
        << platform.DebugText();

    // Spheres touching the rectangle's volume count, in any corner order: b alone at the
    // right; b and c (whose sphere reaches x = -1.4) right of x = -1.1 at a's depth.
    Drag(64, 0, 45, 64);
    EXPECT_EQ(Sel().members, (List{b_}));
    Drag(26, 0, 64, 64);
    EXPECT_EQ(Sel().members, (List{b_, c_}));
    EXPECT_EQ(Sel().primary, b_);
    // Ctrl-click on a member takes it out; a click on nothing clears.
    Drag(48, 32, 48, 32, true);
    EXPECT_EQ(Sel().members, List{c_});
    Drag(2, 62, 2, 62);
    EXPECT_TRUE(Sel().members.empty());
    EXPECT_EQ(Sel().primary, nullptr);
}

TEST_F(SelectionInputTest, AlternateSelectionPicksBySpheres) {
    GetViewSettings().alternateSelection = true;
    Sel().pickedTriangle = 5;
    Drag(48, 32, 48, 32);
    EXPECT_EQ(Sel().members, List{b_});
    EXPECT_EQ(Sel().pickedTriangle, 0);
    // Spheres only: a point above b's square but inside its sphere still hits it.
    Drag(49, 25, 49, 25);
    EXPECT_EQ(Sel().members, List{b_});
    GetViewSettings().alternateSelection = false;
    Drag(49, 25, 49, 25);
    EXPECT_TRUE(Sel().members.empty());
}

TEST_F(SelectionInputTest, RightDragMovesTheSelectionInTheView) {
    // World units per pixel at distance d: (2 d / 64) x tan 30 x 1.2.
    const auto k = [](float d) {
        return 2.0f * d / 64.0f * std::tan(30.0f * 3.14159265f / 180.0f) * 1.2f;
    };
    struct Case {
        float yaw, pitch;
        bool ctrl;
        Vec3 right, away;  // where dx and -dy take the object
    } cases[] = {
        {0, 0, false, {1, 0, 0}, {0, 1, 0}},
        {0, 30, false, {1, 0, 0}, {0, 1, 0}},  // looking down: still along the ground
        {90, 0, false, {0, -1, 0}, {1, 0, 0}},
        {0, 30, true, {1, 0, 0}, {0, 0, 1}},  // Ctrl: up and down
    };
    for (const Case& c : cases) {
        GetCamera().yaw = c.yaw;
        GetCamera().pitch = c.pitch;
        b_->position = {0, 10, 0};
        SelectOnly(b_);
        const float step = k(10.0f);
        RightDrag(10.0f, -4.0f, false, c.ctrl);
        const Vec3 expected = Vec3{0, 10, 0} + c.right * (10 * step) + c.away * (4 * step);
        EXPECT_NEAR(b_->position.x, expected.x, 1e-4f) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(b_->position.y, expected.y, 1e-4f) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(b_->position.z, expected.z, 1e-4f) << c.yaw << " " << c.pitch;
        // The bounds follow through the placement setter.
        EXPECT_NEAR(b_->sphere.centre.x, expected.x, 1e-4f);
    }
    // Several members move by the same amount, scaled at the depth of their average.
    GetCamera().yaw = 0;
    GetCamera().pitch = 0;
    a_->position = {-3, 8, 0};
    b_->position = {3, 12, 0};
    SelectOnly(a_);
    AddToSelection(b_);
    RightDrag(5.0f, 0.0f, false, false);
    const float d = Length(Vec3{0, 10, 0});
    EXPECT_NEAR(a_->position.x, -3 + 5 * k(d), 1e-4f);
    EXPECT_NEAR(b_->position.x, 3 + 5 * k(d), 1e-4f);
    EXPECT_FLOAT_EQ(a_->position.y, 8);

    // With the picture squeezed to no width the drag leaves the positions finite and put.
    StoreViewportSize(0, 64);
    RightDrag(5.0f, 3.0f, false, false);
    EXPECT_FLOAT_EQ(a_->position.x, -3 + 5 * k(d));
    EXPECT_FLOAT_EQ(b_->position.y, 12);
    StoreViewportSize(64, 64);
}

TEST_F(SelectionInputTest, AnEmptySceneGivesNoHits) {
    ResetSceneLists();  // a level without objects
    BeginFrame();
    uint32_t out[2] = {7, 7};
    EXPECT_FALSE(PickGL(32, 32, 2, out));
    EXPECT_FALSE(PickSpheres(32, 32, out));
    std::vector<Instance*> hits;
    BoxSelect(0, 0, 64, 64, hits);
    EXPECT_TRUE(hits.empty());
    Drag(32, 32, 32, 32);
    Drag(0, 0, 64, 64, true);
    EXPECT_TRUE(Sel().members.empty());
    EXPECT_EQ(Sel().primary, nullptr);
    EXPECT_EQ(sink_.text, "No selection");
}

TEST_F(SelectionInputTest, ShiftTurnsOnlyASingleSelectionAndKeypadScales) {
    SelectOnly(a_);
    RightDrag(10.0f, 20.0f, true, false);
    EXPECT_NEAR(a_->rotation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(a_->rotation.y, 0.2f, 1e-6f);
    EXPECT_NEAR(a_->rotation.z, 0.1f, 1e-6f);
    RightDrag(10.0f, 20.0f, true, true);  // with Ctrl dy turns about x
    EXPECT_NEAR(a_->rotation.x, 0.2f, 1e-6f);
    EXPECT_NEAR(a_->rotation.y, 0.2f, 1e-6f);
    EXPECT_NEAR(a_->rotation.z, 0.2f, 1e-6f);
    const Vec3 position = a_->position;
    EXPECT_FLOAT_EQ(position.x, -3.0f);  // turning does not move it

    // The keypad's + and - (1 / 0.95 and 0.95).
    const float radius = a_->sphere.radius;
    OnKeyDown(kVkAdd, false);
    EXPECT_NEAR(a_->sphere.radius, radius * 1.0526315789473684f, 1e-4f);
    OnKeyDown(kVkSubtract, false);
    EXPECT_FLOAT_EQ(a_->scale, 1.0f);  // up and down again is where it was

    AddToSelection(b_);
    const Vec3 before = a_->rotation;
    RightDrag(10.0f, 20.0f, true, false);
    EXPECT_EQ(a_->rotation.z, before.z);  // two selected: no turning
    EXPECT_EQ(b_->rotation.z, 0.0f);
    ScaleSelected(2.0);
    EXPECT_EQ(a_->scale, 1.0f);  // nor scaling
    // The window's right-button drag is this one.
    GetShellState().skipNextMouseDelta = false;
    OnMouseMove(3, 0, false, true, false, false, false);
    EXPECT_GT(a_->position.x, -3.0f);
}

}  // namespace
