// Saving the edited level back into the game's own files.
//
// Two blocks of the level's .grf change: ".valuetable" receives the current script values
// and ".region" the current list of placed objects. In the .scn scene file beside it (the
// same block-file format) the blocks whose names begin with a digit, "A"-"F", "T" or "P"
// are emptied. Before anything is written each file is copied once to a backup with the
// extension ".orig"; a backup that exists is never touched again.
//
// Promises: both files are written in full beside their targets before either replaces its
// file, so a failed save leaves both as they were (a failure between the two renames, which
// only a broken file system gives, is reported as such); a file the user may not write, or
// one without any write bit, is refused with the system's reason; a replaced file keeps its
// owner and permissions. Nothing is written unless the backups exist and the scene file
// could be read. A level without a scene file is saved without one. Block numbers of both
// files stay as they were.
//
// What is not edited is not changed: each region entry keeps its own model block, name
// symbol and height unless its object was moved or given another model; entries the scene
// build left out are written back in their place; an entry keeps referring to the value
// node its index named (renumbered) as long as the table still holds that node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GrfFile;

// The whole save of the open level (the block file set by SetEditBlockFile, the paths of
// CurrentLevelFiles()). Reports through the debug log and message boxes.
void SaveLevel();
// The same for a given block file and .grf path; true when both files were written.
bool SaveLevel(GrfFile& grf, const std::string& grfPath);

// `grfPath` with its last three characters replaced by "scn".
std::string ScnPathFor(const std::string& grfPath);

// The ".region" payload: the count, one 44-byte entry for each of `Instances` in list order
// and for each entry the build left out (before the first loaded object that followed it),
// then the handle of `grf`'s ".valuetable" block. Renumbers every instance's index (and
// region slot) to its position. Value indices come from the nodes the entries name, so the
// value tree must have been encoded (and renumbered) first. What the scene build changed for
// drawing is not written back (see StoredRegionEntry in instance.h).
std::vector<uint8_t> EncodeRegion(const GrfFile& grf);

// Whether a scene block of this name is emptied by the save.
bool SceneBlockIsEmptied(const char* name);
// Empties those blocks of a scene file (each once; their slots stay).
void EmptySceneBlocks(GrfFile& scn);
