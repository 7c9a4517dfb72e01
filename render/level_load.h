// Loading and releasing the level that the file location found.
//
// InitModels reads the .grf block file and the .pid texture index, opens the .swp texel
// data, has the scene built and the terrain set up, and reports the load statistics and
// time on the debugger output. Each step leaves its line in the debug log; the three
// failures (block file, texture index, texel data) show their message box and leave the
// level unloaded. KillModels releases the scene, the models and the textures at the end.
//
// It lives here, above the scene, because the load builds the terrain height field. No GL
// context is needed: textures are decoded and uploaded when first drawn (the sky's texture
// is the one exception, and only when a context is current).
#pragma once

#include <string>

class GrfFile;

// The level's block file: one per process, alive for the whole run.
GrfFile& LevelGrfFile();

// Loads the level named by CurrentLevelFiles(). True when the level is running; false after
// one of the three reported failures.
bool InitModels();
// Releases the level's terrain, scene, models and textures.
void KillModels();

// After a failed InitModels: the text of its message box, the failure on the first line and
// why (naming the file) on the second; empty after a success.
const std::string& LevelLoadFailure();
// After a load whose models use texture entries that cannot be read: how many and why, as
// the log says it (the level is drawn untextured there); empty otherwise.
const std::string& LevelTextureNotice();

// Empties the level's block file and texture index and forgets the model cache's file
// (tests start clean; nothing is reported).
void ResetLevelLoad();
