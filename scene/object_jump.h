// The object window's two jump buttons: to the object named by the selected text, and back
// through the stack of objects they left.
#pragma once

#include <vector>

struct Instance;

// The objects the jump buttons left, most recent last (non-owning).
extern std::vector<Instance*> PreviousObjects;

// Jumps to the first instance whose name equals the selected text, ignoring case (quotes
// around the selection are dropped) and selects it; the previous primary is remembered.
void JumpToNamedObject();
// Jumps back to the most recently remembered object and selects it.
void JumpToPrevious();

// Drops every remembered reference to `instance` (call before it is destroyed).
void ForgetPreviousObject(const Instance* instance);

// Empties PreviousObjects (tests start clean).
void ResetObjectJumps();
