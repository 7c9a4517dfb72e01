// The object window's "Update Values" path on any edited text: the search for the group
// keyword before the first brace, the parse, the name check and the replacement of the
// object's group. Whatever the text, the highlight of a failed parse lies inside the text,
// the group keeps its name, and a group that was replaced prints and parses back to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/log.h"
#include "scene/edit_history.h"
#include "scene/instance.h"
#include "scene/object_window_logic.h"
#include "scene/value_text_parse.h"
#include "scene/value_text_print.h"
#include "scene/value_tree.h"
#include "scene/value_type.h"

namespace {

constexpr size_t kMaxInput = 8192;

// The window's text as the object window would hold it.
class TextSink : public ObjectWindowSink {
public:
    void Open() override { text.clear(); }
    void Insert(const std::string& more) override { text += more; }
    void ScrollTop() override {}
    std::string text;
};

std::unique_ptr<ValueNode> Member(ValueType type, const char* name) {
    auto node = std::make_unique<ValueNode>();
    node->type = ValueTypeCode(type);
    node->name = name;
    return node;
}

// The object's group before the edit: a few members of every kind.
std::unique_ptr<ValueNode> StartGroup() {
    auto group = Member(ValueType::Group, "Crate-01");
    auto cls = Member(ValueType::String, "Class");
    cls->stringValue = "CInstance";
    group->members.push_back(std::move(cls));
    auto visible = Member(ValueType::Bool, "Visible");
    visible->SetBool(true);
    group->members.push_back(std::move(visible));
    auto diffuse = Member(ValueType::Float, "Diffuse");
    diffuse->SetFloat(0.5f);
    group->members.push_back(std::move(diffuse));
    group->members.push_back(Member(ValueType::Group, "Inner"));
    return group;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPlatform();
    if (size > kMaxInput)
        return 0;
    const std::string edited(reinterpret_cast<const char*>(data), size);

    static TextSink sink;
    SetObjectWindowSink(&sink);
    sink.text.clear();
    bool selected = false;
    size_t from = 0, to = 0;
    ObjectWindowHooks hooks;
    hooks.windowText = [&] { return edited; };
    hooks.selectText = [&](size_t a, size_t b) {
        selected = true;
        from = a;
        to = b;
    };
    SetObjectWindowHooks(hooks);

    std::unique_ptr<ValueNode> group = StartGroup();
    std::string before;
    PrintNode(*group, before, false, 0);
    Instance instance;
    instance.name = "Crate-01";
    instance.valueIndex = 3;
    instance.values = group.get();
    ApplyValues(instance);

    if (selected)
        CHECK(from <= to && to <= edited.size());
    CHECK(group->name == "Crate-01");
    CHECK(group->type == ValueTypeCode(ValueType::Group));

    // What the window shows now reads back as the same group.
    std::string printed;
    PrintNode(*group, printed, false, 0);
    ValueTextReader reader(printed);
    ValueNode reread;
    const bool reparsed = ParseNode(reader, reread);
    // A replaced group came from the parser, so all of it is text the parser accepts.
    if (printed != before)
        CHECK(reparsed);
    if (reparsed) {
        std::string again;
        PrintNode(reread, again, false, 0);
        CHECK(again == printed);
    }
    // An applied edit is an undo step; each input starts with none.
    ClearEditHistory();
    ResetObjectWindowLogic();
    SetObjectWindowSink(nullptr);
    return 0;
}
