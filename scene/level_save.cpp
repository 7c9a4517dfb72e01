#include "scene/level_save.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/scene_build.h"
#include "scene/scene_edit.h"
#include "scene/scene_lists.h"
#include "scene/value_encode.h"
#include "scene/value_tree.h"

namespace {

constexpr const char* kCaption = "Level Save";

void ShowBox(MsgOwner owner, const std::string& text, const char* caption) {
    ShowBox(owner, caption, text);
}

void PutU32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

void PutF32(uint8_t* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, bits);
}

// Makes the backup of `path` once. True when a backup exists afterwards (made now or
// before); the log says which. A backup that could not be made is reported and stops the
// save: the original must not be overwritten without one.
bool BackUp(const char* kind, const std::string& path) {
    const std::string backup = path + ".orig";
    std::string why;
    if (CopyFileNoOverwrite(path, backup, &why)) {
        if (std::strcmp(kind, "GRF") == 0)
            LogMessage("\n\nBacked up GRF file as: '%s.orig'", path.c_str());
        else
            LogMessage("\nBacked up SCN file as: '%s'.orig", path.c_str());
        return true;
    }
    if (FileExists(backup)) {
        LogMessage("\nBacked up %s file already exists: '%s.orig'", kind, path.c_str());
        return true;
    }
    LogMessage("\n *** Could not back up %s file as: '%s.orig' (%s) ***", kind, path.c_str(),
               why.c_str());
    ShowBox(
        MsgOwner::None,
        std::string("Could not back up ") + kind + " file '" + path + "'\nThe level was not saved.",
        "ERROR");
    return false;
}

bool WriteBlockFile(GrfFile& file, const char* kind, const char* logKind, const std::string& path) {
    LogMessage("\nSaving %s file: '%s'...", kind, path.c_str());
    if (!file.Save(path)) {
        LogMessage("\n *** %s.Save failed ***", logKind);
        ShowBox(MsgOwner::None,
                std::string("Could not save ") + kind + " file '" + path +
                    "'\nPlease check the file properties and ensure it is not 'read only'.",
                "ERROR");
        return false;
    }
    LogMessage(" done.");
    return true;
}

}  // namespace

std::string ScnPathFor(const std::string& grfPath) {
    const size_t keep = grfPath.size() >= 3 ? grfPath.size() - 3 : 0;
    return grfPath.substr(0, keep) + "scn";
}

namespace {

// The entry of the region list being replaced that describes this instance: the one at its
// index, when it bears the same name. Nullptr for copies and for objects it does not match.
const RegionListEntry* PreviousEntry(const Instance& inst,
                                     const std::vector<RegionListEntry>& previous,
                                     uint32_t nameHandle) {
    if (inst.index < 0 || static_cast<size_t>(inst.index) >= previous.size())
        return nullptr;
    const RegionListEntry& e = previous[static_cast<size_t>(inst.index)];
    return e.nameHandle == nameHandle ? &e : nullptr;
}

// The scene build can give an object another model than its entry names (an animal's
// "Mesh"). An instance never changes its model, so its entry keeps the block it named, or
// every save would swap the game's model references.
uint32_t SavedModelHandle(const GrfFile& grf, const Instance& inst, const RegionListEntry* e) {
    const uint32_t handle = inst.model ? static_cast<uint32_t>(inst.model->handle) : kGrfNone;
    if (!e || e->modelHandle == handle || !inst.values)
        return handle;
    for (const auto& member : inst.values->members) {
        if (member && member->name == "Mesh")
            return grf.BlockHandleByName(member->stringValue) == handle ? e->modelHandle : handle;
    }
    return handle;
}

// Terrain texture objects are drawn at a fixed height (the scene build lowers the ground
// layer to -0.1, and raises it in one level), not at the height their entry gives. They
// cannot be picked, so they are never moved; their entry keeps its own height, or every
// save would rewrite the game's terrain data.
float SavedHeight(const Instance& inst, const RegionListEntry* e) {
    if (inst.category != Category::Terrain || !e)
        return inst.position.z;
    const bool unmoved = e->position.x == inst.position.x && e->position.y == inst.position.y &&
                         e->rotation == inst.rotation && e->scale == inst.scale;
    return unmoved ? e->position.z : inst.position.z;
}

}  // namespace

std::vector<uint8_t> EncodeRegion(const GrfFile& grf) {
    const GrfBlock* oldRegion = grf.BlockByName(".region");
    const std::vector<RegionListEntry> previous =
        oldRegion ? ReadRegionEntries(oldRegion->Payload()) : std::vector<RegionListEntry>{};
    // The first symbol with each text, as SymbolHandle finds it, without a scan per object.
    std::unordered_map<std::string_view, uint32_t> handles;
    handles.reserve(grf.SymbolCount());
    for (const GrfSymbol& symbol : grf.Symbols())
        handles.emplace(symbol.Text(), symbol.handle);

    const size_t count = Instances.size();
    std::vector<uint8_t> out(kRegionListEntrySize * count + 8);
    PutU32(out.data(), static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        Instance& inst = *Instances[i];
        uint8_t* e = out.data() + 4 + kRegionListEntrySize * i;
        const auto name = handles.find(inst.name);
        const uint32_t nameHandle = name == handles.end() ? kGrfNone : name->second;
        const RegionListEntry* before = PreviousEntry(inst, previous, nameHandle);
        PutU32(e + 0, SavedModelHandle(grf, inst, before));
        PutU32(e + 4, nameHandle);
        PutF32(e + 8, inst.position.x);
        PutF32(e + 12, inst.position.y);
        PutF32(e + 16, SavedHeight(inst, before));
        inst.index = static_cast<int32_t>(i);
        PutF32(e + 20, inst.rotation.x);
        PutF32(e + 24, inst.rotation.y);
        PutF32(e + 28, inst.rotation.z);
        PutF32(e + 32, inst.scale);
        // Only top-level groups are written to the value table; any other node has no
        // entry of its own there, so its object is saved without values.
        const ValueNode* values = inst.values;
        const bool written =
            values && values->type == ValueTypeCode(ValueType::Group) && values->entryIndex >= 0;
        PutU32(e + 36, written ? static_cast<uint32_t>(values->entryIndex) : 0);
        PutU32(e + 40, written ? 1 : 0);
    }
    PutU32(out.data() + out.size() - 4, grf.BlockHandleByName(".valuetable"));
    return out;
}

bool SceneBlockIsEmptied(const char* name) {
    if (!name)
        return false;
    const char c = name[0];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == 'T' || c == 'P';
}

void EmptySceneBlocks(GrfFile& scn) {
    // Decide every block by the names as loaded: emptying one block can rename its symbol to
    // "deleted", which must not spare another block that shares the name.
    std::vector<uint32_t> doomed;
    for (const GrfBlock& block : scn.Blocks()) {
        if (SceneBlockIsEmptied(block.BlockName()))
            doomed.push_back(block.handle);
    }
    for (uint32_t handle : doomed)
        scn.DeleteBlock(handle);
}

void SaveLevel() {
    GrfFile* grf = EditBlockFile();
    if (!grf)
        return;
    SaveLevel(*grf, CurrentLevelFiles().grfPath);
}

bool SaveLevel(GrfFile& grf, const std::string& grfPath) {
    if (!GetLoadOptions().loadNonVisible) {
        // Objects that were not loaded are not in the scene and would be lost.
        ShowBox(MsgOwner::MainWindow,
                "Can't save level as non-visual objects weren't loaded.\nPlease ensure the "
                "\"Load non-visual objects\" option is checked in the\nlevel load dialog.",
                kCaption);
        return false;
    }
    LogMessage("\n\n    SaveLevel\n    =========");
    SetWindowTitle("Saving level files...");
    ShowBox(MsgOwner::MainWindow,
            "Saving level. Original files are backed up with a '.orig'\nextension if they "
            "haven't been already.",
            kCaption);

    // The scene file's name is derived as typed; on disk it may differ in case.
    const std::string scnPath = ResolvePathCase(ScnPathFor(grfPath));
    if (!BackUp("GRF", grfPath) || !BackUp("SCN", scnPath)) {
        RestoreWindowTitle();
        return false;
    }

    GrfFile scn;
    if (!scn.Load(scnPath)) {
        // Writing an empty scene file in place of one that could not be read would destroy
        // it; nothing is written, so the two files stay consistent.
        LogMessage("\n *** scn.Load failed: %s ***", scn.LastError().c_str());
        ShowBox(MsgOwner::None,
                "Could not load SCN file '" + scnPath + "'\nThe level was not saved.", "ERROR");
        RestoreWindowTitle();
        return false;
    }

    std::vector<uint8_t> values = EncodeValueTree();
    if (GrfBlock* block = grf.BlockByName(".valuetable"))
        block->SetPayload(std::move(values));

    GrfBlock* region = grf.BlockByName(".region");
    if (!region) {
        RestoreWindowTitle();
        return false;
    }
    region->SetPayload(EncodeRegion(grf));
    EmptySceneBlocks(scn);

    if (!WriteBlockFile(grf, "GRF", "grf", grfPath) ||
        !WriteBlockFile(scn, "SCN", "scn", scnPath)) {
        RestoreWindowTitle();
        return false;
    }
    RestoreWindowTitle();
    return true;
}
