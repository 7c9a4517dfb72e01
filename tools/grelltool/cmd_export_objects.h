// Which objects grelltool's export commands write: every object of the loaded level, or
// the ones named with --select.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "scene/selection.h"

struct ExportObjectArgs {
    std::vector<std::string> select;
    bool noTerrain = false;
};

// Adds --select and --no-terrain to an export command.
void AddExportObjectOptions(CLI::App* cmd, ExportObjectArgs& args);

// Without names: every object of the level in region order, terrain objects included
// unless left out. With names: for each name in the order given, every object of exactly
// that name (names need not be unique), or, when none has it, every object whose name
// differs only in letter case, as the window's jump finds objects; --no-terrain does not
// apply to named objects. False, with `error` naming it, when some name matches nothing.
// The first member is the primary.
bool ChooseExportObjects(const ExportObjectArgs& args, Selection& selection, std::string* error);

// "1 object", "2 objects".
std::string CountOf(size_t count, const std::string& singular, const std::string& plural);
