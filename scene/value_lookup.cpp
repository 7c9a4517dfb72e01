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

namespace {

// The position of the first member of group `g` named `name`, or -1.
int64_t FindMemberPosition(int32_t g, std::string_view name) {
    const ValueEntryList& entries = GetValueTable().entries;
    // The list indexes its entry starts unchecked, so `g` must be bounded here before FindMember
    // reads the entry's type.
    if (g < 0 || static_cast<size_t>(g) >= entries.size())
        return -1;
    // A position the table does not hold (a damaged block) is no member.
    return entries.FindMember(static_cast<size_t>(g), name);
}

}  // namespace

std::optional<ValueEntry> FindMember(int32_t g, std::string_view name) {
    const int64_t at = FindMemberPosition(g, name);
    if (at < 0)
        return std::nullopt;
    // Indexing needs no further check: FindMember passes over positions the list does not hold.
    // This reads the whole entry, a group's member positions included.
    return GetValueTable().entries[static_cast<size_t>(at)];
}

bool HasMember(int32_t g, std::string_view name) {
    // Position 0 is a valid entry, so only a negative result means absent.
    return FindMemberPosition(g, name) >= 0;
}

namespace {

// The member's type and value, for the lookups that read nothing else of it.
std::optional<ValueEntry> FindMemberValue(int32_t g, std::string_view name) {
    const int64_t at = FindMemberPosition(g, name);
    if (at < 0)
        return std::nullopt;
    // ScalarValue leaves `name` and `members` empty, so callers here must use only the type and
    // value fields.
    return GetValueTable().entries.ScalarValue(static_cast<size_t>(at));
}

}  // namespace

std::string GetString(int32_t g, std::string_view name) {
    std::string fallback;
    if (name == "Class") {
        fallback = "CInstance";
    } else if (name == "Mesh" || name == "Model00") {
        fallback = "";
    } else {
        // The warning does not end the lookup: a member with an unlisted name is still found and
        // its value returned.
        WarnNotKnown();
    }
    const std::optional<ValueEntry> member = FindMemberValue(g, name);
    // The fallback covers only a missing member. A "Class" member stored as an Int yields "", not
    // "CInstance".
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
    const std::optional<ValueEntry> member = FindMemberValue(g, name);
    if (!member)
        return fallback;
    if (member->type == ValueType::Float)
        return member->floatValue;
    // An Int 2 gives 2.0; magnitudes above 2^24 may round, as 16777217 becomes 16777216.
    if (member->type == ValueType::Int)
        return static_cast<float>(member->intValue);
    // A "Diffuse" member stored as a Bool ends here with 0.0, not the default 1.0.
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
    const std::optional<ValueEntry> member = FindMemberValue(g, name);
    // Only a Bool payload fills `boolValue`, so "Visible" stored as Int 1 gives false although its
    // default is true.
    return member ? member->boolValue != 0 : fallback;
}

int32_t GetInt(int32_t g, std::string_view name) {
    const std::optional<ValueEntry> member = FindMemberValue(g, name);
    if (!member) {
        ValueTableWarning("Warning: Valuetable name not found");
        return 0;
    }
    // A Float 3.0 gives 0 here without a message, since its payload went to `floatValue`.
    return member->intValue;
}
