/*
 * Checks how instances are created, listed, deleted and released, and how each change reaches the
 * other lists. Instances owns the objects, while the object list, the terrain groups and the
 * selection hold plain pointers to them, so a delete has to clear those references as well. All of
 * these are globals, which the fixture resets around each test, along with the shadow hooks that
 * are told before an instance is destroyed.
 */
#include <gmock/gmock.h>

#include "scene/instance.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class InstanceListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSceneLists();
        ResetSelection();
        SetInstanceShadowHooks({});
    }
    void TearDown() override {
        // Hooks set by a test capture its locals by reference, and those are gone by now. They are
        // removed first so that nothing in the resets can call them.
        SetInstanceShadowHooks({});
        ResetSceneLists();
        ResetSelection();
    }

    // Creates named instances, all in the object list.
    std::vector<Instance*> Make(std::initializer_list<const char*> names) {
        std::vector<Instance*> out;
        for (const char* name : names) {
            // The pointers handed out stay valid when the lists are reordered, because Instances
            // holds each object through an owning pointer and moves only that.
            Instance* i = CreateInstance();
            i->name = name;
            SetInObjectList(i, true);
            out.push_back(i);
        }
        return out;
    }

    static std::vector<std::string> Names(const std::vector<Instance*>& list) {
        std::vector<std::string> out;
        for (const Instance* i : list)
            out.push_back(i->name);
        return out;
    }
    static std::vector<std::string> InstanceNames() {
        std::vector<std::string> out;
        for (const auto& i : Instances)
            out.push_back(i->name);
        return out;
    }
};

TEST_F(InstanceListsTest, NewInstanceHasTheDocumentedInitialState) {
    Instance* i = CreateInstance();
    ASSERT_EQ(Instances.size(), 1u);
    EXPECT_EQ(Instances[0].get(), i);
    EXPECT_EQ(i->shadowDirty, 0);
    EXPECT_EQ(i->alwaysFace, 0);
    EXPECT_EQ(i->castsShadow, 0);
    EXPECT_EQ(i->unlit, 0);
    EXPECT_EQ(i->excluded, 0);
    EXPECT_EQ(i->nonVisible, 0);
    EXPECT_EQ(i->category, Category::Normal);
    EXPECT_EQ(i->values, nullptr);
    EXPECT_EQ(i->shadowTexture, nullptr);
    // The box starts inside out, so the first vertex taken into the minimum and maximum sets both
    // ends.
    EXPECT_EQ(i->boundsMin, (Vec3{1e20f, 1e20f, 1e20f}));
    EXPECT_EQ(i->boundsMax, (Vec3{-1e20f, -1e20f, -1e20f}));
    EXPECT_EQ(i->sphere.centre, (Vec3{1e20f, 1e20f, 1e20f}));
    EXPECT_EQ(i->sphere.radius, 0.0f);
    EXPECT_THAT(ObjectList, IsEmpty()) << "creating does not list it";
    EXPECT_EQ(TerrainObjectExtent.min, (Vec3{1e20f, 1e20f, 1e20f}));
    EXPECT_EQ(TerrainObjectExtent.max, (Vec3{-1e20f, -1e20f, -1e20f}));
}

TEST_F(InstanceListsTest, SetInObjectListAddsOnceAndRemovesWithTheLastTakingTheSlot) {
    auto v = Make({"A", "B", "C", "D"});
    SetInObjectList(v[1], true);
    EXPECT_THAT(Names(ObjectList), ElementsAre("A", "B", "C", "D"));
    SetInObjectList(v[1], false);
    // B leaves slot 1 and D, the last, moves into it, so a removal needs no shifting but changes
    // the order. Adding B again puts it at the end, not in its old slot.
    EXPECT_THAT(Names(ObjectList), ElementsAre("A", "D", "C"));
    SetInObjectList(v[1], false);  // not listed: nothing changes
    EXPECT_THAT(Names(ObjectList), ElementsAre("A", "D", "C"));
    SetInObjectList(v[1], true);
    EXPECT_THAT(Names(ObjectList), ElementsAre("A", "D", "C", "B"));
}

TEST_F(InstanceListsTest, DeletingMovesTheLastInstanceIntoTheFreedPlace) {
    auto v = Make({"A", "B", "C", "D"});
    DeleteInstance(v[1]);
    EXPECT_THAT(InstanceNames(), ElementsAre("A", "D", "C"));
    EXPECT_THAT(Names(ObjectList), ElementsAre("A", "D", "C"));
    // After the first delete C stands last, so nothing has to be moved into its place.
    DeleteInstance(v[2]);  // the last element is the one removed: C
    EXPECT_THAT(InstanceNames(), ElementsAre("A", "D"));
}

TEST_F(InstanceListsTest, DeletingATerrainInstanceKeepsTheOrderOfItsGroup) {
    auto v = Make({"A", "B", "C", "D"});
    for (Instance* i : v) {
        i->category = Category::Terrain;
        SetInObjectList(i, false);
    }
    TerrainGroups[1] = {v[0], v[1], v[2]};
    // B is in two groups, and the delete has to take it out of both.
    TerrainGroups[2] = {v[3], v[1]};
    DeleteInstance(v[1]);
    EXPECT_THAT(Names(TerrainGroups[1]), ElementsAre("A", "C"));
    EXPECT_THAT(Names(TerrainGroups[2]), ElementsAre("D"));

    // A non-terrain instance is never looked for in the groups (compared by address only:
    // the reference left behind dangles).
    v[0]->category = Category::Normal;
    // Keeps the address for the comparison after the object is destroyed; it must not be followed.
    // The groups are cleared at the end so that no later code meets the dangling entry.
    const Instance* a = v[0];
    DeleteInstance(v[0]);
    EXPECT_THAT(TerrainGroups[1], ElementsAre(a, v[2]));
    TerrainGroups.clear();
}

TEST_F(InstanceListsTest, DeletingThePrimaryMakesTheFirstRemainingMemberPrimary) {
    auto v = Make({"A", "B", "C"});
    Selection& s = GetSelection();
    s.members = {v[0], v[1], v[2]};
    s.primary = v[0];
    s.pickedTriangle = 12;
    DeleteInstance(v[0]);
    EXPECT_THAT(Names(s.members), ElementsAre("B", "C"));
    EXPECT_EQ(s.primary, v[1]);
    // The picked triangle belongs to the old primary, so it goes back to -1 when the primary
    // changes, and also when the last member is deleted.
    EXPECT_EQ(s.pickedTriangle, -1);

    // Deleting a member that is not primary leaves primary and triangle alone.
    s.pickedTriangle = 5;
    DeleteInstance(v[2]);
    EXPECT_THAT(Names(s.members), ElementsAre("B"));
    EXPECT_EQ(s.primary, v[1]);
    EXPECT_EQ(s.pickedTriangle, 5);

    DeleteInstance(v[1]);
    EXPECT_THAT(s.members, IsEmpty());
    EXPECT_EQ(s.primary, nullptr);
    EXPECT_EQ(s.pickedTriangle, -1);
}

TEST_F(InstanceListsTest, DeletingTellsTheShadowsBeforeDestroying) {
    auto v = Make({"A", "B"});
    std::vector<std::string> calls;
    // The first hook invalidates and the second releases, in that order. Both read the name, so
    // the instance must still be alive when they run.
    SetInstanceShadowHooks({
        [&](Instance& i) { calls.push_back("invalidate " + i.name); },
        [&](Instance& i) { calls.push_back("release " + i.name); },
    });
    DeleteInstance(v[0]);
    EXPECT_THAT(calls, ElementsAre("invalidate A", "release A"));

    // An instance that is in no list is neither found nor destroyed.
    Instance stray;
    stray.name = "stray";
    DeleteInstance(&stray);
    EXPECT_THAT(calls, ElementsAre("invalidate A", "release A"));
    EXPECT_THAT(InstanceNames(), ElementsAre("B"));
}

TEST_F(InstanceListsTest, ReleaseInstancesEmptiesEveryListAndTellsTheShadows) {
    auto v = Make({"A", "B"});
    v[1]->category = Category::Terrain;
    TerrainGroups[1] = {v[1]};
    // Moved off its empty value so that the check at the end can tell whether the release resets
    // it.
    TerrainObjectExtent.min = {0, 0, 0};
    int released = 0;
    SetInstanceShadowHooks({[](Instance&) {}, [&](Instance&) { ++released; }});
    ReleaseInstances();
    // B is in the object list and in a terrain group, yet the count is 2: the release hook runs
    // once per instance, not once per list entry.
    EXPECT_EQ(released, 2);
    EXPECT_THAT(Instances, IsEmpty());
    EXPECT_THAT(ObjectList, IsEmpty());
    EXPECT_THAT(TerrainGroups, IsEmpty());
    EXPECT_EQ(TerrainObjectExtent.min, (Vec3{1e20f, 1e20f, 1e20f}));
}
