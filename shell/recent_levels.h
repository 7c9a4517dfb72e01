// The levels opened last (their .swp paths, newest first, at most eight), kept in the
// settings file's [Recent Levels] section between runs.
#pragma once

#include <string>
#include <vector>

inline constexpr size_t kMaxRecentLevels = 8;

std::vector<std::string> RecentLevels();
// Puts `swpPath` first (once; an older entry of the same path goes) and keeps eight.
void AddRecentLevel(const std::string& swpPath);
// Takes `swpPath` off the list (a level whose file is gone).
void RemoveRecentLevel(const std::string& swpPath);
