// The edit commands that change the scene of the open level: moving an object (with the
// objects linked to it and, optionally, onto the terrain), duplicating, warping and deleting
// the selected objects. Changes stay in memory until the level is saved (level_save.h).
//
// Linked objects: when an instance's value group bears the instance's own name, its direct
// members "Model00", "Model01" and "DetailShadow" name other instances that move with it.
// A copy bears a new name, so moving a copy never moves the objects linked to the original.
//
// Duplicate names: a name is split at its last "-" into a stem and a number; the copy gets
// the stem, "-" and one more than the highest number in use for that stem, at least two
// digits ("Rock-08", "Tree-01", "Tree-100").
//
// The terrain and the camera live above this layer: the window (or the tool) installs the
// terrain height and the viewer as hooks. Without a terrain height "Constrain to terrain"
// has no effect; without a viewer, warping does nothing and copies stay where the original is.
#pragma once

#include <functional>
#include <string>

#include "support/vec3.h"

class GrfFile;
struct Instance;

struct SceneEditHooks {
    // Height of the terrain at world (x, y).
    std::function<float(float x, float y)> terrainHeight;
    // The viewer's eye position and unit view direction.
    std::function<void(Vec3& eye, Vec3& forward)> viewer;
};
void SetSceneEditHooks(SceneEditHooks hooks);
const SceneEditHooks& GetSceneEditHooks();

// The block file that duplicates add their names to and the level save writes: the
// level's .grf, the same file the model cache and the scene build read. Not owned.
void SetEditBlockFile(GrfFile* grf);
GrfFile* EditBlockFile();

// Forgets the hooks and the block file (tests start clean).
void ResetSceneEdit();

// Moves `instance` to `target` through the placement setter. With "Constrain to terrain" on,
// the object's lowest point is put on the terrain under target x, y (its height comes from
// the terrain, not from target z). With `moveLinked`, its linked objects move by the
// unconstrained amount (target - old position), each once, without a terrain constraint.
void MoveInstance(Instance& instance, const Vec3& target, bool moveLinked);

// The first instance of `Instances` whose name equals `name` exactly; nullptr if none.
Instance* FindInstanceByName(const std::string& name);

// The name a copy of an object named `name` gets, given the names now in `Instances`.
std::string DuplicateName(const std::string& name);

// Builds a copy of `instance` named by DuplicateName, classified and listed as a loaded
// object would be (from the entry the original would be saved with), sharing the original's
// value group as it is now (edited or not), moved by `offset`. nullptr when there
// is no block file or the copy could not be built (its model does not decode).
Instance* DuplicateInstance(Instance& instance, const Vec3& offset);

// The three Edit commands; each does nothing with an empty selection.
// The copies of the selected objects, placed just ahead of the viewer, become the selection.
void DuplicateSelected();
// Moves the selected objects just ahead of the viewer, keeping their arrangement.
void WarpSelected();
// Deletes the selected objects except the last copy of each ("-00" or no "-number"); shows
// one message when any were kept. Leaves the selection empty.
void DeleteSelected();
