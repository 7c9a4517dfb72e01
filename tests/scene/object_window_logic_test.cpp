/*
 * Runs the object window's print, apply and jump functions against a fake edit box and a scripted
 * platform, then checks the printed text, value nodes, selection, camera and message boxes. The
 * fixture installs a sink that collects output and hooks that feed the functions from plain
 * members, so a test steers them by setting those members. A typical apply test prints a group,
 * stores a changed copy of the text in `edited`, calls ApplyValues and compares the group with its
 * earlier printout. Sink, hooks, selection, jump stack and instances are global state, so the
 * fixture's destructor resets them before the next test starts.
 */
#include "scene/object_window_logic.h"

#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "levelfiles/model.h"
#include "platform/log.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/object_jump.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "scene/value_text_print.h"
#include "scene/value_tree.h"
#include "value_test_util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The object window's edit box: keeps the text as the window would, with "\r\n" line ends.
class WindowSink : public ObjectWindowSink {
public:
    // Starts a fresh page but leaves both counters running, so a test that counts openings has to
    // compare with an earlier count.
    void Open() override {
        text.clear();
        inserts.clear();
        ++opens;
    }
    void Insert(const std::string& t) override {
        text += t;
        // Each call is also kept as its own entry, because the joined text cannot show where one
        // insert ended and the next began.
        inserts.push_back(t);
    }
    void ScrollTop() override { ++scrolls; }

    std::string text;
    std::vector<std::string> inserts;
    int opens = 0;
    int scrolls = 0;
};

// Printed() ends lines with a bare "\n" while the sink holds "\r\n", so sink text passes through
// here before the two are compared or measured.
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Replaces the first `from` in `text` (which must be there) by `to`.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. The test runs on
    // after a miss, so the check below keeps replace() from throwing on npos.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class ObjectWindowLogicTest : public ::testing::Test {
protected:
    // `platform` is declared before `scope`, so it is already constructed here and is destroyed
    // after it.
    ObjectWindowLogicTest() : scope(platform) {
        SetObjectWindowSink(&sink);
        ObjectWindowHooks hooks;
        // Without an `edited` text the window reads back exactly what was printed. The lambdas
        // capture `this` and look at the members at call time, so tests can change them after
        // setup, but none may be called once the fixture is gone.
        hooks.windowText = [this] { return edited ? *edited : sink.text; };
        hooks.selectedText = [this] { return selected; };
        // The range is half open: `to` is one past the last highlighted character.
        hooks.selectText = [this](size_t from, size_t to) { highlight = {from, to}; };
        hooks.cameraForward = [this] { return forward; };
        hooks.setCameraPosition = [this](const Vec3& p) { camera = p; };
        SetObjectWindowHooks(std::move(hooks));
        ObjectWindowState state;
        state.exists = [this] { return windowOpen; };
        state.mode = [this] { return mode; };
        SetObjectWindowState(std::move(state));
    }
    // The resets run in the destructor body, while `sink` and `groups` still exist. The selection
    // holds plain pointers to instances, so it is cleared before the scene lists that keep them.
    ~ObjectWindowLogicTest() override {
        ResetObjectWindowLogic();
        ResetObjectJumps();
        ResetObjectWindowState();
        ResetSelection();
        ResetSceneLists();
        SetObjectWindowSink(nullptr);
    }

    // An instance with a script group like the game's: Class, Visible, Diffuse.
    Instance* Scripted(const std::string& name, int32_t index) {
        auto group = Node(ValueType::Group, name);
        // The offset keeps the entry index different from the instance index: instance 7 gets
        // entry 47.
        group->entryIndex = 40 + index;
        Add(*group, Node(ValueType::String, "Class")).stringValue = "CInstance";
        Add(*group, Node(ValueType::Bool, "Visible")).SetBool(false);
        Add(*group, Node(ValueType::Float, "Diffuse")).SetFloat(0.5f);
        Instance* instance = Unscripted(name, index);
        instance->valueIndex = group->entryIndex;
        // The instance only borrows the group. The pointer has to be taken before the move below
        // empties `group`, and it stays good when `groups` grows because only the unique_ptr
        // moves.
        instance->values = group.get();
        groups.push_back(std::move(group));
        return instance;
    }
    // Leaves `values` and `valueIndex` at their defaults, which is what makes the instance count
    // as having no value group.
    Instance* Unscripted(const std::string& name, int32_t index) {
        Instance* instance = CreateInstance();
        instance->name = name;
        instance->index = index;
        instance->model = &model;
        return instance;
    }

    // The values as the window would print them now.
    static std::string Printed(const ValueNode& group) {
        // PrintNode appends to `out` and begins each line with "\n", so the result starts with a
        // line break.
        std::string out;
        PrintNode(group, out, false, 0);
        return out;
    }

    std::vector<MessageBoxRequest> Boxes() const { return platform.MessageBoxes(); }

    WindowSink sink;
    ScriptedPlatform platform;
    ScopedPlatform scope;
    Model model;
    std::vector<std::unique_ptr<ValueNode>> groups;
    // Unset means that nobody has typed in the window.
    std::optional<std::string> edited;
    std::string selected;
    // Optional, because a highlight of zero length at the end of the text differs from no
    // highlight at all.
    std::optional<std::pair<size_t, size_t>> highlight;
    Vec3 forward{0.0f, 1.0f, 0.0f};
    std::optional<Vec3> camera;
    // Closed by default, so selection changes print nothing unless a test opens the window.
    bool windowOpen = false;
    // With 'V' a selected instance is shown as its value table, with 'B' as the instance summary.
    char mode = 'V';
};

}  // namespace

TEST_F(ObjectWindowLogicTest, PrintValueTableShowsTheGroupAsData) {
    Instance* crate = Scripted("crate01", 7);
    // Percent signs must come out unchanged. Used as a format string, this text would make the
    // printer read arguments that were never passed.
    crate->values->members[0]->stringValue = "100%s %d";
    PrintValueTable(*crate);
    EXPECT_THAT(sink.inserts, ElementsAre("\r\nValueTable for instance 7 \"crate01\":\r\n",
                                          "\r\ngroup crate01 = {"
                                          "\r\n    string Class = \"100%s %d\""
                                          "\r\n    bool Visible = false"
                                          "\r\n    float Diffuse = 0.500000"
                                          "\r\n}"));
    EXPECT_EQ(sink.scrolls, 1);
}

TEST_F(ObjectWindowLogicTest, InstancesWithoutAGroupSaySo) {
    Instance* rock = Unscripted("rock", 3);
    Instance* lost = Unscripted("lost", 4);
    lost->valueIndex = 12;  // an index the tree has no group for
    for (Instance* instance : {rock, lost}) {
        sink.Open();
        PrintValueTable(*instance);
        EXPECT_EQ(sink.text, "\r\nNo valuetable entry for instance " +
                                 std::to_string(instance->index) + " \"" + instance->name +
                                 "\".\r\n");
        sink.Open();
        ApplyValues(*instance);
        EXPECT_EQ(sink.text, "\r\nNo valuetable entry for instance " +
                                 std::to_string(instance->index) + " \"" + instance->name +
                                 "\".\r\n");
    }
    EXPECT_EQ(sink.scrolls, 2);  // the print scrolls, the refused apply does not
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ObjectWindowLogicTest, ApplyValuesReplacesTheGroupAndReprints) {
    Instance* crate = Scripted("crate01", 7);
    ValueNode* group = crate->values;
    PrintValueTable(*crate);
    // Keywords are read in any case: TRUE here and Int below print back as true and int.
    std::string text = Edit(sink.text, "bool Visible = false", "bool Visible = TRUE");
    text = Edit(text, "0.500000", "2");
    // The group's own brace is the first one directly after a line break, as member lines are
    // indented, so the new members land inside the group.
    text = Edit(text, "\r\n}", "\r\n    Int Added = -5\r\n    group Sub = {\r\n    }\r\n}");
    // Text before the group and after its closing brace is ignored; so is an earlier
    // "group " that is not followed by the brace.
    edited = "notes: group of crates\r\n" + text + "\r\nleft over";
    const int opensBefore = sink.opens;

    ApplyValues(*crate);

    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(crate->values, group);  // the instance keeps its node; its contents change
    // A successful apply turns the entry index, 47 until now, into -1. Other tests use this as
    // proof that an apply went through.
    EXPECT_EQ(group->entryIndex, -1);
    EXPECT_EQ(Printed(*group),
              "\ngroup crate01 = {"
              "\n    string Class = \"CInstance\""
              "\n    bool Visible = true"
              "\n    float Diffuse = 2.000000"
              "\n    int Added = -5"
              "\n    group Sub = {"
              "\n    }"
              "\n}");
    EXPECT_EQ(sink.opens, opensBefore + 1);
    // Comparing the whole text shows that the old page was cleared before the reprint, not added
    // to.
    EXPECT_EQ(WithoutCr(sink.text), "\nValueTable for instance 7 \"crate01\":\n" + Printed(*group));
    EXPECT_FALSE(highlight);
}

// Applying what the window shows, unedited, changes no value: an empty text and floats that
// six decimals cannot hold included.
TEST_F(ObjectWindowLogicTest, ApplyingTheUneditedTextKeepsEveryValue) {
    Instance* crate = Scripted("crate01", 7);
    Add(*crate->values, Node(ValueType::String, "Mesh"));
    // Prints as 0.000000, and the next value as 0.123457. Parsing those texts would give different
    // floats, so an unchanged field has to keep its stored value.
    Add(*crate->values, Node(ValueType::Float, "Tiny")).SetFloat(3.0e-7f);
    Add(*crate->values, Node(ValueType::Float, "Odd")).SetFloat(0.12345679f);
    const std::string before = Printed(*crate->values);
    PrintValueTable(*crate);
    edited = sink.text;

    ApplyValues(*crate);

    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Printed(*crate->values), before);
    // Three members from Scripted plus the three added above. ASSERT stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(crate->values->members.size(), 6u);
    EXPECT_EQ(crate->values->members[3]->stringValue, "");
    EXPECT_EQ(crate->values->members[4]->FloatValue(), 3.0e-7f);
    EXPECT_EQ(crate->values->members[5]->FloatValue(), 0.12345679f);
}

TEST_F(ObjectWindowLogicTest, ApplyValuesAcceptsAMissingFinalBrace) {
    Instance* crate = Scripted("crate01", 7);
    PrintValueTable(*crate);
    // FALSE leaves the value as it was, so the entry index of -1 is what shows that the text was
    // accepted.
    edited = Edit(Edit(sink.text, "\r\n}", ""), "false", "FALSE");
    ApplyValues(*crate);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(crate->values->members.size(), 3u);
    EXPECT_EQ(crate->values->entryIndex, -1);
}

TEST_F(ObjectWindowLogicTest, ApplyValuesFailuresChangeNothing) {
    const std::string parseError =
        "Failed to parse new values.\nError was encountered on or just before\nthe "
        "highlighted line, or at the end of file.";
    // In the first five cases the highlight runs from the place where parsing stopped to the end
    // of that line: "no" for a bad bool, the tab onwards inside a string, "0.5" where '=' was
    // expected. Text ending after "int Broken =" gives an empty highlight. The last three break
    // the group's opening and highlight nothing.
    struct Case {
        const char* from;
        const char* to;
        std::string message;
        const char* highlighted;  // nullptr: nothing highlighted
    } cases[] = {
        {"bool Visible = false", "bool Visible = no", parseError, "no"},
        {"\"CInstance\"", "\"C\tInstance\"", parseError, "\tInstance\""},
        {"float Diffuse = 0.500000", "float Diffuse 0.5", parseError, "0.5"},
        {"string Class", "text Class", parseError, "text Class = \"CInstance\""},
        {"\r\n}", "\r\n    int Broken =", parseError, ""},
        {"group crate01", "group crate02",
         "Failed to parse new values.\nThere could be a missing '{', or the name of the\nmain "
         "group has changed, which it isn't allowed to.",
         nullptr},
        {"= {", "=", "Failed to parse new values.\nMissing opening brace ('{')", nullptr},
        {"group crate01", "grouped crate01",
         "Failed to parse new values.\nMissing \"group <ObjectName>\"", nullptr},
    };
    Instance* crate = Scripted("crate01", 7);
    const std::string before = Printed(*crate->values);
    for (const Case& c : cases) {
        // Clears the message box of the previous case, so that each case can expect exactly one. A
        // refused apply leaves the group alone, which lets one crate serve the whole loop.
        platform.Reset();
        highlight.reset();
        sink.Open();
        PrintValueTable(*crate);
        const std::string shown = sink.text;
        edited = Edit(shown, c.from, c.to);

        ApplyValues(*crate);

        ASSERT_EQ(Boxes().size(), 1u) << c.to;
        EXPECT_EQ(Boxes()[0].text, c.message) << c.to;
        EXPECT_EQ(Boxes()[0].caption, "ERROR");
        EXPECT_EQ(Boxes()[0].owner, MsgOwner::ObjectWindow);
        EXPECT_EQ(Printed(*crate->values), before) << c.to;
        EXPECT_EQ(sink.text, shown) << "the window is not reprinted";
        if (c.highlighted) {
            ASSERT_TRUE(highlight) << c.to;
            // The offsets count in the window's text with its "\r" characters, so they are applied
            // to `edited` as it is.
            EXPECT_EQ(edited->substr(highlight->first, highlight->second - highlight->first),
                      c.highlighted);
        } else {
            EXPECT_FALSE(highlight) << c.to;
        }
    }
}

// One print shows at most 4095 characters; a group cut that way cannot be applied without
// losing what was cut off, even though the parser would accept the shortened text.
TEST_F(ObjectWindowLogicTest, ACutPrintoutIsShownCutAndNotApplied) {
    Instance* big = Scripted("big", 1);
    // The added lines take 25 to 27 characters each, 7990 in total, well beyond the limit of one
    // print.
    for (int i = 0; i < 300; ++i)
        Add(*big->values, Node(ValueType::Int, "Member" + std::to_string(i))).SetInt(123456);
    PrintValueTable(*big);
    ASSERT_EQ(sink.inserts.size(), 2u);
    // The limit counts characters before the "\r" is added to each line end.
    EXPECT_EQ(WithoutCr(sink.inserts[1]).size(), 4095u);
    EXPECT_EQ(WithoutCr(sink.inserts[1]), Printed(*big->values).substr(0, 4095));

    // `edited` is unset, so the window's text is the cut printout itself.
    ApplyValues(*big);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_THAT(Boxes()[0].text, StartsWith("Failed to parse new values.\n"));
    EXPECT_EQ(Boxes()[0].caption, "ERROR");
    EXPECT_EQ(big->values->members.size(), 303u);

    // A group that fits again can be applied.
    big->values->members.resize(3);
    // The window still shows the cut text, so the smaller group has to be printed again before it
    // can be applied.
    sink.Open();
    PrintValueTable(*big);
    platform.Reset();
    ApplyValues(*big);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(big->values->entryIndex, -1);
}

TEST_F(ObjectWindowLogicTest, JumpPositionBacksOffThreeRadii) {
    Instance* target = Unscripted("target", 1);
    target->position = {10.0f, 20.0f, 30.0f};
    target->sphere.radius = 2.0f;
    forward = {0.6f, 0.8f, 0.0f};
    JumpTo(*target);
    ASSERT_TRUE(camera);
    // The distance is 3 * 2 = 6 against the forward direction, so x moves by 0.6 * 6 = 3.6 and y
    // by 0.8 * 6 = 4.8. Forward has no z part, so z stays at 30.
    EXPECT_FLOAT_EQ(camera->x, 10.0f - 3.6f);
    EXPECT_FLOAT_EQ(camera->y, 20.0f - 4.8f);
    EXPECT_FLOAT_EQ(camera->z, 30.0f);
}

TEST_F(ObjectWindowLogicTest, JumpToNamedObjectFindsTheSelectedNameInAnyCase) {
    Instance* start = Unscripted("start", 0);
    Unscripted("crate01", 1);
    Instance* barrel = Unscripted("Barrel_02", 2);
    Unscripted("barrel_02", 3);  // a later instance of the same name loses
    barrel->position = {1.0f, 2.0f, 3.0f};
    barrel->sphere.radius = 1.0f;
    SelectOnly(start);
    // Any value other than -1 will do; it lets the loop below see that a jump clears the picked
    // triangle.
    GetSelection().pickedTriangle = 5;

    struct Case {
        // Spaces and quotes before the name are skipped and the name ends at the next quote, so
        // the trailing x of the last case is ignored.
        const char* selection;
    } cases[] = {{"\"BARREL_02\""}, {"  \"barrel_02\"  "}, {"Barrel_02"}, {"\"\"Barrel_02\"x"}};
    for (const Case& c : cases) {
        selected = c.selection;
        camera.reset();
        JumpToNamedObject();
        EXPECT_EQ(GetSelection().primary, barrel) << c.selection;
        EXPECT_THAT(GetSelection().members, ElementsAre(barrel));
        EXPECT_EQ(GetSelection().pickedTriangle, -1);
        ASSERT_TRUE(camera) << c.selection;
        // The radius is 1 and forward is +y, so y becomes 2 - 3 = -1. These small whole numbers
        // are exact in float, so plain equality works.
        EXPECT_EQ(*camera, (Vec3{1.0f, -1.0f, 3.0f}));
    }
    // The first jump remembered the start, every later one the barrel itself.
    EXPECT_THAT(PreviousObjects, ElementsAre(start, barrel, barrel, barrel));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ObjectWindowLogicTest, JumpToAnUnknownNameChangesNothing) {
    Instance* start = Unscripted("start", 0);
    SelectOnly(start);
    // The last text yields the name "star": what follows the closing quote is dropped, and the
    // beginning of "start" is not a match.
    for (const char* selection : {"\"nosuch\"", "", "\"star\"t"}) {
        platform.Reset();
        selected = selection;
        JumpToNamedObject();
        ASSERT_EQ(Boxes().size(), 1u) << selection;
        EXPECT_EQ(Boxes()[0].text, "Object not found");
        EXPECT_EQ(Boxes()[0].caption, "Message");
        EXPECT_EQ(Boxes()[0].owner, MsgOwner::MainWindow);
    }
    EXPECT_FALSE(camera);
    EXPECT_EQ(GetSelection().primary, start);
    // The current object is remembered only once a target has been found.
    EXPECT_TRUE(PreviousObjects.empty());
}

TEST_F(ObjectWindowLogicTest, JumpToPreviousPopsTheStackAndSkipsDeletedObjects) {
    Instance* a = Unscripted("a", 0);
    Instance* b = Unscripted("b", 1);
    Instance* c = Unscripted("c", 2);
    Instance* d = Unscripted("d", 3);
    a->position = {1.0f, 0.0f, 0.0f};
    SelectOnly(a);
    for (const char* name : {"b", "c", "d"}) {
        selected = name;
        JumpToNamedObject();
    }
    // The stack holds the objects that were left, oldest first; d is the current one and is not on
    // it.
    ASSERT_THAT(PreviousObjects, ElementsAre(a, b, c));
    // b goes without a ForgetPreviousObject call and c with one. In both cases the jump back has
    // to pass over the object and land on a.
    DeleteInstance(b);
    ForgetPreviousObject(c);  // what the delete command does before destroying an object
    DeleteInstance(c);

    JumpToPrevious();
    EXPECT_EQ(GetSelection().primary, a);
    EXPECT_THAT(GetSelection().members, ElementsAre(a));
    ASSERT_TRUE(camera);
    // The radius of a was never set and the camera ends at its very position, so the distance here
    // is zero.
    EXPECT_EQ(*camera, (Vec3{1.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(PreviousObjects.empty()) << "the object left is not pushed";

    // With nothing to go back to, nothing happens.
    camera.reset();
    JumpToPrevious();
    EXPECT_FALSE(camera);
    EXPECT_EQ(GetSelection().primary, a);
    EXPECT_TRUE(Boxes().empty());
    (void)d;
}

TEST_F(ObjectWindowLogicTest, SelectionChangesRefreshAnOpenWindow) {
    Instance* crate = Scripted("crate01", 7);
    Instance* rock = Unscripted("rock", 8);

    SelectOnly(crate);  // the window is closed: nothing is printed
    EXPECT_EQ(sink.opens, 0);
    EXPECT_TRUE(sink.text.empty());

    windowOpen = true;
    // Selecting the object that is already selected still refreshes the window.
    SelectOnly(crate);
    EXPECT_EQ(sink.opens, 1);
    EXPECT_THAT(sink.text, StartsWith("\r\nValueTable for instance 7 \"crate01\":\r\n"));

    mode = 'B';
    SelectOnly(rock);
    EXPECT_THAT(sink.text, StartsWith("\r\nInstance:     8 \"rock\""));

    // The primary stays the object selected first; the added one only joins the members.
    AddToSelection(crate);
    EXPECT_EQ(sink.text, "Multiple selected");
    EXPECT_EQ(GetSelection().primary, rock);
    AddToSelection(crate);  // already a member: no second reference
    EXPECT_THAT(GetSelection().members, ElementsAre(rock, crate));

    // Null is a valid argument and empties both the primary and the member list.
    SelectOnly(nullptr);
    EXPECT_EQ(sink.text, "No selection");
    EXPECT_EQ(GetSelection().primary, nullptr);
    EXPECT_TRUE(GetSelection().members.empty());

    AddToSelection(rock);  // no primary: the added object becomes it
    EXPECT_EQ(GetSelection().primary, rock);
    EXPECT_THAT(sink.text, HasSubstr("\"rock\""));
}
