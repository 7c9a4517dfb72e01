#include "scene/level_save.h"

#include <sys/stat.h>

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
#include "support/byte_reader.h"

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
    ShowBox(MsgOwner::None,
            std::string("Could not back up ") + kind + " file '" + path +
                "'\nThe level was not saved.\n\n" + why,
            "ERROR");
    return false;
}

std::string SaveFailedBox(const char* kind, const std::string& path, const std::string& why) {
    return std::string("Could not save ") + kind + " file '" + path +
           "'\nPlease check the file properties and ensure it is not 'read only'.\n\n" + why;
}

// The block file's bytes, or empty with the failure logged and shown.
std::vector<uint8_t> Image(GrfFile& file, const char* kind, const char* logKind,
                           const std::string& path) {
    std::string why;
    std::vector<uint8_t> bytes = file.Serialize(&why);
    if (bytes.empty()) {
        LogMessage("\nSaving %s file: '%s'...\n *** %s.Save failed ***\n    %s", kind, path.c_str(),
                   logKind, why.c_str());
        ShowBox(MsgOwner::None, SaveFailedBox(kind, path, why), "ERROR");
    }
    return bytes;
}

// Writes the .grf and (when given) the .scn as a pair: both are written in full beside their
// targets before either replaces its file, so a failure leaves both old files, unless it
// comes between the two renames, which is said as such.
bool WriteBoth(GrfFile& grf, const std::string& grfPath, GrfFile* scn, const std::string& scnPath) {
    const std::vector<uint8_t> grfBytes = Image(grf, "GRF", "grf", grfPath);
    if (grfBytes.empty())
        return false;
    std::vector<uint8_t> scnBytes;
    if (scn) {
        scnBytes = Image(*scn, "SCN", "scn", scnPath);
        if (scnBytes.empty())
            return false;
    }
    std::vector<FileReplacement> files{{grfPath, grfBytes}};
    if (scn)
        files.push_back({scnPath, scnBytes});
    ReplaceReport report;
    std::string why;
    if (ReplaceFilesTogether(files, &report, &why)) {
        LogMessage("\nSaving GRF file: '%s'... done.", grfPath.c_str());
        if (scn)
            LogMessage("\nSaving SCN file: '%s'... done.", scnPath.c_str());
        if (!why.empty())
            LogMessage("\n    (%s)", why.c_str());
        return true;
    }
    const bool grfFailed = report.failed == 0;
    const char* kind = grfFailed ? "GRF" : "SCN";
    const std::string& path = grfFailed ? grfPath : scnPath;
    if (report.replaced > 0)
        LogMessage("\nSaving GRF file: '%s'... done.", grfPath.c_str());
    LogMessage("\nSaving %s file: '%s'...", kind, path.c_str());
    LogMessage("\n *** %s.Save failed ***\n    %s", grfFailed ? "grf" : "scn", why.c_str());
    std::string box = SaveFailedBox(kind, path, why);
    if (report.replaced > 0) {
        LogMessage(
            "\n    The GRF file was saved, the SCN file was not: they no longer match. "
            "The backups ('.orig') hold the level as it was.");
        box +=
            "\n\nThe GRF file was saved, the SCN file was not, so the two no longer "
            "match.\nThe backups ('.orig') hold the level as it was.";
    } else {
        LogMessage("\n    Neither file was changed.");
        box += "\n\nNeither file was changed.";
    }
    ShowBox(MsgOwner::None, box, "ERROR");
    return false;
}

}  // namespace

std::string ScnPathFor(const std::string& grfPath) {
    const size_t keep = grfPath.size() >= 3 ? grfPath.size() - 3 : 0;
    return grfPath.substr(0, keep) + "scn";
}

namespace {

// Every node the value table encoder writes: the top-level groups and all they hold.
std::unordered_set<const ValueNode*> WrittenNodes(const ValueTree& tree) {
    std::unordered_set<const ValueNode*> written;
    std::vector<const ValueNode*> stack;
    for (const auto& node : tree.nodes) {
        if (node->type == ValueTypeCode(ValueType::Group))
            stack.push_back(node.get());
    }
    while (!stack.empty()) {
        const ValueNode* node = stack.back();
        stack.pop_back();
        written.insert(node);
        for (const auto& member : node->members)
            stack.push_back(member.get());
    }
    return written;
}

class RegionWriter {
public:
    RegionWriter(const GrfFile& grf, size_t count)
        : grf_(grf),
          written_(WrittenNodes(GetValueTree())),
          out_(kRegionListEntrySize * count + 8) {
        PutU32(out_.data(), static_cast<uint32_t>(count));
        // The first symbol with each text, as SymbolHandle finds it, without a scan per object.
        handles_.reserve(grf.SymbolCount());
        for (const GrfSymbol& symbol : grf.Symbols())
            handles_.emplace(symbol.Text(), symbol.handle);
    }

    void Write(Instance& inst) {
        uint8_t* e = Next();
        StoredRegionEntry& stored = inst.stored;
        const uint32_t model =
            stored.valid && stored.builtModel == inst.model
                ? stored.modelHandle
                : (inst.model ? static_cast<uint32_t>(inst.model->handle) : kGrfNone);
        const char* storedName = stored.valid ? grf_.SymbolText(stored.nameHandle) : nullptr;
        uint32_t name = kGrfNone;
        if (storedName && inst.name == storedName) {
            name = stored.nameHandle;
        } else if (const auto found = handles_.find(inst.name); found != handles_.end()) {
            name = found->second;
        }
        // The height the entry gave, kept while the object stays at the height the build
        // placed it at; an object moved up or down is written where it is now.
        const float z =
            stored.valid && inst.position.z == stored.builtZ ? stored.z : inst.position.z;
        PutU32(e + 0, model);
        PutU32(e + 4, name);
        PutF32(e + 8, inst.position.x);
        PutF32(e + 12, inst.position.y);
        PutF32(e + 16, z);
        PutF32(e + 20, inst.rotation.x);
        PutF32(e + 24, inst.rotation.y);
        PutF32(e + 28, inst.rotation.z);
        PutF32(e + 32, inst.scale);
        PutValues(e, inst.entryValues ? inst.entryValues : inst.values);
        inst.index = inst.regionSlot = Slot();
        stored = {true, model, name, z, inst.position.z, inst.model};
    }

    // An entry the build left out: as it was, but for its value index, which follows its
    // node into the new table.
    void Write(SkippedRegionEntry& skipped) {
        uint8_t* e = Next();
        std::memcpy(e, skipped.bytes.data(), skipped.bytes.size());
        if (ByteReader(std::span<const uint8_t>(e + 40, 4)).I32() != 0)
            PutValues(e, skipped.values);
        std::memcpy(skipped.bytes.data(), e, skipped.bytes.size());
        skipped.slot = Slot();
    }

    std::vector<uint8_t> Finish() {
        PutU32(out_.data() + out_.size() - 4, grf_.BlockHandleByName(".valuetable"));
        return std::move(out_);
    }

private:
    uint8_t* Next() { return out_.data() + 4 + kRegionListEntrySize * next_++; }
    int32_t Slot() const { return static_cast<int32_t>(next_ - 1); }

    // The node's new index and 1 while the table still holds it (a nested group too, whose
    // object the window cannot show), else 0 and 0.
    void PutValues(uint8_t* e, const ValueNode* values) {
        const bool kept = values && written_.count(values) != 0;
        PutU32(e + 36, kept ? static_cast<uint32_t>(values->entryIndex) : 0);
        PutU32(e + 40, kept ? 1 : 0);
    }

    const GrfFile& grf_;
    std::unordered_set<const ValueNode*> written_;
    std::unordered_map<std::string_view, uint32_t> handles_;
    std::vector<uint8_t> out_;
    size_t next_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeRegion(const GrfFile& grf) {
    std::vector<SkippedRegionEntry>& skipped = SkippedRegionEntries;
    RegionWriter writer(grf, Instances.size() + skipped.size());
    // Each left-out entry goes back before the first loaded object that followed it, or
    // after the last loaded one; copies made since follow the loaded objects.
    size_t lastLoaded = Instances.size();
    for (size_t i = 0; i < Instances.size(); ++i) {
        if (Instances[i]->regionSlot >= 0)
            lastLoaded = i;
    }
    size_t k = 0;
    auto writeSkippedBefore = [&](int64_t slot) {
        for (; k < skipped.size() && skipped[k].slot < slot; ++k)
            writer.Write(skipped[k]);
    };
    if (lastLoaded == Instances.size())
        writeSkippedBefore(INT64_MAX);
    for (size_t i = 0; i < Instances.size(); ++i) {
        Instance& inst = *Instances[i];
        if (inst.regionSlot >= 0)
            writeSkippedBefore(inst.regionSlot);
        writer.Write(inst);
        if (i == lastLoaded)
            writeSkippedBefore(INT64_MAX);
    }
    return writer.Finish();
}

bool SceneBlockIsEmptied(const char* name) {
    if (!name)
        return false;
    const char c = name[0];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == 'T' || c == 'P';
}

void EmptySceneBlocks(GrfFile& scn) {
    // In block order, each block judged by its name as it is when its turn comes: emptying a
    // block whose name symbol has no other user renames that symbol "deleted", so a later
    // block that shares the symbol keeps its contents, as the game's own tools leave it.
    for (size_t j = 0; j < scn.BlockCount(); ++j) {
        const GrfBlock& block = scn.Blocks()[j];
        if (SceneBlockIsEmptied(block.BlockName()))
            scn.DeleteBlock(block.handle);
    }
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
    // The scene file's name is derived as typed; on disk it may differ in case. A level
    // without one is saved without one: the save creates no scene file.
    const std::string scnPath = ResolvePathCase(ScnPathFor(grfPath));
    struct stat scnStat;
    const bool hasScene = ::lstat(scnPath.c_str(), &scnStat) == 0;

    LogMessage("\n\n    SaveLevel\n    =========");
    SetWindowTitle("Saving level files...");
    ShowBox(MsgOwner::MainWindow,
            std::string("Saving level. Original files are backed up with a '.orig'\nextension if "
                        "they haven't been already.") +
                (hasScene ? ""
                          : "\nThere is no SCN file beside the GRF file, so only the GRF "
                            "file is saved."),
            kCaption);

    if (!BackUp("GRF", grfPath) || (hasScene && !BackUp("SCN", scnPath))) {
        RestoreWindowTitle();
        return false;
    }
    if (!hasScene)
        LogMessage("\nNo SCN file: '%s' (none is written)", scnPath.c_str());

    GrfFile scn;
    if (hasScene && !scn.Load(scnPath)) {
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
        // Without a region list there is nothing to write the objects into.
        LogMessage("\nNo .region block in '%s': nothing is written.", grfPath.c_str());
        RestoreWindowTitle();
        return false;
    }
    region->SetPayload(EncodeRegion(grf));
    if (hasScene)
        EmptySceneBlocks(scn);

    const bool saved = WriteBoth(grf, grfPath, hasScene ? &scn : nullptr, scnPath);
    RestoreWindowTitle();
    return saved;
}
