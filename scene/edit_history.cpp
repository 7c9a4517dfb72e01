/*
 * Keeps a list of closed steps split by `done`: those before it can be undone, those from it on
 * redone. The outermost BeginEdit snapshots the selection and level state, the recording functions
 * append change objects to the open step, and the outermost EndEdit finishes them, drops the empty
 * ones and files the step. Undo and Redo walk one step's changes backwards or forwards and restore
 * the selection last. A change that takes an instance out of the lists owns it, so dropping a step
 * can destroy instances. All state sits in one static History without locking.
 */
#include "scene/edit_history.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "levelfiles/grf_file.h"
#include "scene/instance.h"
#include "scene/instance_placement.h"
#include "scene/level_state.h"
#include "scene/object_jump.h"
#include "scene/scene_edit.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "scene/value_tree.h"

namespace {

// One thing a step changed; undone in reverse order, redone in order.
class Change {
public:
    // Steps delete their changes through this base, and a change may own an instance that has to
    // go with it.
    virtual ~Change() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // Called when the step closes; false when the change turned out to change nothing.
    virtual bool Finish() { return true; }
    virtual size_t Bytes() const = 0;
};

struct Placement {
    Vec3 position{};
    Vec3 rotation{};
    float scale = 1.0f;

    bool operator==(const Placement&) const = default;
};

Placement PlacementOf(const Instance& instance) {
    return {instance.position, instance.rotation, instance.scale};
}

// Scale and rotation are set only when they differ; the position is set in any case, and last.
void Place(Instance& instance, const Placement& p) {
    // Through the setters, so bounds and shadows follow; no step is open here.
    if (instance.scale != p.scale)
        SetInstanceScale(instance, p.scale);
    if (!(instance.rotation == p.rotation))
        SetInstanceRotation(instance, p.rotation);
    SetInstancePosition(instance, p.position);
}

// The placements of the instances moved, turned or scaled, before and after.
class PlacementChange final : public Change {
public:
    bool Holds(const Instance& instance) const {
        return std::any_of(records_.begin(), records_.end(),
                           [&](const Record& r) { return r.instance == &instance; });
    }
    // `after` keeps its defaults until Finish fills it in.
    void Add(Instance& instance) { records_.push_back({&instance, PlacementOf(instance), {}}); }
    // Reads the end placement once, when the step closes, so a long drag still costs one record
    // per instance here. An instance moved and put back compares equal and drops out. One deleted
    // later in the step can still be read, because its RemoveChange owns it.
    bool Finish() override {
        for (Record& r : records_)
            r.after = PlacementOf(*r.instance);
        std::erase_if(records_, [](const Record& r) { return r.before == r.after; });
        return !records_.empty();
    }
    void Undo() override {
        for (auto r = records_.rbegin(); r != records_.rend(); ++r)
            Place(*r->instance, r->before);
    }
    void Redo() override {
        for (const Record& r : records_)
            Place(*r.instance, r.after);
    }
    size_t Bytes() const override { return sizeof(*this) + records_.size() * sizeof(Record); }

private:
    struct Record {
        Instance* instance;
        Placement before, after;
    };
    std::vector<Record> records_;
};

// An instance that leaves the lists (a delete) or joins them (a copy). While it is out,
// this record owns it; while it is in, `Instances` does.
class Membership {
protected:
    // Ownership moves into held_, and places_ keeps what PutBack needs to reinsert the instance.
    void TakeOut() {
        ForgetPreviousObject(instance_);
        held_ = DetachInstance(instance_, places_);
    }
    // instance_ stays usable after the move: ownership passes on, but the object keeps its
    // address. Placement records and saved selections in the history rely on that.
    void PutBack() {
        ReattachInstance(std::move(held_), places_);
        // Recomputes the bounds and tells the shadows where it is again.
        SetInstancePosition(*instance_, instance_->position);
    }
    size_t HeldBytes() const { return held_ ? sizeof(Instance) + held_->name.capacity() : 0; }

    Instance* instance_ = nullptr;
    std::unique_ptr<Instance> held_;
    ListPlaces places_;
};

class RemoveChange final : public Change, Membership {
public:
    explicit RemoveChange(Instance* instance) {
        instance_ = instance;
        TakeOut();
    }
    // False when DetachInstance returned nothing; RemoveInstance then leaves the change out of the
    // step.
    bool Valid() const { return held_ != nullptr; }
    void Undo() override { PutBack(); }
    void Redo() override { TakeOut(); }
    size_t Bytes() const override { return sizeof(*this) + HeldBytes(); }
};

// What the scene build may change besides the lists when it places a copy of a special
// object (a start position, a light, a sky, a terrain object).
struct LevelSnapshot {
    LevelState level;
    WorldBox terrainExtent;

    static LevelSnapshot Take() { return {GetLevelState(), TerrainObjectExtent}; }
    void Restore() const {
        GetLevelState() = level;
        TerrainObjectExtent = terrainExtent;
    }
};

// Records a copy that is already in the lists, so held_ stays empty until the first Undo. It must
// be built after the copy's name went into the block file, because the constructor reads the
// handle counter that Redo will put back.
class AddChange final : public Change, Membership {
public:
    AddChange(Instance& copy, uint32_t nameHandle, uint32_t counterBefore,
              LevelSnapshot levelBefore)
        : nameHandle_(nameHandle),
          counterBefore_(counterBefore),
          levelBefore_(std::move(levelBefore)) {
        instance_ = &copy;
        if (const GrfFile* grf = EditBlockFile())
            counterAfter_ = grf->HandleCounter();
    }
    bool Finish() override {
        // Taken at the close of the step, so level changes made after the copy was recorded are
        // included.
        levelAfter_ = LevelSnapshot::Take();
        return true;
    }
    void Undo() override {
        TakeOut();
        if (GrfFile* grf = EditBlockFile()) {
            grf->DropSymbolRef(nameHandle_);
            grf->RestoreHandleCounter(counterBefore_);
        }
        levelBefore_.Restore();
    }
    void Redo() override {
        if (GrfFile* grf = EditBlockFile()) {
            grf->AddSymbolRef(instance_->name);
            // Set after AddSymbolRef, so the counter ends at the recorded value whatever that call
            // did to it.
            grf->RestoreHandleCounter(counterAfter_);
        }
        PutBack();
        levelAfter_.Restore();
    }
    size_t Bytes() const override { return sizeof(*this) + HeldBytes(); }

private:
    uint32_t nameHandle_;
    uint32_t counterBefore_;
    uint32_t counterAfter_ = 0;
    LevelSnapshot levelBefore_, levelAfter_;
};

// Walks the tree with its own stack instead of recursion, so deep nesting cannot exhaust the call
// stack.
size_t NodeBytes(const ValueNode& root) {
    size_t bytes = 0;
    std::vector<const ValueNode*> open{&root};
    while (!open.empty()) {
        const ValueNode* node = open.back();
        open.pop_back();
        // Texts are pooled: counted at their length, as if the node held them alone.
        bytes += sizeof(ValueNode) + node->name.size() + node->stringValue.size();
        for (const auto& member : node->members) {
            if (member)
                open.push_back(member.get());
        }
    }
    return bytes;
}

class ValuesChange final : public Change {
public:
    ValuesChange(ValueNode& node, std::unique_ptr<ValueNode> before,
                 std::unique_ptr<ValueNode> after)
        : node_(node), before_(std::move(before)), after_(std::move(after)) {
        // Reads the members because the parameters have been moved from. Both must be non-null,
        // which NoteValuesChange checks first.
        bytes_ = sizeof(*this) + NodeBytes(*before_) + NodeBytes(*after_);
    }
    void Undo() override { AssignNode(node_, *before_); }
    void Redo() override { AssignNode(node_, *after_); }
    size_t Bytes() const override { return bytes_; }

private:
    // Held by reference, so the node must outlive every step that names it.
    ValueNode& node_;
    std::unique_ptr<ValueNode> before_, after_;
    size_t bytes_ = 0;
};

// The pointers own nothing. Restore relies on the step's changes having run first, so that the
// instances named here are back in the lists.
struct SelectionState {
    std::vector<Instance*> members;
    Instance* primary = nullptr;
    int32_t pickedTriangle = -1;

    static SelectionState Take() {
        const Selection& s = GetSelection();
        return {s.members, s.primary, s.pickedTriangle};
    }
    void Restore() const {
        Selection& s = GetSelection();
        s.members = members;
        s.primary = primary;
        s.pickedTriangle = pickedTriangle;
        RefreshObjectWindow();
    }
};

struct Step {
    std::string label;
    std::vector<std::unique_ptr<Change>> changes;
    SelectionState selectionBefore, selectionAfter;
    // What a copy's build may change, as it was when the step opened.
    LevelSnapshot levelBefore;
    // Fixed when the step closes. The same figure is subtracted when the step is dropped, so the
    // history's total stays balanced even though a change's Bytes() varies as its instance goes in
    // or out.
    size_t bytes = 0;
};

struct History {
    std::deque<std::unique_ptr<Step>> steps;
    size_t done = 0;  // steps[0, done) are done, the rest were undone
    // The number of done steps at the last save or load; -1 when that state is gone.
    long long savedAt = 0;
    size_t bytes = 0;
    size_t maxSteps = kMaxEditSteps;
    size_t maxBytes = kMaxEditBytes;

    std::unique_ptr<Step> open;
    int depth = 0;
};

History& H() {
    static History history;
    return history;
}

Step* OpenStep() {
    return H().depth > 0 ? H().open.get() : nullptr;
}

// A saved state among the dropped steps becomes unreachable. With 5 steps, done = 3 and savedAt =
// 5, two steps go and savedAt becomes -1; a savedAt of 2 stays, since undoing can still reach it.
void DropUndone(History& h) {
    while (h.steps.size() > h.done) {
        h.bytes -= h.steps.back()->bytes;
        h.steps.pop_back();
    }
    if (h.savedAt > static_cast<long long>(h.done))
        h.savedAt = -1;
}

// Removing the front step shifts every count down by one: savedAt 5 becomes 4, while 0, the state
// before the dropped step, becomes -1. The loop keeps one step even if it alone exceeds maxBytes.
// EndEdit calls this with `done` at the full size, so the decrement cannot pass zero.
void DropOldest(History& h) {
    while (h.steps.size() > 1 && (h.steps.size() > h.maxSteps || h.bytes > h.maxBytes)) {
        h.bytes -= h.steps.front()->bytes;
        h.steps.pop_front();
        --h.done;
        h.savedAt = h.savedAt > 0 ? h.savedAt - 1 : -1;
    }
}

}  // namespace

void BeginEdit(const char* label) {
    History& h = H();
    // An inner call only raises the depth; its label is ignored.
    if (h.depth++ > 0)
        return;
    h.open = std::make_unique<Step>();
    h.open->label = label;
    h.open->selectionBefore = SelectionState::Take();
    h.open->levelBefore = LevelSnapshot::Take();
}

void EndEdit() {
    History& h = H();
    // The zero test comes first, so an unmatched call cannot push the depth below zero.
    if (h.depth == 0 || --h.depth > 0)
        return;
    std::unique_ptr<Step> step = std::move(h.open);
    std::erase_if(step->changes, [](const std::unique_ptr<Change>& c) { return !c->Finish(); });
    // Leaving before DropUndone keeps undone steps redoable after a command that recorded no
    // change, even if it altered the selection.
    if (step->changes.empty())
        return;
    step->selectionAfter = SelectionState::Take();
    step->bytes = sizeof(Step) +
                  (step->selectionBefore.members.size() + step->selectionAfter.members.size()) *
                      sizeof(Instance*);
    for (const auto& change : step->changes)
        step->bytes += change->Bytes();
    // Has to run before the push: it removes everything beyond `done`, which would include the new
    // step.
    DropUndone(h);
    h.bytes += step->bytes;
    h.steps.push_back(std::move(step));
    h.done = h.steps.size();
    DropOldest(h);
}

bool EditOpen() {
    return H().depth > 0;
}

void NotePlacementChange(Instance& instance) {
    Step* step = OpenStep();
    if (!step)
        return;
    // A run of placement changes shares one record; after an added or removed instance a
    // new one starts, so the order of undoing stays the reverse of doing.
    auto* last = step->changes.empty() ? nullptr
                                       : dynamic_cast<PlacementChange*>(step->changes.back().get());
    if (!last) {
        step->changes.push_back(std::make_unique<PlacementChange>());
        last = static_cast<PlacementChange*>(step->changes.back().get());
    }
    if (!last->Holds(instance))
        last->Add(instance);
}

void NoteInstanceAdded(Instance& copy, uint32_t nameHandle, uint32_t counterBefore) {
    Step* step = OpenStep();
    if (!step)
        return;
    // Every copy in a step gets the state from the step's opening, not from just before that copy,
    // so undoing several ends at that same state.
    step->changes.push_back(
        std::make_unique<AddChange>(copy, nameHandle, counterBefore, step->levelBefore));
}

void RemoveInstance(Instance* instance) {
    Step* step = OpenStep();
    if (!step) {
        ForgetPreviousObject(instance);
        DeleteInstance(instance);
        return;
    }
    // Building the change already takes the instance out of the lists; what remains is to keep it.
    auto change = std::make_unique<RemoveChange>(instance);
    if (change->Valid())
        step->changes.push_back(std::move(change));
}

void NoteValuesChange(ValueNode& node, std::unique_ptr<ValueNode> before,
                      std::unique_ptr<ValueNode> after) {
    Step* step = OpenStep();
    if (!step || !before || !after)
        return;
    step->changes.push_back(
        std::make_unique<ValuesChange>(node, std::move(before), std::move(after)));
}

bool CanUndo() {
    return H().depth == 0 && H().done > 0;
}

bool CanRedo() {
    return H().depth == 0 && H().done < H().steps.size();
}

// Answers even while a step is open, when Undo itself refuses.
std::string UndoLabel() {
    return H().done > 0 ? H().steps[H().done - 1]->label : std::string();
}

std::string RedoLabel() {
    return H().done < H().steps.size() ? H().steps[H().done]->label : std::string();
}

bool Undo() {
    if (!CanUndo())
        return false;
    History& h = H();
    // Lowering `done` first makes it the index of the step to undo: from 3 it drops to 2 and
    // steps[2] is undone.
    Step& step = *h.steps[--h.done];
    for (auto c = step.changes.rbegin(); c != step.changes.rend(); ++c)
        (*c)->Undo();
    step.selectionBefore.Restore();
    return true;
}

bool Redo() {
    if (!CanRedo())
        return false;
    History& h = H();
    // `done` indexes the first undone step: at 2, steps[2] is repeated and `done` becomes 3.
    Step& step = *h.steps[h.done++];
    for (const auto& c : step.changes)
        c->Redo();
    step.selectionAfter.Restore();
    return true;
}

// Compares positions, not content: after a save at 3, one undo reads as unsaved and the redo as
// saved again. A savedAt of -1 matches no count.
bool HasUnsavedChanges() {
    return H().savedAt != static_cast<long long>(H().done);
}

void MarkEditsSaved() {
    H().savedAt = static_cast<long long>(H().done);
}

// Also abandons an open step, so its pending EndEdit finds depth 0 and does nothing. The limits
// are kept.
void ClearEditHistory() {
    History& h = H();
    h.steps.clear();
    h.done = 0;
    h.savedAt = 0;
    h.bytes = 0;
    h.open.reset();
    h.depth = 0;
}

size_t EditStepCount() {
    return H().steps.size();
}

size_t EditHistoryBytes() {
    return H().bytes;
}

// Trims nothing by itself; the new bounds apply when the next step is filed.
void SetEditHistoryLimits(size_t steps, size_t bytes) {
    H().maxSteps = steps ? steps : kMaxEditSteps;
    H().maxBytes = bytes ? bytes : kMaxEditBytes;
}
