// The selection changes that the object window follows: choosing exactly one object, adding
// one, and refreshing the object window's report after either.
//
// The object window itself belongs to the window above this layer; it tells the selection
// whether it is open and which report (V: script values, B: object and model) it shows.
// Until it does, the window counts as closed and RefreshObjectWindow does nothing.
#pragma once

#include <functional>

struct Instance;

// `primary` becomes `instance` (or none), the members become just it (or nothing), the
// picked triangle is forgotten; then the object window is refreshed.
void SelectOnly(Instance* instance);
// Adds `instance` to the members (once); it becomes primary when there is none. Then the
// object window is refreshed. A null instance changes nothing but the refresh.
void AddToSelection(Instance* instance);

// Only while the object window is open: clears it and shows the primary's report when one
// object is selected, "No selection" when none is, "Multiple selected" for more.
void RefreshObjectWindow();

struct ObjectWindowState {
    std::function<bool()> exists;  // the object window is open
    std::function<char()> mode;    // 'V' or 'B'
};
void SetObjectWindowState(ObjectWindowState state);
// Forgets the installed state (the window counts as closed again).
void ResetObjectWindowState();
