/*
 * Holds the one shared selection and edits the member list of whichever selection it is given,
 * searching linearly by address.
 */
#include "scene/selection.h"

#include <algorithm>

static Selection gSelection;

Selection& GetSelection() {
    return gSelection;
}

void ResetSelection() {
    gSelection = Selection{};
}

bool IsSelected(const Selection& selection, const Instance* instance) {
    return std::find(selection.members.begin(), selection.members.end(), instance) !=
           selection.members.end();
}

bool AddMember(Selection& selection, Instance* instance) {
    if (!instance || IsSelected(selection, instance))
        return false;
    selection.members.push_back(instance);
    return true;
}

// Erasing shifts the later members down, so code that removes while looping must not keep
// iterators into the list.
bool RemoveMember(Selection& selection, const Instance* instance) {
    auto it = std::find(selection.members.begin(), selection.members.end(), instance);
    if (it == selection.members.end())
        return false;
    selection.members.erase(it);
    return true;
}
