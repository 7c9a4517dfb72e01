// The flat script value table: the ".valuetable" block of a level as loaded.
//
// DecodeValueTable fills the program-wide ValueTable with the block's name table and its
// entries in file order; a group refers to its members by entry position. The scene build
// reads class names, flags, colours and heights from it through the lookups below, and the
// level info export prints it. It is never changed after the load: edits go to the
// ValueTree (value_tree.h), so the scene and the export always see the values as loaded.
//
// What the decoder promises about bad blocks:
// - It never reads past the block. Decoding stops at the block's end: a name record whose
//   id is cut off ends the name table, and an entry whose fixed 27-byte header does not fit
//   ends the entry list, so `entries` holds only entries that start inside the block (never
//   more than the block can hold, whatever its counts say). A payload cut by the end keeps
//   what was read (an unread number stays 0, a string ends at the block's end).
// - Negative counts read as 0.
// - Group members are stored as read, positions out of range included; the lookups skip
//   such members. A reader that walks groups recursively must guard against a group that
//   lists itself or an ancestor (the tree decoder breaks such loops; the flat table keeps
//   the block's own numbers).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scene/value_type.h"

class GrfFile;

struct ValueEntry {
    int32_t type = 0;              // type code, sign-extended from 16 bits
    std::string name;              // text of the entry's name id ("" when the id has none)
    uint8_t boolValue = 0;         // a Bool's payload byte as stored (nonzero is true)
    int32_t intValue = 0;          // an Int's payload
    float floatValue = 0.0f;       // a Float's payload
    std::string stringValue;       // a String's payload; empty for every other type
    std::vector<int32_t> members;  // a Group's member entry positions, in stored order
};

struct ValueTable {
    std::map<int32_t, std::string> names;  // name id -> name
    std::vector<ValueEntry> entries;       // index = entry position
};

// The level's table (one per process).
ValueTable& GetValueTable();
// Empties it.
void ResetValueTable();

// Rebuilds the level's table from the block ".valuetable" of `grf`. Without that block it
// sends "\nValuetable not found" to the debugger output and leaves the table empty.
void DecodeValueTable(const GrfFile& grf);
// Rebuilds `table` from the bytes of a ".valuetable" block (see the promises above).
void DecodeValueTable(ValueTable& table, std::span<const uint8_t> block);

// Lookups on the members of group `g` (an entry position) of the level's table. Names are
// compared exactly. A `g` outside the table or an entry that is not a group has no members.
//
// FindMember: the first member, in stored order, named `name`; nullptr if none.
const ValueEntry* FindMember(int32_t g, std::string_view name);
bool HasMember(int32_t g, std::string_view name);
// GetString, GetFloat and GetBool first check `name` against their list of known names
// ("Class", "Mesh", "Model00"; "Diffuse", "DeltaX", "DeltaY"; "Visible", "Tangible",
// "AlwaysFace", "Shadow", "Unlit"). An unknown name shows the message box
// "Warning: Valuetable name not known" (empty caption, OK) every time, and its default is
// "" / 0.0 / false. Then the member is searched; without one the name's default is given.
//
// GetString: the member's stringValue whatever its type ("" for a non-string).
// Defaults: "Class" -> "CInstance", others "".
std::string GetString(int32_t g, std::string_view name);
// GetFloat: a Float's value, an Int's value converted, 0.0 for any other type.
// Defaults: "Diffuse" -> 1.0, others 0.0.
float GetFloat(int32_t g, std::string_view name);
// GetBool: the member's boolValue (so false for a member that is not a Bool).
// Defaults: "Visible" and "Shadow" -> true, others false.
bool GetBool(int32_t g, std::string_view name);
// GetInt: the member's intValue (0 for a member that is not an Int). Without a member:
// message box "Warning: Valuetable name not found" (empty caption, OK) and 0.
int32_t GetInt(int32_t g, std::string_view name);
