/*
 * Turns the --select and --no-terrain options into the Selection that an export works on. Parsing
 * fills the ExportObjectArgs bound here, and ChooseExportObjects then matches it against the
 * global Instances, so the level must be loaded first. The selection holds plain pointers to
 * objects that Instances owns and must not be used once they are gone.
 */
#include "tools/grelltool/cmd_export_objects.h"

#include "scene/instance.h"
#include "scene/scene_lists.h"
#include "support/ascii_case.h"

void AddExportObjectOptions(CLI::App* cmd, ExportObjectArgs& args) {
    cmd->add_option("--select", args.select,
                    "export the objects of this name (repeatable, in order; the first is the "
                    "primary; an exact match first, else ignoring case); default: every object "
                    "of the level, terrain objects included")
        ->type_name("NAME");
    cmd->add_flag("--no-terrain", args.noTerrain,
                  "leave the terrain objects out of a whole-level export");
}

bool ChooseExportObjects(const ExportObjectArgs& args, Selection& selection, std::string* error) {
    if (args.select.empty()) {
        // Every instance once: no need for AddMember's look through the members so far,
        // which would make a large level's whole export quadratic.
        for (const auto& i : Instances) {
            if (!(args.noTerrain && i->category == Category::Terrain))
                selection.members.push_back(i.get());
        }
    }
    for (const std::string& name : args.select) {
        std::vector<Instance*> exact, folded;
        for (const auto& i : Instances) {
            if (i->name == name)
                exact.push_back(i.get());
            else if (EqualsIgnoringCase(i->name, name))
                folded.push_back(i.get());
        }
        // With objects "Door" and "door", the name "door" picks only the second, while "DOOR"
        // picks both.
        const std::vector<Instance*>& chosen = exact.empty() ? folded : exact;
        if (chosen.empty()) {
            *error = "no object named '" + name + "' in the level";
            // Members added for earlier names stay in the selection, and its primary is not set.
            return false;
        }
        for (Instance* i : chosen)
            AddMember(selection, i);
    }
    // A level with no objects left to export still succeeds, with a null primary.
    selection.primary = selection.members.empty() ? nullptr : selection.members.front();
    return true;
}

// Zero takes the plural: "0 objects".
std::string CountOf(size_t count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}
