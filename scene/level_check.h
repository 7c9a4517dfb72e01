// The problems a level's files hold, for modders: everything a load, a save or the game
// would meet, one line each with where it is (file, block, entry, object name).
//
// Two passes: CheckLevelFiles looks at the three files (and the scene file beside the block
// file) on their own, before a load: a file that is missing, is no regular file, or is not
// what its extension says. CheckLoadedLevel looks at a level the load has just built (the
// block file, texture index, value table and scene as the window has them): models that do
// not decode, handles that name no block or symbol, region entries the build skipped, value
// groups nothing links and value indices out of range, textures that cannot be read, names
// that break the level info files. Nothing is changed and nothing is shown to the user.
#pragma once

#include <string>
#include <vector>

class GrfFile;
class PidFile;
struct LevelFiles;

struct LevelProblem {
    std::string file;   // the file it is in
    std::string where;  // "block 12 'crate'", "region entry 3 'rock-01'", ... (may be empty)
    std::string what;   // what is wrong
};

std::vector<LevelProblem> CheckLevelFiles(const LevelFiles& files);
std::vector<LevelProblem> CheckLoadedLevel(const GrfFile& grf, const PidFile& pid,
                                           const LevelFiles& files);

// "FILE: WHERE: WHAT" (without WHERE when it is empty).
std::string ProblemLine(const LevelProblem& problem);
// {"level": ..., "clean": ..., "problems": [{"file": ..., "where": ..., "what": ...}, ...]}
std::string ProblemsJson(const std::string& levelName, const std::vector<LevelProblem>& problems);
