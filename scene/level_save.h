// Saving the edited level back into the game's own files.
//
// Two blocks of the level's .grf change: ".valuetable" receives the current script values
// and ".region" the current list of placed objects. In the .scn scene file beside it (the
// same block-file format) the blocks whose names begin with a digit, "A"-"F", "T" or "P"
// are emptied. Before anything is written each file is copied once to a backup with the
// extension ".orig"; a backup that exists is never touched again.
//
// Promises: each file is written whole or not at all (a failed write leaves the file as it
// was); nothing is written unless both backups exist and the scene file could be read.
// Block numbers of both files stay as they were.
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

// The ".region" payload for `Instances` in list order: the count, one 44-byte entry each,
// then the handle of `grf`'s ".valuetable" block. Renumbers every instance's index to its
// position. Value indices come from the instances' group nodes, so the value tree must have
// been encoded (and renumbered) first. What the scene build changed for drawing is not
// written back: an unmoved terrain object keeps the height of its entry in the region list
// being replaced, and an object drawn with its "Mesh" model keeps the model block its entry
// named.
std::vector<uint8_t> EncodeRegion(const GrfFile& grf);

// Whether a scene block of this name is emptied by the save.
bool SceneBlockIsEmptied(const char* name);
// Empties those blocks of a scene file (each once; their slots stay).
void EmptySceneBlocks(GrfFile& scn);
