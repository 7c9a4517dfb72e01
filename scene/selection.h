// The selection: the objects the user has picked, the primary one among them and the
// triangle hit by the last click. Read by the HUD, the object window, the editing commands,
// the 3DS export and the selection highlight; changed by picking, SelectOnly /
// AddToSelection and instance deletion.
//
// `members` never holds an instance twice. Its order is the order in which members were
// added (removal keeps the order of the rest); it is stable but carries no meaning.
// `primary` is not forced to be a member. Every reference is non-owning.
#pragma once

#include <cstdint>
#include <vector>

struct Instance;

struct Selection {
    std::vector<Instance*> members;
    Instance* primary = nullptr;
    int32_t pickedTriangle = -1;  // index of the triangle hit by the last click, or -1
};

// The process-wide selection.
Selection& GetSelection();
// Empty, no primary, no picked triangle.
void ResetSelection();

bool IsSelected(const Selection& selection, const Instance* instance);
// Adds `instance` unless it is already a member (or null); true when it was added.
bool AddMember(Selection& selection, Instance* instance);
// Removes `instance` if it is a member; true when it was one. `primary` is left alone.
bool RemoveMember(Selection& selection, const Instance* instance);
