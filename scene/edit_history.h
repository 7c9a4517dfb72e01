// Undo and redo of the scene's edits.
//
// An edit command opens a step (BeginEdit), does its work through the scene's usual
// functions, and closes it (EndEdit). While a step is open those functions record what
// they change as small change records: the placement setters note each instance's
// placement before its first change, a duplicate notes the copy it added (and the name it
// added to the block file), a delete hands the deleted instance over instead of destroying
// it, and "Update Values" notes the group before and after. One right-button drag, one key
// press or one menu command is one step. Steps opened inside an open step join it.
//
// Promises:
// - Undo puts back exactly what the step changed, in reverse order: placements, list
//   positions (a deleted instance comes back as the same object, in the same slots of
//   `Instances`, `ObjectList` and its terrain group), block-file names with their reference
//   counts and the values of the group. Redo repeats it forwards. So a save after undoing
//   every step writes the level as an untouched one would be saved, byte for byte.
// - The selection is put back as it was before the step (undo) or after it (redo).
// - The history is bounded: at most kMaxEditSteps steps and about kMaxEditBytes bytes of
//   records; the oldest steps go first, the newest always stays.
// - A new step drops the steps that were undone (they can no longer be redone).
// - Undo and redo refuse while a step is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct Instance;
struct ValueNode;

inline constexpr size_t kMaxEditSteps = 1000;
inline constexpr size_t kMaxEditBytes = size_t{256} << 20;

// Opens a step named `label` ("Move", "Delete", ...), or joins the step already open.
void BeginEdit(const char* label);
// Closes the step opened by the matching BeginEdit. A step that changed nothing is dropped.
void EndEdit();
// A step is open.
bool EditOpen();

// Records, made by the scene's edit functions; each does nothing while no step is open.
//
// Called by the placement setters before they change the instance.
void NotePlacementChange(Instance& instance);
// A copy made by a duplicate: `nameHandle` is what AddSymbolRef gave for its name and
// `counterBefore` the block file's handle counter before that call.
void NoteInstanceAdded(Instance& copy, uint32_t nameHandle, uint32_t counterBefore);
// Deletes `instance`: with a step open it leaves the lists and is kept by the step, so
// undo can bring it back; without one it is destroyed (DeleteInstance).
void RemoveInstance(Instance* instance);
// The group `node` was replaced: `before` and `after` are copies of its old and new content.
void NoteValuesChange(ValueNode& node, std::unique_ptr<ValueNode> before,
                      std::unique_ptr<ValueNode> after);

// The user's side.
bool CanUndo();
bool CanRedo();
// The name of the step Undo / Redo would take back or repeat ("" when there is none).
std::string UndoLabel();
std::string RedoLabel();
// Take back or repeat one step; false when there is none (or a step is open).
bool Undo();
bool Redo();

// Whether the scene differs from the last save or load: some steps were done or undone
// since, or the state of that save can no longer be reached through the history.
bool HasUnsavedChanges();
// The current state is the saved one (after a successful save).
void MarkEditsSaved();

// Forgets every step (destroying the instances deleted steps kept) and counts the current
// state as saved: at a load and when the level is released.
void ClearEditHistory();
// The number of steps held (done and undone) and the estimate of their bytes.
size_t EditStepCount();
size_t EditHistoryBytes();
// Tests: other bounds than kMaxEditSteps and kMaxEditBytes (0 restores each default).
void SetEditHistoryLimits(size_t steps, size_t bytes);
