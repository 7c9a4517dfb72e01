// The scene build's lookups on one group of the flat value table.
#include <string>

#include "platform/platform.h"
#include "scene/value_table.h"

namespace {

void ValueTableWarning(const char* text) {
    ShowBox(MsgOwner::MainWindow, "", text);
}

void WarnNotKnown() {
    ValueTableWarning("Warning: Valuetable name not known");
}

}  // namespace

const ValueEntry* FindMember(int32_t g, std::string_view name) {
    const ValueTable& table = GetValueTable();
    if (g < 0 || static_cast<size_t>(g) >= table.entries.size())
        return nullptr;
    for (int32_t member : table.entries[g].members) {
        // A position the table does not hold (a damaged block) is no member.
        if (member < 0 || static_cast<size_t>(member) >= table.entries.size())
            continue;
        const ValueEntry& entry = table.entries[member];
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

bool HasMember(int32_t g, std::string_view name) {
    return FindMember(g, name) != nullptr;
}

std::string GetString(int32_t g, std::string_view name) {
    std::string fallback;
    if (name == "Class") {
        fallback = "CInstance";
    } else if (name == "Mesh" || name == "Model00") {
        fallback = "";
    } else {
        WarnNotKnown();
    }
    const ValueEntry* member = FindMember(g, name);
    return member ? member->stringValue : fallback;
}

float GetFloat(int32_t g, std::string_view name) {
    float fallback = 0.0f;
    if (name == "Diffuse") {
        fallback = 1.0f;
    } else if (name == "DeltaX" || name == "DeltaY") {
        fallback = 0.0f;
    } else {
        WarnNotKnown();
    }
    const ValueEntry* member = FindMember(g, name);
    if (!member)
        return fallback;
    if (member->type == ValueType::Float)
        return member->floatValue;
    if (member->type == ValueType::Int)
        return static_cast<float>(member->intValue);
    return 0.0f;
}

bool GetBool(int32_t g, std::string_view name) {
    bool fallback = false;
    if (name == "Visible" || name == "Shadow") {
        fallback = true;
    } else if (name == "Tangible" || name == "AlwaysFace" || name == "Unlit") {
        fallback = false;
    } else {
        WarnNotKnown();
    }
    const ValueEntry* member = FindMember(g, name);
    return member ? member->boolValue != 0 : fallback;
}

int32_t GetInt(int32_t g, std::string_view name) {
    const ValueEntry* member = FindMember(g, name);
    if (!member) {
        ValueTableWarning("Warning: Valuetable name not found");
        return 0;
    }
    return member->intValue;
}
