// Undo and redo of the scene's edits on a level built in memory, checked through what the
// level save writes.
#include "scene/edit_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "platform/log.h"
#include "platform/temp_dir.h"
#include "scene/instance.h"
#include "scene/instance_placement.h"
#include "scene/level_save.h"
#include "scene/object_jump.h"
#include "scene/object_window_logic.h"
#include "scene/scene_build.h"
#include "scene/scene_build_fixture.h"
#include "scene/scene_edit.h"
#include "scene/scene_edit_fixture.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "scene/value_text_print.h"
#include "scene/value_tree.h"
#include "scene/view_settings.h"

namespace {

// Holds the bytes of both files a level save writes. The defaulted comparison covers the two
// together, so a difference in either the level or the scene file makes two saves unequal.
struct SavedLevel {
    std::string grf, scn;
    bool operator==(const SavedLevel&) const = default;
};

// Every test calls Build first, edits through the same functions the editor uses, then inspects
// the live scene or the files that Save reads back.
class EditHistoryTest : public ::testing::Test {
protected:
    // The scene, the selection and the history are globals, so they are reset before and after
    // each test. A fatal failure here makes the framework skip the test body, while TearDown still
    // runs.
    void SetUp() override {
        ResetEditState();
        ASSERT_TRUE(OpenLog(dir / "debuglog.txt"));
        crate = level.Model("crate");
    }
    void TearDown() override {
        CloseLog();
        ResetEditState();
    }

    // An ordinary object whose group bears its own name, with extra members.
    void Object(const std::string& name, Vec3 at, std::vector<int32_t> members = {}) {
        // The index returned for the value group is handed straight to the placement, which ties
        // the object to the group of the same name.
        level.Place(crate, name, level.Object(name, "CInstance", std::move(members)), at,
                    {0.1f, 0, 0.2f}, 1.5f);
    }
    // A small level: linked objects, copies that can and cannot be deleted, objects without
    // values, and a scene file with blocks the save empties.
    void Build() {
        auto& v = level.values;
        // The two strings name the objects made just below. These are the links through which a
        // warp of Lamp-00 also has to carry Glow-01 and Shade-02.
        Object("Lamp-00", {1, 2, 3},
               {v.String("Model00", "Glow-01"), v.String("DetailShadow", "Shade-02")});
        Object("Glow-01", {1, 2, 4});
        Object("Shade-02", {1, 2, 0}, {v.Int("Height", 2)});
        Object("Rock-00", {5, 5, 0});
        Object("Rock-01", {6, 5, 0}, {v.Float("Diffuse", 0.5f)});
        Object("Rock-02", {7, 5, 0});
        Object("Tree", {9, 1, 0});
        Object("Tree-04", {9, 2, 0}, {v.Bool("Shadow", false)});
        // Index -1 places a crate without a value group, so its values pointer can be null and
        // UpdateValues has to return early for it.
        level.Place(crate, "Crate-01", -1, {3, 3, 3});
        level.Place(crate, "Crate-02", -1, {3, 4, 3});
        scn.AddBlock(7, scn.AddSymbol("Tx", 1), {1, 2, 3});
        scn.AddBlock(7, scn.AddSymbol("keep", 1), {4, 5});
        CurrentLevelFiles().levelName = "level";
        grf = &level.Load();
        // Both files are kept as bytes before any edit. Save starts from these each time, so a
        // comparison of two saves shows only the state of the scene.
        originalGrf = level.grf.Build();
        originalScn = scn.Build();
        BuildScene();
        SetEditBlockFile(grf);
        SceneEditHooks hooks;
        // The height varies with both coordinates, for example 1.0 at x 0, y 4, so a sideways move
        // held to the terrain generally changes z too.
        hooks.terrainHeight = [](float x, float y) { return std::sin(x) + 0.25f * y; };
        // Captures the fixture rather than the values, so a test can assign eye and forward after
        // Build and the next warp sees them. The direction is normalised here because RandomEdit
        // fills it with arbitrary lengths.
        hooks.viewer = [this](Vec3& eye, Vec3& forward) {
            eye = this->eye;
            forward = Normalised(this->forward);
        };
        SetSceneEditHooks(hooks);
        ObjectWindowHooks windowHooks;
        windowHooks.windowText = [this] { return windowText; };
        SetObjectWindowHooks(windowHooks);
    }

    // Saves the level into a folder of its own (a fresh copy of the files as loaded) and
    // reads back what was written.
    SavedLevel Save() {
        // The counter gives save0, save1 and so on, so no save reads or overwrites the result of
        // an earlier one. Only the .grf path is passed on; the .scn lies beside it under the same
        // base name.
        const std::string folder = dir / ("save" + std::to_string(saves++));
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/level.grf", scnPath = folder + "/level.scn";
        EXPECT_TRUE(WriteTestFile(path, originalGrf));
        EXPECT_TRUE(WriteTestFile(scnPath, originalScn));
        EXPECT_TRUE(SaveLevel(*grf, path));
        return {TempDir::ReadFile(path), TempDir::ReadFile(scnPath)};
    }

    Instance& Named(const std::string& name) {
        Instance* inst = FindInstanceByName(name);
        EXPECT_NE(inst, nullptr) << name;
        // A missing name is recorded as a non-fatal failure, and the shared dummy lets the caller
        // go on without dereferencing null.
        static Instance none;
        return inst ? *inst : none;
    }

    // Replaces the group of the primary with its printed text plus one more member.
    void UpdateValues(Instance& inst, int number) {
        if (!inst.values)
            return;
        std::string text;
        PrintNode(*inst.values, text, false, 0);
        // The last brace closes the outermost group, so the new member lands in the group itself
        // and not in a nested one. Text without a brace would make the insert throw.
        const size_t close = text.rfind('}');
        text.insert(close, "    Int Added = " + std::to_string(number) + "\n");
        // ApplyValues gets its text through the window hook, so the string must be stored before
        // the call.
        windowText = text;
        ApplyValues(inst);
    }

    // One random edit of the kinds the window makes; false when it did not apply.
    void RandomEdit(std::mt19937& random) {
        // Gives an index from 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest
        // size; hence the check for an empty object list before the first pick.
        auto pick = [&](size_t n) {
            return std::uniform_int_distribution<size_t>(0, n - 1)(random);
        };
        auto amount = [&] { return std::uniform_real_distribution<float>(-2.0f, 2.0f)(random); };
        if (ObjectList.empty())
            return;
        SelectOnly(ObjectList[pick(ObjectList.size())]);
        // One time in three a second object is drawn, which may be the one already selected, so
        // the script also covers adding a duplicate.
        if (pick(3) == 0)
            AddToSelection(ObjectList[pick(ObjectList.size())]);
        GetViewSettings().constrainToTerrain = pick(4) == 0;
        eye = {amount(), amount(), amount()};
        // The fixed y of 1 keeps the vector from having zero length, whatever the other two
        // amounts are, so it can be normalised.
        forward = {amount(), 1.0f, amount() * 0.1f};
        Selection& selection = GetSelection();
        Instance& primary = *selection.primary;
        switch (pick(7)) {
            case 0: {  // a drag: several moves, one step
                BeginEdit("Move");
                // Taken once before the drag, so all three rounds pass the same flag. The members
                // are copied in each round, which keeps the inner loop valid even if a move
                // changes the selection.
                const bool alone = selection.members.size() == 1;
                for (int i = 0; i < 3; ++i) {
                    const std::vector<Instance*> members = selection.members;
                    const Vec3 by{amount(), amount(), amount()};
                    for (Instance* m : members)
                        MoveInstance(*m, m->position + by, alone);
                }
                EndEdit();
                break;
            }
            case 1:
                BeginEdit("Turn");
                // Two turns inside one bracket: undo has to return to the rotation before the
                // first, not to the one between them.
                SetInstanceRotation(primary, primary.rotation + Vec3{0, amount(), amount()});
                SetInstanceRotation(primary, primary.rotation + Vec3{amount(), 0, 0});
                EndEdit();
                break;
            case 2:
                BeginEdit("Scale");
                // The product is formed in double and then narrowed, so a scale of 1.5 becomes
                // about 1.579.
                SetInstanceScale(primary, static_cast<float>(primary.scale * 1.0526315789473684));
                EndEdit();
                break;
            case 3:
                // This and the cases below open no bracket of their own, because the functions
                // called record their step themselves.
                DuplicateSelected();
                break;
            case 4:
                DeleteSelected();
                break;
            case 5:
                WarpSelected();
                break;
            case 6:
                UpdateValues(primary, static_cast<int>(pick(1000)));
                break;
        }
    }

    TempDir dir;
    ScriptedPlatform platform;
    // Must stay declared after the platform it refers to: members are destroyed in reverse order,
    // so the scope ends while the platform still exists.
    ScopedPlatform scoped{platform};
    SceneLevel level;
    GrfBuilder scn;
    // Points at the file held by the level fixture and is null until Build sets it, so Save and
    // the symbol checks need Build first.
    GrfFile* grf = nullptr;
    uint32_t crate = 0;
    std::vector<uint8_t> originalGrf, originalScn;
    std::string windowText;
    Vec3 eye{}, forward{0, 1, 0};
    int saves = 0;
};

// Runs one random script per seed. A given seed repeats the same edits with the same standard
// library, so a failing script can be run again.
class EditScriptTest : public EditHistoryTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(EditScriptTest, UndoingAllSavesTheUntouchedLevelAndRedoingAllSavesTheEdited) {
    Build();
    const SavedLevel untouched = Save();
    std::mt19937 random(GetParam());
    for (int i = 0; i < 80; ++i)
        RandomEdit(random);
    const SavedLevel edited = Save();
    // Without this check a script that changed nothing would pass all the comparisons below. Some
    // of the 80 edits may have no effect, such as a delete of an object that is kept, so only more
    // than 20 steps are demanded.
    ASSERT_NE(edited, untouched);
    ASSERT_GT(EditStepCount(), 20u);

    size_t undone = 0;
    while (Undo())
        ++undone;
    // The count includes undone steps, so after undoing everything it equals the number of
    // successful undos.
    EXPECT_EQ(undone, EditStepCount());
    EXPECT_TRUE(Save() == untouched);
    while (Redo()) {
    }
    EXPECT_TRUE(Save() == edited);
    // And once more, after the saves in between.
    while (Undo()) {
    }
    EXPECT_TRUE(Save() == untouched);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditScriptTest, ::testing::Values(1u, 7u, 2024u, 99991u));

TEST_F(EditHistoryTest, UndoingADeleteBringsTheObjectBackInItsPlaceSelected) {
    Build();
    Instance* rock = &Named("Rock-01");
    // Records addresses in order, because undo must put the same object back into its old slot.
    // Equal names or values would not show that.
    const std::vector<Instance*> instancesBefore = [] {
        std::vector<Instance*> v;
        for (const auto& i : Instances)
            v.push_back(i.get());
        return v;
    }();
    const std::vector<Instance*> objectsBefore = ObjectList;
    SelectOnly(rock);
    DeleteSelected();
    EXPECT_EQ(FindInstanceByName("Rock-01"), nullptr);
    EXPECT_TRUE(GetSelection().members.empty());
    EXPECT_EQ(UndoLabel(), "Delete");
    EXPECT_TRUE(HasUnsavedChanges());

    ASSERT_TRUE(Undo());
    EXPECT_EQ(FindInstanceByName("Rock-01"), rock);  // the same object, values and all
    ASSERT_EQ(Instances.size(), instancesBefore.size());
    for (size_t i = 0; i < Instances.size(); ++i)
        EXPECT_EQ(Instances[i].get(), instancesBefore[i]) << i;
    EXPECT_EQ(ObjectList, objectsBefore);
    EXPECT_EQ(GetSelection().primary, rock);
    EXPECT_THAT(GetSelection().members, ::testing::ElementsAre(rock));
    // Undoing the only step leads back to the state as loaded, which counts as unchanged.
    EXPECT_FALSE(HasUnsavedChanges());
    EXPECT_EQ(RedoLabel(), "Delete");

    ASSERT_TRUE(Redo());
    EXPECT_EQ(FindInstanceByName("Rock-01"), nullptr);
    EXPECT_FALSE(CanRedo());
}

TEST_F(EditHistoryTest, UndoingADuplicateTakesTheNameBackAndRedoReusesItsHandle) {
    Build();
    const size_t symbols = grf->SymbolCount();
    SelectOnly(&Named("Tree"));
    DuplicateSelected();
    // With Tree-04 already in the level the copy is expected as Tree-05, not under a lower free
    // number.
    Instance* copy = FindInstanceByName("Tree-05");
    ASSERT_NE(copy, nullptr);
    const uint32_t handle = grf->SymbolHandle("Tree-05");
    EXPECT_EQ(grf->SymbolCount(), symbols + 1);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(FindInstanceByName("Tree-05"), nullptr);
    // The duplicate added one symbol for its name. Undo has to take it out again, and redo must
    // give the name the same handle as before.
    EXPECT_EQ(grf->SymbolCount(), symbols);
    EXPECT_EQ(GetSelection().primary, &Named("Tree"));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(FindInstanceByName("Tree-05"), copy);
    EXPECT_EQ(grf->SymbolHandle("Tree-05"), handle);
    EXPECT_EQ(GetSelection().primary, copy);
}

TEST_F(EditHistoryTest, AWarpOfALinkedObjectIsOneStepWithItsLinks) {
    Build();
    Instance& lamp = Named("Lamp-00");
    const Vec3 glow = Named("Glow-01").position, shade = Named("Shade-02").position;
    const Vec3 at = lamp.position;
    SelectOnly(&lamp);
    // Far from the lamp at 1, 2, 3, so the warp is certain to move it and its links visibly.
    eye = {50, 50, 50};
    WarpSelected();
    EXPECT_NE(Named("Glow-01").position, glow);
    EXPECT_EQ(EditStepCount(), 1u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(lamp.position, at);
    EXPECT_EQ(Named("Glow-01").position, glow);
    EXPECT_EQ(Named("Shade-02").position, shade);
}

TEST_F(EditHistoryTest, ValuesComeBackWithTheirEntryIndex) {
    Build();
    Instance& rock = Named("Rock-01");
    std::string before;
    PrintNode(*rock.values, before, false, 0);
    const int32_t index = rock.values->entryIndex;
    UpdateValues(rock, 42);
    // A group read from the window text has entry index -1. Undo must restore the old index as
    // well as the old text, so both are compared.
    EXPECT_EQ(rock.values->entryIndex, -1);
    EXPECT_EQ(UndoLabel(), "Update Values");
    ASSERT_TRUE(Undo());
    std::string after;
    PrintNode(*rock.values, after, false, 0);
    EXPECT_EQ(after, before);
    EXPECT_EQ(rock.values->entryIndex, index);
}

TEST_F(EditHistoryTest, StepsThatChangeNothingAreNotKeptAndNestedStepsJoin) {
    Build();
    BeginEdit("Move");
    EndEdit();
    SelectOnly(&Named("Rock-00"));  // "-00": kept, nothing deleted
    DeleteSelected();
    EXPECT_EQ(EditStepCount(), 0u);
    EXPECT_FALSE(HasUnsavedChanges());

    SelectOnly(&Named("Rock-02"));
    BeginEdit("Move");
    MoveInstance(Named("Rock-02"), {1, 1, 1}, true);
    EXPECT_FALSE(Undo());  // not while a step is open
    // Called while the Move step is open, so it adds no step of its own: the count stays 1, the
    // label stays that of the outer step, and one undo reverts both the move and the copy.
    DuplicateSelected();
    EndEdit();
    EXPECT_EQ(EditStepCount(), 1u);
    EXPECT_EQ(UndoLabel(), "Move");
    ASSERT_TRUE(Undo());
    EXPECT_EQ(FindInstanceByName("Rock-03"), nullptr);
    EXPECT_EQ(Named("Rock-02").position, (Vec3{7, 5, 0}));
}

TEST_F(EditHistoryTest, TheHistoryIsBoundedAndANewStepDropsTheUndoneOnes) {
    Build();
    // A limit of 0 means that bound is off, so here only the number of steps counts.
    SetEditHistoryLimits(5, 0);
    Instance& rock = Named("Rock-02");
    for (int i = 0; i < 8; ++i) {
        BeginEdit("Move");
        SetInstancePosition(rock, {static_cast<float>(i), 0, 0});
        EndEdit();
    }
    EXPECT_EQ(EditStepCount(), 5u);
    int undone = 0;
    while (Undo())
        ++undone;
    EXPECT_EQ(undone, 5);
    // The moves set x to 0 through 7 and the last five are kept. Undoing x = 3 to 7 leaves the 2
    // set by the third move.
    EXPECT_EQ(rock.position, (Vec3{2, 0, 0}));  // the three oldest steps are gone
    EXPECT_TRUE(HasUnsavedChanges());           // the loaded state is out of reach

    Redo();
    // The redo brings back x = 3, and that state is marked as saved. The scale step then drops the
    // four steps still undone, leaving two, and undoing it returns exactly to the mark.
    MarkEditsSaved();
    BeginEdit("Scale");
    SetInstanceScale(rock, 3.0f);
    EndEdit();
    EXPECT_FALSE(CanRedo());
    EXPECT_EQ(EditStepCount(), 2u);
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(HasUnsavedChanges());

    // The bytes bound: every step alone is over it, so only the newest stays.
    SetEditHistoryLimits(0, 1);
    BeginEdit("Move");
    SetInstancePosition(rock, {9, 9, 9});
    EndEdit();
    EXPECT_EQ(EditStepCount(), 1u);
    EXPECT_GT(EditHistoryBytes(), 0u);
}

}  // namespace
