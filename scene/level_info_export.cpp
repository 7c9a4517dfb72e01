/*
 * Writes five text reports on the loaded level, their names made from the output directory and the
 * level name. ExportLevelInfoTo fetches the block file, texture index and value table, has one
 * function build each report as a whole string, and writes it before building the next. The
 * texture uses are gathered once and serve both texture reports. The region report and the texture
 * uses also read the global Instances list, so it must belong to the same level as the files.
 */
#include "scene/level_info_export.h"

#include <cstring>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/model.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "platform/c_format.h"
#include "platform/files.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/scene_build.h"
#include "scene/scene_lists.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"

namespace {

const char* OrEmpty(const char* text) {
    return text ? text : "";
}

const char* CategoryWord(Category category) {
    switch (category) {
        case Category::Normal:
            return "normal";
        case Category::Dollar:
            return "dollar";
        case Category::Class:
            return "class";
        case Category::Invisible:
            return "invisible";
        case Category::Terrain:
            return "terrain";
        case Category::Other:
            return "other";
        default:
            return "unknown";
    }
}

std::vector<RegionListEntry> RegionEntries(const GrfFile& grf) {
    const GrfBlock* region = grf.BlockByName(".region");
    if (!region)
        return {};
    return ReadRegionEntries(region->Payload());
}

// A block that does not exist and a block without a name both give empty text, so the reports
// cannot tell them apart.
const char* ModelBlockName(const GrfFile& grf, uint32_t handle) {
    const GrfBlock* block = grf.BlockByHandle(handle);
    return block ? OrEmpty(block->BlockName()) : "";
}

// Compares the last three bytes only, case-sensitively and without a dot. The length test keeps
// the pointer from stepping in front of a shorter text.
bool EndsWithBmp(const char* text) {
    const size_t n = std::strlen(text);
    return n >= 3 && std::memcmp(text + n - 3, "bmp", 3) == 0;
}

// The group text of one top-level entry. Members are written from the last to the first.
// A block the game never wrote can make a group list itself or one of its owners, or list
// one group many times over; the walk skips a member that is already open above it, and
// stops expanding members once it has written several times as many entries as the table
// holds, so such a block gives a finite text.
class FlatEntryWriter {
public:
    // The writer keeps references to the table and the text, so both must outlive it, and the
    // table must not change size, since open_ has one flag for each entry.
    FlatEntryWriter(const ValueTable& table, std::string& out)
        : table_(table), out_(out), open_(table.entries.size(), false) {
        // A table of 100 entries allows 1424 lines before members stop being expanded. The count
        // runs on through all Write calls of one writer.
        budget_ = table.entries.size() * 4 + 1024;
    }

    // Walks the group depth first with a stack of its own instead of recursion, so deep nesting
    // cannot exhaust the call stack. `top` must be a valid index, as Begin does not check it.
    void Write(int32_t top) {
        struct Frame {
            int32_t entry;
            int depth;
            std::vector<int32_t> members;
            size_t nextMember;  // members still to write, counted down from the last
        };
        std::vector<Frame> stack;
        // An entry that is not a group is complete with its one line.
        if (!Begin(top, 0))
            return;
        auto open = [&](int32_t entry, int depth) {
            std::vector<int32_t> members = table_.entries.Members(static_cast<size_t>(entry));
            const size_t count = members.size();
            stack.push_back({entry, depth, std::move(members), count});
        };
        open(top, 0);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            // All members are done, so the closing brace goes out at the depth of the opening
            // line.
            if (frame.nextMember == 0) {
                End(frame.entry, frame.depth);
                stack.pop_back();
                continue;
            }
            // Counting down before the read gives the reversed order: members 4, 7, 9 are written
            // as 9, 7, 4.
            const int32_t member = frame.members[--frame.nextMember];
            // The flag is set only while a group is open, so this stops loops but not repeats: a
            // group listed by two owners is written under both.
            if (!InRange(member) || open_[static_cast<size_t>(member)])
                continue;
            // Passes over the member instead of leaving the loop, so that each group still open
            // gets its closing brace.
            if (written_ >= budget_)
                continue;
            // Pushing a frame may move the stack's storage and leave `frame` dangling, so the
            // depth is copied out first and `frame` is not used after open().
            const int depth = frame.depth + 1;
            if (Begin(member, depth))
                open(member, depth);
        }
    }

private:
    bool InRange(int32_t e) const {
        return e >= 0 && static_cast<size_t>(e) < table_.entries.size();
    }

    void Indent(int32_t index, int depth) {
        out_ += FormatC("%5d    ", index);
        out_.append(static_cast<size_t>(depth) * 4, ' ');
    }

    // Writes the entry's line; true when it is a group whose members follow.
    bool Begin(int32_t e, int depth) {
        ++written_;
        const ValueEntry& entry = table_.entries[static_cast<size_t>(e)];
        out_ += "\n";
        Indent(e, depth);
        out_ += entry.name;
        out_ += " = ";
        if (entry.type == ValueType::Bool) {
            out_ += entry.boolValue ? "true" : "false";
        } else if (entry.type == ValueType::Int) {
            out_ += FormatC("%d", entry.intValue);
        } else if (entry.type == ValueType::Float) {
            // Six decimals and a letter f: 1.5 is written as 1.500000f.
            out_ += FormatC("%ff", static_cast<double>(entry.floatValue));
        } else if (entry.type == ValueType::String) {
            out_ += "\"";
            out_ += entry.stringValue;
            out_ += "\"";
        } else if (entry.type == ValueType::Group) {
            out_ += "{";
            // Each true result must be matched by one End, which clears this flag; otherwise the
            // group would be skipped wherever it is listed later.
            open_[static_cast<size_t>(e)] = true;
            return true;
        }
        return false;
    }

    void End(int32_t e, int depth) {
        open_[static_cast<size_t>(e)] = false;
        out_ += "\n";
        Indent(e, depth);
        out_ += "}";
    }

    const ValueTable& table_;
    std::string& out_;
    std::vector<bool> open_;
    size_t written_ = 0;
    size_t budget_ = 0;
};

// A file that cannot be written is skipped (and noted in `failures`); the export goes on
// with the next one.
void WriteInfoFile(const std::string& path, const std::string& text,
                   std::vector<std::string>* failures) {
    std::string why;
    // The reason is kept only if the caller passed a list; with a null `failures` the file is
    // skipped silently.
    if (!WriteFileAtomically(
            path,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
            &why) &&
        failures) {
        failures->push_back(why.empty() ? "cannot write " + path : why);
    }
}

}  // namespace

// The text a"b becomes "a""b", with the outer quotes always present.
std::string CsvQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';  // an embedded quote is doubled
        out += c;
    }
    out += '"';
    return out;
}

std::string CsvField(std::string_view text) {
    // Only a field that needs it is quoted, so the usual names keep their bare bytes.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    return CsvQuoted(text);
}

std::string RegionInfoText(const GrfFile& grf) {
    std::string out =
        "RegionEntry,X,Y,Z,Scale,InstanceName,ModelName,Type,IsLoaded,HasValues,"
        "Value,ValueName\n";
    // The first instance, in list order, for each region position.
    std::unordered_map<int32_t, const Instance*> byIndex;
    for (const auto& inst : Instances)
        byIndex.emplace(inst->index, inst.get());

    const std::vector<RegionListEntry> entries = RegionEntries(grf);
    for (size_t i = 0; i < entries.size(); ++i) {
        const RegionListEntry& e = entries[i];
        out += FormatC("%d,%.1f,%.1f,%.1f,%.2f,", static_cast<int32_t>(i),
                       static_cast<double>(e.position.x), static_cast<double>(e.position.y),
                       static_cast<double>(e.position.z), static_cast<double>(e.scale));
        out += CsvQuoted(OrEmpty(grf.SymbolText(e.nameHandle))) + "," +
               CsvQuoted(ModelBlockName(grf, e.modelHandle));
        // These defaults stand for an entry that has no instance; its row then ends in
        // "unknown,0,0,0," and an empty value name.
        const char* type = "unknown";
        const char* mark = "";
        int isLoaded = 0, hasValues = 0, value = 0;
        std::string valueName;
        const auto found = byIndex.find(static_cast<int32_t>(i));
        if (found != byIndex.end()) {
            const Instance& inst = *found->second;
            type = CategoryWord(inst.category);
            if (inst.model && IsOcclusionModel(*inst.model))
                mark = "(occlusion)";
            isLoaded = 1;
            // Follows the index alone, while the value and its name come from the linked values.
            // With an index but no linked values the row shows 1, then 0 and an empty name.
            hasValues = inst.valueIndex >= 0 ? 1 : 0;
            if (inst.values) {
                value = inst.values->entryIndex;
                valueName = inst.values->name;
            }
        }
        out += FormatC(",%s%s,%d,%d,%d,", type, mark, isLoaded, hasValues, value);
        out += CsvField(valueName);
        out += "\n";
    }
    return out;
}

std::string ModelsInfoText(const GrfFile& grf) {
    std::string out = "Block,ModelName,UseCount\n";
    std::unordered_map<uint32_t, int32_t> uses;
    // The low 24 bits of the handle are the block's position, which is the key looked up below:
    // 0x01000005 counts for block 5.
    for (const RegionListEntry& e : RegionEntries(grf))
        ++uses[e.modelHandle & 0xFFFFFFu];
    const std::vector<GrfBlock>& blocks = grf.Blocks();
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].type != kGrfModelBlockType)
            continue;
        const auto count = uses.find(static_cast<uint32_t>(b));
        out += FormatC("%d,", static_cast<int32_t>(b));
        out += CsvField(OrEmpty(blocks[b].BlockName()));
        out += FormatC(",%d\n", count == uses.end() ? 0 : count->second);
    }
    return out;
}

TextureUses GatherTextureUses(const PidFile& pid) {
    TextureUses uses;
    const int64_t entryCount = static_cast<int64_t>(pid.entries.size());
    for (const auto& inst : Instances) {
        if (!inst->model)
            continue;
        for (const ModelMaterial& material : inst->model->materials) {
            if (!material.textured)
                continue;
            int64_t k = material.pidIndex;
            if (k < 0 || k >= entryCount)
                continue;
            // A reduced copy stands for the full-size entry before it.
            while (k > 0 && pid.entries[static_cast<size_t>(k)].sizeTag != 0)
                --k;
            TextureUse& use = uses[static_cast<int32_t>(k)];
            use.textureName = material.textureName;
            use.bumpName = material.bumpName;
            use.opacityName = material.opacityName;
            use.usedByVisibleObject = !inst->nonVisible;
        }
    }
    return uses;
}

std::string PidInfoText(const PidFile& pid, const TextureUses& uses) {
    std::string out = "PIDblock,UsedByVisibleObject,TextureName,BumpName,OpacityName\n";
    for (size_t j = 0; j < pid.entries.size(); ++j) {
        // GatherTextureUses files the use of a reduced copy under its full-size entry, so copies
        // get no row. The numbers written are still positions in the whole index and may have
        // gaps.
        if (pid.entries[j].sizeTag != 0)
            continue;
        const auto use = uses.find(static_cast<int32_t>(j));
        if (use == uses.end()) {
            out += FormatC("%d,0,\"\",\"\",\"\"\n", static_cast<int32_t>(j));
            continue;
        }
        out += FormatC("%d,%d,", static_cast<int32_t>(j), use->second.usedByVisibleObject ? 1 : 0);
        out += CsvQuoted(use->second.textureName) + "," + CsvQuoted(use->second.bumpName) + "," +
               CsvQuoted(use->second.opacityName) + "\n";
    }
    return out;
}

std::string OtherInfoText(const GrfFile& grf, const TextureUses& uses) {
    std::string out =
        "\n\n\nTEXTURE NAMES IN GRF NOT USED BY MODELS (so location in PID unknown)\n";
    // Names are compared as whole strings, so a symbol that differs only in case from a used name
    // is listed as unused.
    std::set<std::string> used;
    for (const auto& [index, use] : uses) {
        used.insert(use.textureName);
        used.insert(use.bumpName);
        used.insert(use.opacityName);
    }
    for (const GrfSymbol& symbol : grf.Symbols()) {
        const char* text = symbol.Text();
        if (EndsWithBmp(text) && used.count(text) == 0) {
            out += text;
            out += "\n";
        }
    }
    return out;
}

std::string ValuesInfoText(const ValueTable& table) {
    std::string out = "Valuetable containing 'Grellmoor script'\n";
    out += "=========================================\n\n";
    // Marks what belongs to a group, so that the loop below starts only at groups without an
    // owner; the others appear inside their owner's text. All marks must be set first, since an
    // owner may stand after its member.
    std::vector<bool> member(table.entries.size(), false);
    for (const ValueEntry& entry : table.entries) {
        if (entry.type != ValueType::Group)
            continue;
        for (int32_t m : entry.members) {
            if (m >= 0 && static_cast<size_t>(m) < member.size())
                member[static_cast<size_t>(m)] = true;
        }
    }
    // One writer serves all the groups, so they share its limit. The first line of each group is
    // written even when that limit is used up.
    FlatEntryWriter writer(table, out);
    for (size_t p = 0; p < table.entries.size(); ++p) {
        if (table.entries[p].type != ValueType::Group || member[p])
            continue;
        writer.Write(static_cast<int32_t>(p));
        out += "\n\n";
    }
    return out;
}

void ExportLevelInfoTo(const std::string& directory, std::vector<std::string>* failures) {
    SetWindowTitle("Exporting level info...");
    const std::string base = directory + "/" + CurrentLevelFiles().levelName;
    const GrfFile* grf = ModelBlockFile();
    const PidFile& pid = GetPidFile();
    const GrfFile empty;
    // Without a block file the reports are still written, from an empty one that lives until the
    // end of this function.
    const GrfFile& file = grf ? *grf : empty;

    WriteInfoFile(base + "_region.txt.csv", RegionInfoText(file), failures);
    WriteInfoFile(base + "_models.txt.csv", ModelsInfoText(file), failures);
    const TextureUses uses = GatherTextureUses(pid);
    WriteInfoFile(base + "_pid.txt.csv", PidInfoText(pid, uses), failures);
    WriteInfoFile(base + "_other.txt", OtherInfoText(file, uses), failures);
    WriteInfoFile(base + "_values.txt", ValuesInfoText(GetValueTable()), failures);
    RestoreWindowTitle();
}

void ExportLevelInfo() {
    ExportLevelInfoTo(GetLevelState().startDirectory);
}
