/*
 * Holds the process-wide level record and hands it out by reference.
 */
#include "levelfiles/level_files.h"

static LevelFiles g_levelFiles;

LevelFiles& CurrentLevelFiles() {
    return g_levelFiles;
}

void ResetLevelFiles() {
    g_levelFiles = LevelFiles{};
}
