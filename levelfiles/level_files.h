// The three files of the level being worked on, as found by LocateLevelFiles.
//
// One process-wide record: filled by the file location dialogue, read by the level load,
// the level save, the scene build, the info export and the scene pass.
#pragma once

#include <string>

struct LevelFiles {
    std::string grfPath;    // the level's .grf block file
    std::string pidPath;    // the .pid texture index
    std::string swpPath;    // the .swp texture data
    std::string levelName;  // base name of the chosen .swp, in the case it was typed
};

// The process-wide record.
LevelFiles& CurrentLevelFiles();
// Empties it (tests start clean).
void ResetLevelFiles();
