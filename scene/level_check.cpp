/*
 * Collects the defects of a level as LevelProblem records and turns such records into text or
 * JSON. CheckLevelFiles opens and parses the files from disk by itself. CheckLoadedLevel runs a
 * Checker over the parsed files it is given, which also reads the global Instances, value table
 * and value tree, so these must already belong to the same level. Inside Checker the order of the
 * steps matters, because the region pass collects the value links that the value table pass looks
 * up, and decode results are cached between passes.
 */
#include "scene/level_check.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/model_decode.h"
#include "levelfiles/pid_file.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "scene/instance.h"
#include "scene/level_save.h"
#include "scene/scene_build.h"
#include "scene/scene_lists.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"
#include "scene/value_type.h"

namespace {

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

std::string Hex(uint32_t v) {
    // The longest result, "0x" with eight digits and the terminator, takes 11 bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

// Keeps the message boxes a decode shows (its reasons) instead of showing them.
class BoxRecorder : public Platform {
public:
    explicit BoxRecorder(Platform& inner) : inner_(inner) {}
    MsgResult ShowMessageBox(const MessageBoxRequest& r) override {
        // The box is answered at once with the request's default, so a decode that asks something
        // goes on without a user. Texts stay in the order they came.
        texts.push_back(r.text);
        return DefaultAnswer(r);
    }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& r) override {
        return inner_.ChooseOpenFile(r);
    }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest& r) override {
        return inner_.ChooseSaveFile(r);
    }
    void DebugOutput(const std::string&) override {}
    std::vector<std::string> texts;

private:
    Platform& inner_;
};

// Holds references to the three arguments, so they must outlive it. Run moves the collected
// problems out, so one object serves one call.
class Checker {
public:
    Checker(const GrfFile& grf, const PidFile& pid, const LevelFiles& files)
        : grf_(grf), pid_(pid), files_(files) {}

    std::vector<LevelProblem> Run() {
        const GrfBlock* region = grf_.BlockByName(".region");
        if (!region)
            Add(files_.grfPath, "",
                "no \".region\" block: the level has no objects, and a save "
                "writes nothing");
        if (!grf_.BlockByName(".valuetable"))
            Add(files_.grfPath, "", "no \".valuetable\" block: no object has script values");
        CheckModels();
        // Fills linked_, so it must run before CheckValueTable; the other way round, linked groups
        // would be reported as unlinked. Without a region block linked_ stays empty.
        if (region)
            CheckRegion(*region);
        CheckValueTable();
        CheckTextures();
        CheckNames();
        return std::move(problems_);
    }

private:
    void Add(const std::string& file, std::string where, std::string what) {
        problems_.push_back({file, std::move(where), std::move(what)});
    }

    // Gives "block 12 'crate'" for a named block and plain "block 12" when the block has no name
    // or does not exist.
    std::string BlockWhere(uint32_t number) const {
        const GrfBlock* b = grf_.BlockByHandle(number);
        const char* name = b ? b->BlockName() : nullptr;
        return "block " + std::to_string(number) + (name ? " " + Quoted(name) : std::string());
    }

    // Why the model block does not decode, or nothing when it does.
    std::optional<std::string> DecodeProblem(uint32_t number) {
        // Being found and having a problem are two things: a stored empty optional means the block
        // was tried and decodes. CheckModels runs first, so CheckRegion can take its answers from
        // here however many entries share a model.
        auto known = decodeProblems_.find(number);
        if (known != decodeProblems_.end())
            return known->second;
        // The recorder is a local object, so the former platform must be installed again before
        // this function returns; a later message box would otherwise reach a destroyed object.
        Platform* installed = InstalledPlatform();
        BoxRecorder recorder(CurrentPlatform());
        SetPlatform(&recorder);
        ModelGeometry geometry;
        const bool decoded = DecodeModelGeometry(grf_, number, geometry);
        SetPlatform(installed);
        std::optional<std::string> problem;
        // Only the first recorded text becomes the reason. Texts shown by a decode that succeeds
        // are dropped.
        if (!decoded)
            problem = recorder.texts.empty() ? std::string("does not decode")
                                             : "does not decode: " + recorder.texts.front();
        decodeProblems_[number] = problem;
        return problem;
    }

    void CheckModels() {
        const std::vector<GrfBlock>& blocks = grf_.Blocks();
        // The position in the list serves as the block's number, both as the key of the decode
        // cache and in the reported place.
        for (uint32_t b = 0; b < blocks.size(); ++b) {
            if (blocks[b].type != kGrfModelBlockType)
                continue;
            // A model's other blocks must exist: a mapping block naming no block leaves the
            // model without materials, which the decode does not report.
            const std::span<const uint8_t> words = blocks[b].Payload();
            // Reads the i-th 32-bit word of the payload, low byte first. Word 2 needs 12 bytes; a
            // shorter payload gives nothing, and the handle test below is then passed over.
            auto word = [&](size_t i) -> std::optional<uint32_t> {
                if (words.size() < 4 * (i + 1))
                    return std::nullopt;
                return uint32_t(words[4 * i]) | uint32_t(words[4 * i + 1]) << 8 |
                       uint32_t(words[4 * i + 2]) << 16 | uint32_t(words[4 * i + 3]) << 24;
            };
            for (size_t i : {size_t{1}, size_t{2}}) {
                const std::optional<uint32_t> handle = word(i);
                // A handle of 0 is not reported; only a handle that is set and finds no block is.
                if (handle && *handle != 0 && !grf_.BlockByHandle(*handle))
                    Add(files_.grfPath, BlockWhere(b),
                        std::string(i == 1 ? "geometry" : "mapping") + " block handle " +
                            Hex(*handle) + " names no block");
            }
            if (std::optional<std::string> problem = DecodeProblem(b))
                Add(files_.grfPath, BlockWhere(b), "model " + *problem);
        }
    }

    void CheckRegion(const GrfBlock& region) {
        uint32_t stored = 0;
        // `stored` receives the count the block claims, while the list has only the entries that
        // are there in full; the two are compared below.
        const std::vector<RegionListEntry> entries = ReadRegionEntries(region.Payload(), &stored);
        const std::string where =
            "block " + std::to_string(region.handle & kGrfPositionMask) + " \".region\"";
        if (stored != entries.size())
            Add(files_.grfPath, where,
                "holds " + std::to_string(entries.size()) + " whole entries, not the " +
                    std::to_string(stored) + " its count says");
        // An instance's index is the position of its region entry, so this set tells which entries
        // the scene build turned into objects.
        std::unordered_set<int32_t> built;
        for (const auto& inst : Instances)
            built.insert(inst->index);
        const ValueTable& table = GetValueTable();
        const ValueTree& tree = GetValueTree();
        for (size_t i = 0; i < entries.size(); ++i) {
            const RegionListEntry& e = entries[i];
            const char* name = grf_.SymbolText(e.nameHandle);
            const std::string at =
                "region entry " + std::to_string(i) + (name ? " " + Quoted(name) : std::string());
            if (!name)
                Add(files_.grfPath, at,
                    "name handle " + Hex(e.nameHandle) +
                        " names no symbol (the object has no name, and a save loses it)");
            // The mask leaves the block's position, the same kind of number CheckModels passes to
            // DecodeProblem.
            const uint32_t number = e.modelHandle & kGrfPositionMask;
            const GrfBlock* model = grf_.BlockByHandle(e.modelHandle);
            // Keeps the first reason that applies. The order is needed: the type can be read only
            // once the block is known to exist, and only a model block is worth decoding.
            std::optional<std::string> skipped;
            if (!model) {
                skipped = "model block handle " + Hex(e.modelHandle) + " names no block";
            } else if (model->type != kGrfModelBlockType) {
                skipped = BlockWhere(number) + " is not a model block (type " +
                          std::to_string(model->type) + ")";
            } else if (std::optional<std::string> problem = DecodeProblem(number)) {
                skipped = "its model (" + BlockWhere(number) + ") " + *problem;
            }
            // An entry gets one report at most about its model. One whose model passes these tests
            // but has no instance is still reported, without a reason.
            if (skipped)
                Add(files_.grfPath, at, *skipped + "; the scene build leaves the object out");
            else if (!built.count(static_cast<int32_t>(i)))
                Add(files_.grfPath, at, "the scene build leaves the object out");
            if (e.hasValues) {
                // Noted before the range test. An index out of range does no harm in the set,
                // since CheckValueTable looks up only positions that exist.
                linked_.insert(e.valueIndex);
                // The range test has to come first, because the tests after it use the index on
                // the table. With 10 entries, 0 to 9 pass, while -1 and 10 are reported.
                if (e.valueIndex < 0 || static_cast<size_t>(e.valueIndex) >= table.entries.size())
                    Add(files_.grfPath, at,
                        "value index " + std::to_string(e.valueIndex) +
                            " is out of range (the value table has " +
                            std::to_string(table.entries.size()) + " entries)");
                else if (table.entries[e.valueIndex].type != ValueType::Group)
                    Add(files_.grfPath, at,
                        "value index " + std::to_string(e.valueIndex) + " names " +
                            Quoted(table.entries[e.valueIndex].name) + ", which is not a group");
                else if (!tree.FindTopLevel(e.valueIndex))
                    Add(files_.grfPath, at,
                        "value index " + std::to_string(e.valueIndex) +
                            " names a group inside another group, not an object's own");
            }
        }
    }

    void CheckValueTable() {
        const GrfBlock* block = grf_.BlockByName(".valuetable");
        // Run has already reported the missing block.
        if (!block)
            return;
        const std::string file = files_.grfPath;
        const ValueTable& table = GetValueTable();
        // Marks the entries that some other entry lists as a member. The first loop must finish
        // before the second, since a member may stand before or after its owner.
        std::vector<bool> member(table.entries.size(), false);
        for (size_t i = 0; i < table.entries.size(); ++i) {
            const ValueEntry& e = table.entries[i];
            for (int32_t m : e.members) {
                if (m < 0 || static_cast<size_t>(m) >= table.entries.size())
                    Add(file, "value entry " + std::to_string(i) + " " + Quoted(e.name),
                        "member index " + std::to_string(m) +
                            " is out of range (the value table "
                            "has " +
                            std::to_string(table.entries.size()) + " entries)");
                else
                    member[m] = true;
            }
        }
        for (size_t i = 0; i < table.entries.size(); ++i) {
            const ValueEntry& e = table.entries[i];
            // Only a group at the top needs a region entry. If group 0 lists group 1 and nothing
            // links either, 0 is reported and 1 is not, as it belongs to 0.
            if (e.type == ValueType::Group && !member[i] && !linked_.count(static_cast<int32_t>(i)))
                Add(file, "value group " + std::to_string(i) + " " + Quoted(e.name),
                    "no region entry links it");
        }
    }

    void CheckTextures() {
        // Every entry a material of a decoded model names, with one model that uses it.
        std::map<int32_t, std::string> used;
        for (const auto& inst : Instances) {
            if (!inst->model)
                continue;
            for (const ModelMaterial& m : inst->model->materials)
                if (m.textured)
                    used.emplace(m.pidIndex, inst->model->name);
        }
        // The map is ordered, so problems come out by rising texture entry, one for each entry
        // however many materials share it. The model named is the first in list order, because
        // emplace leaves an existing key alone.
        for (const auto& [index, model] : used) {
            std::string why = pid_.TexelProblem(index);
            // The check may read what the window reads lazily: it catches what only the
            // decode sees.
            if (why.empty() && !pid_.LoadTexturePixels(index, true))
                why = "a texel names a colour its palette does not have";
            if (!why.empty())
                Add(files_.swpPath,
                    "texture entry " + std::to_string(index) + " (of model " + Quoted(model) + ")",
                    "cannot be read: " + why + "; it is drawn untextured");
        }
    }

    // The level info files are text, one name per line or field: a line end (or another
    // control character) inside a name breaks them.
    void CheckNames() {
        for (const GrfSymbol& s : grf_.Symbols()) {
            const std::string text = s.Text();
            // The unsigned type matters: where plain char is signed, a byte from 0x80 up would be
            // negative and count as a control character.
            for (unsigned char c : text) {
                if (c < 0x20 || c == 0x7F) {
                    // The name is shown with '?' for each control character, so that the report
                    // itself stays on one line: "rock", a line feed and "1" become 'rock?1'.
                    std::string shown;
                    for (unsigned char d : text)
                        shown += d < 0x20 || d == 0x7F ? '?' : static_cast<char>(d);
                    Add(files_.grfPath, "symbol " + Hex(s.handle) + " " + Quoted(shown),
                        "holds a control character (such as a line end), which breaks the "
                        "level info files");
                    // One report for a symbol is enough, however many such characters it holds.
                    break;
                }
            }
        }
    }

    const GrfFile& grf_;
    const PidFile& pid_;
    const LevelFiles& files_;
    std::vector<LevelProblem> problems_;
    // Keyed by block position; an empty value means the block decodes.
    std::map<uint32_t, std::optional<std::string>> decodeProblems_;
    // The value indices region entries refer to, filled by CheckRegion and read by
    // CheckValueTable.
    std::set<int32_t> linked_;
};

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::vector<LevelProblem> CheckLevelFiles(const LevelFiles& files) {
    std::vector<LevelProblem> problems;
    // Returns true when it has added a problem, so that the caller goes no further with a file
    // that cannot be opened.
    auto fileProblem = [&](const std::string& path, const char* kind) {
        std::string why;
        std::optional<OpenedFile> file = OpenRegularFile(path, kNoSizeLimit, &why);
        if (!file) {
            problems.push_back({path, "",
                                std::string("the level's ") + kind +
                                    " cannot be read: " + ReasonWithoutPath(why, path)});
            return true;
        }
        ::close(file->fd);
        return false;
    };
    auto blockFile = [&](const std::string& path, const char* kind) {
        if (fileProblem(path, kind))
            return;
        GrfFile grf;
        if (!grf.Load(path)) {
            problems.push_back({path, "",
                                "not a block file as its extension says (" +
                                    ReasonWithoutPath(grf.LastError(), path) + ")"});
        }
    };
    blockFile(files.grfPath, "block file");
    // The save rewrites the scene file beside the block file; it must be one too.
    const std::string scn = ScnPathFor(files.grfPath);
    // Asked before FileExists, so that a directory or other special file gets its own message. A
    // scene file that does not exist is no problem and adds nothing.
    if (std::optional<std::string> kind = NonRegularFileKind(scn))
        problems.push_back({scn, "",
                            "the scene file is " + *kind +
                                ", not a regular file; a "
                                "save cannot back it up or rewrite it"});
    else if (FileExists(scn))
        blockFile(scn, "scene file");
    if (!fileProblem(files.pidPath, "texture index")) {
        PidFile pid;
        if (!pid.Load(files.pidPath)) {
            problems.push_back({files.pidPath, "",
                                "not a texture index as its extension says (" +
                                    ReasonWithoutPath(pid.LastError(), files.pidPath) + ")"});
        }
    }
    // The texel data is only opened here. Its contents are examined through the texture index, in
    // CheckTextures.
    fileProblem(files.swpPath, "texel data");
    return problems;
}

std::vector<LevelProblem> CheckLoadedLevel(const GrfFile& grf, const PidFile& pid,
                                           const LevelFiles& files) {
    return Checker(grf, pid, files).Run();
}

std::string ProblemLine(const LevelProblem& p) {
    return p.file + ": " + (p.where.empty() ? std::string() : p.where + ": ") + p.what;
}

std::string ProblemsJson(const std::string& levelName, const std::vector<LevelProblem>& problems) {
    std::string out = "{\"level\": " + JsonText(levelName) +
                      ", \"clean\": " + (problems.empty() ? "true" : "false") + ", \"problems\": [";
    for (size_t i = 0; i < problems.size(); ++i) {
        const LevelProblem& p = problems[i];
        // The separator goes in front of each record, so none trails after the last. An empty list
        // closes on the same line, as "problems": [].
        out += (i ? ",\n  " : "\n  ");
        out += "{\"file\": " + JsonText(p.file) + ", \"where\": " + JsonText(p.where) +
               ", \"what\": " + JsonText(p.what) + "}";
    }
    out += problems.empty() ? "]}\n" : "\n]}\n";
    return out;
}
