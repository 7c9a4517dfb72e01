// Moving, duplicating, warping and deleting objects of a level built in memory.
#include "scene/scene_edit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "levelfiles/model.h"
#include "scene/instance.h"
#include "scene/instance_placement.h"
#include "scene/object_jump.h"
#include "scene/object_window_logic.h"
#include "scene/scene_build.h"
#include "scene/scene_build_fixture.h"
#include "scene/scene_edit_fixture.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "scene/value_tree.h"
#include "scene/view_settings.h"

namespace {

// The edit commands keep more global state than the build does, such as the selection, hooks,
// history and jump stack, so this fixture uses the wider ResetEditState.
class SceneEditTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEditState(); }
    void TearDown() override { ResetEditState(); }

    void Build() {
        CurrentLevelFiles().levelName = "testscene";
        level.Load();
        BuildScene();
        // The edit commands work on a block file of their own choosing, to which duplication adds
        // the new name as a symbol, so it has to be the file this scene was built from.
        SetEditBlockFile(level.file.get());
    }
    // An ordinary object whose group bears its own name.
    size_t Object(const std::string& name, std::vector<int32_t> members = {}) {
        // The name is passed twice on purpose: an object's links are followed only while its group
        // bears the object's own name.
        return level.Place(crate, name, level.Object(name, "CInstance", std::move(members)));
    }
    // A missing object is reported as a failure, but the caller still gets a valid reference to a
    // shared dummy, so the test goes on instead of dereferencing null.
    Instance& Named(const std::string& name) {
        Instance* inst = FindInstanceByName(name);
        EXPECT_NE(inst, nullptr) << name;
        static Instance none;
        return inst ? *inst : none;
    }
    void Viewer(Vec3 eye, Vec3 forward) {
        SceneEditHooks hooks;
        // The vectors are captured by value because the hook is called long after this helper has
        // returned.
        hooks.viewer = [eye, forward](Vec3& e, Vec3& f) {
            e = eye;
            f = forward;
        };
        SetSceneEditHooks(hooks);
    }

    ScriptedPlatform platform;
    ScopedPlatform scoped{platform};
    SceneLevel level;
    // Initialized through level, so it must stay declared after it.
    uint32_t crate = level.Model("crate");
};

void ExpectNear(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// The stem ends at the last "-", and the new number is one above the highest that the scene holds
// for that stem, whichever object is copied: "Rock-03" beside "Rock-07" gives "Rock-08". The last
// row passes the 32-bit signed limit, so the counting must use a wider type.
TEST(DuplicateNameTest, OneMoreThanTheHighestNumberOfTheStem) {
    struct Row {
        std::vector<std::string> scene;
        std::string copied;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {{"Rock-00", "Rock-03", "Rock-07"}, "Rock-03", "Rock-08"},
        {{"Tree"}, "Tree", "Tree-01"},
        {{"Tree", "Tree-02"}, "Tree", "Tree-03"},
        {{"Tree", "Treehouse-05"}, "Tree", "Tree-01"},      // another stem
        {{"Tree-x", "Tree"}, "Tree-x", "Tree-01"},          // no number counts as 0
        {{"Barrel-00"}, "Barrel-00", "Barrel-01"},          // never below 1
        {{"Tree-99", "Tree"}, "Tree", "Tree-100"},          // three digits when needed
        {{"a-b-07", "a-b-x", "a-09"}, "a-b-07", "a-b-08"},  // split at the last "-"
        {{"Gate-2147483647"}, "Gate-00", "Gate-2147483648"},
    };
    for (const Row& row : rows) {
        // This test has no fixture, so it clears the lists itself before each row and once more at
        // the end.
        ResetSceneLists();
        for (const std::string& name : row.scene)
            CreateInstance()->name = name;
        EXPECT_EQ(DuplicateName(row.copied), row.expected) << row.copied;
    }
    ResetSceneLists();
}

TEST_F(SceneEditTest, MoveTakesTheLinkedObjectsAlongOnlyFromTheirOwnGroup) {
    auto& v = level.values;
    // Glow is named twice and the lamp names itself: each object still moves once.
    Object("Lamp-00", {v.String("Model00", "Glow-00"), v.String("Model01", "Lamp-00"),
                       v.String("DetailShadow", "Glow-00")});
    level.Place(crate, "Glow-00", -1, {1, 0, 0});
    level.Place(crate, "Other-00", -1, {5, 5, 5});
    Build();
    Instance& lamp = Named("Lamp-00");

    // Linked objects move by the same amount and are not put at the target: the lamp goes 10 along
    // x, so the glow goes from 1 to 11. A second move through its second link would give 21.
    MoveInstance(lamp, {10, 0, 0}, true);
    ExpectNear(lamp.position, {10, 0, 0});
    ExpectNear(Named("Glow-00").position, {11, 0, 0});
    ExpectNear(Named("Other-00").position, {5, 5, 5});

    // With the last argument false the links are ignored, so the glow stays at 11.
    MoveInstance(lamp, {10, 3, 0}, false);
    ExpectNear(Named("Glow-00").position, {11, 0, 0});

    // A group that bears another name (the copy's case) links nothing.
    lamp.name = "Lamp-01";
    // The group still bears "Lamp-00", so after the renaming its links no longer count for this
    // object.
    MoveInstance(lamp, {0, 0, 0}, true);
    ExpectNear(Named("Glow-00").position, {11, 0, 0});
}

TEST_F(SceneEditTest, ConstrainedMovePutsTheLowestPointOnTheTerrain) {
    auto& v = level.values;
    Object("Post-00", {v.String("DetailShadow", "Cap-00")});
    level.Place(crate, "Cap-00", -1, {0, 0, 9});
    Build();
    Instance& post = Named("Post-00");
    // Stand the quad up and enlarge it, so its lowest point is not its position.
    SetInstanceRotation(post, {1.5707964f, 0, 0});
    SetInstanceScale(post, 2.0f);
    // Checks the setup: a flat quad has no height, so this holds only if both setters really
    // updated the bounds.
    ASSERT_GT(post.boundsMax.z - post.boundsMin.z, 1.0f);

    GetViewSettings().constrainToTerrain = true;
    SceneEditHooks hooks;
    // A slope, so the height depends on the target: at (4, 2) it is 0.5 * 4 + 2 = 4, the value
    // expected for the lowest point of the bounds.
    hooks.terrainHeight = [](float x, float y) { return 0.5f * x + y; };
    SetSceneEditHooks(hooks);
    MoveInstance(post, {4, 2, 100}, true);
    EXPECT_FLOAT_EQ(post.position.x, 4);
    EXPECT_FLOAT_EQ(post.position.y, 2);
    EXPECT_NEAR(post.boundsMin.z, 4.0f, 1e-4f);
    // The linked object moves by the unconstrained amount.
    ExpectNear(Named("Cap-00").position, {4, 2, 109});
}

TEST_F(SceneEditTest, SettersRecomputeBoundsBeforeTellingTheShadows) {
    Object("Box-00");
    Build();
    Instance& box = Named("Box-00");
    std::vector<std::pair<Instance*, Vec3>> told;
    // The hook copies boundsMin at the moment it is called. If a setter told the shadows first,
    // the recorded corner would still be the old one at the origin and not (3, 4, 5).
    SetPlacementShadowHook([&](Instance& i) { told.push_back({&i, i.boundsMin}); });
    SetInstancePosition(box, {3, 4, 5});
    SetInstanceScale(box, 3.0f);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].first, &box);
    ExpectNear(told[0].second, {3, 4, 5});
    // The unit quad's far corner lies at a distance of the square root of 2, so scale 3 gives
    // about 4.243.
    EXPECT_NEAR(box.sphere.radius, 3.0f * std::sqrt(2.0f), 1e-4f);
}

TEST_F(SceneEditTest, DuplicateBuildsANamedListedCopySharingTheGroup) {
    auto& v = level.values;
    Object("Rock-03", {v.String("Model00", "Glow-00")});
    level.Place(crate, "Glow-00", -1, {1, 0, 0});
    level.Place(crate, "Rock-07", -1);
    Build();
    Instance& rock = Named("Rock-03");
    SetInstancePosition(rock, {1, 2, 3});
    const size_t before = level.file->SymbolCount();

    // The second argument is an offset from the original and not a target: (1, 2, 3) plus (10, 0,
    // 0) gives (11, 2, 3).
    Instance* copy = DuplicateInstance(rock, {10, 0, 0});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Rock-08");
    EXPECT_EQ(level.file->SymbolCount(), before + 1);
    EXPECT_NE(level.file->SymbolHandle("Rock-08"), kGrfNone);
    EXPECT_EQ(copy->index, 0);
    EXPECT_EQ(copy->model, rock.model);
    EXPECT_EQ(copy->values, rock.values);
    EXPECT_EQ(copy->valueIndex, rock.valueIndex);
    EXPECT_EQ(copy->category, Category::Normal);
    ExpectNear(copy->position, {11, 2, 3});
    EXPECT_NE(std::find(ObjectList.begin(), ObjectList.end(), copy), ObjectList.end());
    // Moving the copy does not drag the original's linked object.
    MoveInstance(*copy, {0, 0, 0}, true);
    ExpectNear(Named("Glow-00").position, {1, 0, 0});

    // A second copy of an existing name only counts one more reference.
    Instance* glow = DuplicateInstance(Named("Glow-00"), {});
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->name, "Glow-01");
    // An original without values yields a copy without them: no node and index -1.
    EXPECT_EQ(glow->values, nullptr);
    EXPECT_EQ(glow->valueIndex, -1);
}

// The copy must take the original's node pointer and not look the node up by number, because
// numbers may change or be absent while the scene is open.
TEST_F(SceneEditTest, DuplicateLinksTheOriginalsNodeNotWhatItsOldIndexNamesNow) {
    Object("Rock-00");
    Object("Tree-00");
    Build();
    Instance& rock = Named("Rock-00");
    Instance& tree = Named("Tree-00");
    ASSERT_NE(rock.values, nullptr);
    ASSERT_NE(tree.values, nullptr);

    // After a save renumbers the nodes, the tree's node may carry the rock's old index.
    std::swap(rock.values->entryIndex, tree.values->entryIndex);
    Instance* copy = DuplicateInstance(rock, {});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->values, rock.values);

    // Values edited and not yet saved have no index; the copy still shares them.
    rock.values->entryIndex = -1;
    copy = DuplicateInstance(rock, {});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->values, rock.values);
}

// The primary lands three of its own radii in front of the eye along the view direction. The other
// selected objects get the same offset, so their arrangement is kept.
TEST_F(SceneEditTest, WarpPutsThePrimaryAheadOfTheViewerAndKeepsTheArrangement) {
    auto& v = level.values;
    Object("Lamp-00", {v.String("Model00", "Glow-00")});
    level.Place(crate, "Glow-00", -1, {1, 0, 0});
    level.Place(crate, "Rock-00", -1, {50, 50, 0});
    Build();
    Instance& lamp = Named("Lamp-00");
    Instance& rock = Named("Rock-00");
    const float r = lamp.sphere.radius;
    ASSERT_GT(r, 0.0f);

    // Without a viewer nothing moves.
    SelectOnly(&lamp);
    WarpSelected();
    ExpectNear(lamp.position, {0, 0, 0});

    Viewer({100, 200, 10}, {0, 1, 0});
    WarpSelected();  // one object: its linked object follows
    ExpectNear(lamp.position, {100, 200 + 3 * r, 10});
    ExpectNear(Named("Glow-00").position, {101, 200 + 3 * r, 10});

    Viewer({0, 0, 0}, {1, 0, 0});
    AddToSelection(&rock);
    WarpSelected();  // two objects: same offset for both, links stay
    ExpectNear(lamp.position, {3 * r, 0, 0});
    // The lamp moves by (3r - 100, -200 - 3r, -10); adding that to the rock's (50, 50, 0) gives
    // the values expected here.
    ExpectNear(rock.position, {-50 + 3 * r, 50 - 200 - 3 * r, -10});
    // With several objects selected the links are not followed, so the glow remains where the
    // first warp left it.
    ExpectNear(Named("Glow-00").position, {101, 200 + 3 * r, 10});
}

// The tree is selected first and so is the primary. Its copy lands three radii ahead of the eye,
// and the rock's copy keeps its distance of -2 along x from it, while the originals stay in place.
TEST_F(SceneEditTest, DuplicateSelectedSelectsTheCopiesAheadOfTheViewer) {
    level.Place(crate, "Rock-00", -1, {0, 0, 0});
    level.Place(crate, "Tree", -1, {2, 0, 0});
    Build();
    Instance& rock = Named("Rock-00");
    Instance& tree = Named("Tree");
    Viewer({0, -10, 0}, {0, 1, 0});
    SelectOnly(&tree);
    AddToSelection(&rock);
    const float r = tree.sphere.radius;

    DuplicateSelected();
    const Selection& s = GetSelection();
    ASSERT_EQ(s.members.size(), 2u);
    EXPECT_EQ(s.primary, s.members[0]);
    EXPECT_EQ(s.members[0]->name, "Tree-01");
    EXPECT_EQ(s.members[1]->name, "Rock-01");
    ExpectNear(s.members[0]->position, {0, -10 + 3 * r, 0});
    ExpectNear(s.members[1]->position, {-2, -10 + 3 * r, 0});
    ExpectNear(tree.position, {2, 0, 0});
    EXPECT_EQ(Instances.size(), 4u);

    // An empty selection copies nothing.
    SelectOnly(nullptr);
    DuplicateSelected();
    EXPECT_EQ(Instances.size(), 4u);
}

// Whether an object counts as a last copy is judged by its name: "Rock-00" and "Tree" stay, the
// former even though "Rock-01" is selected with it. Two objects are refused, yet one message
// covers both.
TEST_F(SceneEditTest, DeleteKeepsLastCopiesAndWarnsOnce) {
    for (const char* name : {"Rock-00", "Rock-01", "Tree", "Bush-05", "Bush-00x"})
        level.Place(crate, name, -1);
    Build();
    SelectOnly(&Named("Rock-00"));
    for (const char* name : {"Rock-01", "Tree", "Bush-05"})
        AddToSelection(&Named(name));
    // The jump-back stack of the object window must not keep what was deleted.
    Instance* kept = &Named("Rock-00");
    // The stack holds plain pointers, so entries for deleted objects would dangle. Two of the
    // three are about to be deleted, on either side of the one that stays.
    PreviousObjects = {&Named("Rock-01"), kept, &Named("Bush-05")};

    DeleteSelected();
    EXPECT_THAT(PreviousObjects, ::testing::ElementsAre(kept));
    EXPECT_EQ(FindInstanceByName("Rock-01"), nullptr);
    EXPECT_EQ(FindInstanceByName("Bush-05"), nullptr);
    EXPECT_NE(FindInstanceByName("Rock-00"), nullptr);
    EXPECT_NE(FindInstanceByName("Tree"), nullptr);
    EXPECT_EQ(Instances.size(), 3u);
    EXPECT_EQ(ObjectList.size(), 3u);
    // The selection is emptied completely, including the two objects that were refused.
    EXPECT_TRUE(GetSelection().members.empty());
    EXPECT_EQ(GetSelection().primary, nullptr);
    const auto boxes = platform.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "One or more objects were not deleted, because currently GrellView cannot "
              "delete the last\ncopy of an object. (Usually those ending in \"-00\", or "
              "without \"-[number]\" at all.)");
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_EQ(boxes[0].owner, MsgOwner::MainWindow);

    // "-00x" is not "-00": it is deleted, without a message.
    SelectOnly(&Named("Bush-00x"));
    DeleteSelected();
    EXPECT_EQ(FindInstanceByName("Bush-00x"), nullptr);
    // The count is still the one from the first deletion, so this one showed no box.
    EXPECT_EQ(platform.MessageBoxes().size(), 1u);
}

}  // namespace
