/*
 * Prints an object's script values as text into the object window, and reads the edited text back
 * into the same value node. Applying runs in stages: find the group in the window text, parse it
 * into a separate node, check its name, then overwrite the live node inside one edit step and
 * print it again. Printing records which node was shown and whether its text was cut, and applying
 * refuses a node whose last printout was cut. Window and camera are reached through installed
 * hooks, each tested before it is called.
 */
#include "scene/object_window_logic.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/log.h"
#include "platform/platform.h"
#include "scene/edit_history.h"
#include "scene/instance.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/value_text_parse.h"
#include "scene/value_text_print.h"
#include "scene/value_tree.h"
#include "support/ascii_case.h"

namespace {

// One print to the object window keeps this many characters.
constexpr size_t kPrintLimit = 4095;

// The local static is built on first use, so hooks can be installed even while other static
// objects are still being initialised.
ObjectWindowHooks& Hooks() {
    static ObjectWindowHooks hooks;
    return hooks;
}

// The group the window shows at the moment, and whether its printout was cut. A cut
// printout must not be applied: the parser would accept the shortened group (a group may
// end at the end of the text) and the cut-off members or digits would be lost.
const ValueNode* g_lastPrinted = nullptr;
bool g_lastPrintCut = false;

void ErrorBox(const char* text) {
    ShowBox(MsgOwner::ObjectWindow, "ERROR", text);
}

void PrintNoEntry(const Instance& instance) {
    ObjectWindowPrint("\nNo valuetable entry for instance %d \"%s\".\n", instance.index,
                      instance.name.c_str());
}

// The nearest position at or before `end` where "group " begins (any case), if any.
std::optional<size_t> FindGroupKeywordBefore(std::string_view text, size_t end) {
    constexpr std::string_view kKeyword = "group ";
    if (end < kKeyword.size())
        return std::nullopt;
    // Starts where the whole keyword still fits before `end`: with `end` 10 and a keyword of 6
    // characters, the first start tried is 4, then 3 down to 0. The decrement inside the condition
    // lets the unsigned index reach 0 without wrapping in the body.
    for (size_t start = end - kKeyword.size() + 1; start-- > 0;) {
        if (EqualsIgnoringCase(text.substr(start, kKeyword.size()), kKeyword))
            return start;
    }
    return std::nullopt;
}

}  // namespace

void SetObjectWindowHooks(ObjectWindowHooks hooks) {
    Hooks() = std::move(hooks);
}

void PrintValueTable(const Instance& instance) {
    // An entry index whose group the tree lacks has nothing to print either.
    if (instance.valueIndex < 0 || !instance.values) {
        PrintNoEntry(instance);
    } else {
        ObjectWindowPrint("\nValueTable for instance %d \"%s\":\n", instance.index,
                          instance.name.c_str());
        std::string text;
        // Asking for one character more than the window keeps tells a text of exactly 4095
        // characters, which is whole, from a longer one, which is cut.
        PrintNode(*instance.values, text, false, 0, kPrintLimit + 1);
        g_lastPrinted = instance.values;
        g_lastPrintCut = text.size() > kPrintLimit;
        // The printed values are data, never a format.
        ObjectWindowPrint("%s", text.c_str());
    }
    ObjectWindowScrollTop();
}

void ApplyValues(Instance& instance) {
    if (instance.valueIndex < 0 || !instance.values) {
        PrintNoEntry(instance);
        return;
    }
    if (g_lastPrintCut && g_lastPrinted == instance.values) {
        ErrorBox(
            "Failed to parse new values.\nThe values are too long to be shown in full, so "
            "they cannot be\nupdated here without losing the part that is not shown.");
        return;
    }

    // Without a text hook the text is empty, so the call ends at the missing brace message.
    const ObjectWindowHooks& hooks = Hooks();
    const std::string text = hooks.windowText ? hooks.windowText() : std::string();
    const size_t brace = text.find('{');
    if (brace == std::string::npos) {
        ErrorBox("Failed to parse new values.\nMissing opening brace ('{')");
        return;
    }
    const std::optional<size_t> groupStart = FindGroupKeywordBefore(text, brace);
    if (!groupStart) {
        ErrorBox("Failed to parse new values.\nMissing \"group <ObjectName>\"");
        return;
    }

    ValueTextReader reader(std::string_view(text).substr(*groupStart));
    // Parsing fills a separate node, so a syntax error or a changed group name leaves the live
    // values untouched.
    auto parsed = std::make_unique<ValueNode>();
    if (!ParseNode(reader, *parsed)) {
        // The reader counts from the start of the group, the window from the start of its text: a
        // group at 40 with the reader at 25 selects from 65 to the end of that line.
        const size_t from = *groupStart + reader.Position();
        size_t to = text.find_first_of("\r\n", from);
        if (to == std::string::npos)
            to = text.size();
        if (hooks.selectText)
            hooks.selectText(from, to);
        ErrorBox(
            "Failed to parse new values.\nError was encountered on or just before\nthe "
            "highlighted line, or at the end of file.");
        return;
    }
    if (parsed->name != instance.values->name) {
        ErrorBox(
            "Failed to parse new values.\nThere could be a missing '{', or the name of the\nmain "
            "group has changed, which it isn't allowed to.");
        return;
    }
    // The old values must be copied before the overwrite, because the edit history takes both the
    // old and the new node. The live node is changed in place, so pointers to it, such as the
    // instance's own, stay valid.
    auto before = std::make_unique<ValueNode>();
    AssignNode(*before, *instance.values);
    BeginEdit("Update Values");
    AssignNode(*instance.values, *parsed);
    NoteValuesChange(*instance.values, std::move(before), std::move(parsed));
    EndEdit();
    OpenObjectWindow();
    // Printing again also renews the cut flag, since the new values may have grown past the limit.
    PrintValueTable(instance);
}

// Steps back from the object against the view direction by three radii: position (10, 0, 0),
// radius 2 and forward (0, 1, 0) give (10, -6, 0).
Vec3 JumpPosition(const Instance& instance, const Vec3& forward) {
    return instance.position - (3.0f * instance.sphere.radius) * forward;
}

void JumpTo(const Instance& instance) {
    const ObjectWindowHooks& hooks = Hooks();
    const Vec3 forward = hooks.cameraForward ? hooks.cameraForward() : Vec3{0.0f, 1.0f, 0.0f};
    if (hooks.setCameraPosition)
        hooks.setCameraPosition(JumpPosition(instance, forward));
}

std::string SelectedObjectWindowText() {
    const ObjectWindowHooks& hooks = Hooks();
    return hooks.selectedText ? hooks.selectedText() : std::string();
}

// The print record goes too, so a later node at the same address is not mistaken for one whose
// printout was cut.
void ResetObjectWindowLogic() {
    Hooks() = ObjectWindowHooks{};
    g_lastPrinted = nullptr;
    g_lastPrintCut = false;
}
