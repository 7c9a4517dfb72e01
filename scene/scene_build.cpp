#include "scene/scene_build.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <set>
#include <unordered_map>

#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "platform/log.h"
#include "scene/instance.h"
#include "scene/instance_bounds.h"
#include "scene/level_state.h"
#include "scene/scene_lists.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"
#include "support/byte_reader.h"
#include "support/matrix3.h"
#include "support/shared_work.h"

namespace {

// Radians to degrees in double precision, then back to float, as the angles are stored.
constexpr double kDegreesPerRadian = 57.29577951308232;

float Degrees(float radians) {
    return static_cast<float>(static_cast<double>(radians) * kDegreesPerRadian);
}

// Objects of the shipped levels that the terrain pass must leave out: model block numbers
// and region positions, one row per level number.
struct ExclusionRow {
    std::vector<uint32_t> modelBlocks;
    std::vector<uint32_t> instancePositions;
};

const ExclusionRow kExclusionTable[] = {
    {{1698}, {412, 445, 456, 468, 492, 512}},
    {{}, {128, 882, 883, 1133, 1445, 1497, 1532, 1534, 1572, 1576, 1579}},
    {{4212},
     {568,  569,  570,  571,  572,  574,  575,  576,  577,  578,  579,  580,  581,  582,  1655,
      1659, 1881, 1898, 1994, 1995, 2536, 2572, 5484, 5485, 5488, 5487, 5498, 5499, 5500, 5519}},
    {{1944, 1948, 1952, 1956, 1960, 1964, 1968, 2454, 2458},
     {243, 245, 246, 2407, 8964, 8965, 8966, 8967, 9068, 13598, 13599}},
    {{6806, 6810, 6814, 6818, 6822, 6826}, {2147, 2183, 14589}},
    {{}, {1573, 1876, 1877, 2086, 2269, 2271, 2277, 2468, 4098, 4439, 4729}},
    {{}, {7384}},
    {{}, {}},
    {{1846, 1918, 1922, 2354, 2472}, {489, 490, 491, 1026, 717}},
    {{222, 226, 2656, 2652, 2660, 2664, 2668, 2672, 2676, 2680, 2684},
     {523, 2288, 2291, 2292, 2293}},
};

const char* const kKnownClasses[] = {"CInstance", "CAnimal",           "CGun",       "CSky",
                                     "Player",    "CLightDirectional", "CTerrainObj"};

bool IsKnownClass(const std::string& cls) {
    for (const char* known : kKnownClasses) {
        if (cls == known)
            return true;
    }
    return false;
}

const std::string& LevelName() {
    return CurrentLevelFiles().levelName;
}

// Block names are printed with %s; a block without a name prints as an empty text.
const char* ModelBlockName(uint32_t handle) {
    const GrfFile* grf = ModelBlockFile();
    if (!grf)
        return "";
    const GrfBlock* block = grf->BlockByHandle(handle);
    const char* name = block ? block->BlockName() : nullptr;
    return name ? name : "";
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

void TraceClassAction(int32_t i, int32_t count, const std::string& cls, const RegionListEntry& e) {
    DebugMessage("\n%d of %d, class '%s'", i, count, cls.c_str());
    DebugMessage(" pos(%.1f %.1f %.1f) rot(%.1f %.1f %.1f) scale(%.2f)",
                 static_cast<double>(e.position.x), static_cast<double>(e.position.y),
                 static_cast<double>(e.position.z), static_cast<double>(e.rotation.x),
                 static_cast<double>(e.rotation.y), static_cast<double>(e.rotation.z),
                 static_cast<double>(e.scale));
}

// Sets the texture size limit for one object's decode and puts the old one back on leaving.
class TexDimLimitScope {
public:
    explicit TexDimLimitScope(int32_t limit) : saved_(GetPidFile().TexDimLimit) {
        GetPidFile().TexDimLimit = limit;
    }
    ~TexDimLimitScope() { GetPidFile().TexDimLimit = saved_; }
    TexDimLimitScope(const TexDimLimitScope&) = delete;
    TexDimLimitScope& operator=(const TexDimLimitScope&) = delete;

private:
    int32_t saved_;
};

void WidenExtent(WorldBox& box, const Vec3& p) {
    box.min.x = std::min(box.min.x, p.x);
    box.min.y = std::min(box.min.y, p.y);
    box.min.z = std::min(box.min.z, p.z);
    box.max.x = std::max(box.max.x, p.x);
    box.max.y = std::max(box.max.y, p.y);
    box.max.z = std::max(box.max.z, p.z);
}

void PlaceFromEntry(Instance& inst, Model* model, const RegionListEntry& e, int32_t i,
                    const std::string& name, int32_t valueIndex) {
    inst.model = model;
    inst.position = e.position;
    inst.scale = e.scale;
    inst.rotation = e.rotation;
    inst.index = i;
    inst.name = name;
    inst.valueIndex = valueIndex;
}

// What the entry held, once the build has placed the object from it.
void KeepStoredEntry(Instance& inst, const RegionListEntry& e) {
    inst.stored.valid = true;
    inst.stored.modelHandle = e.modelHandle;
    inst.stored.nameHandle = e.nameHandle;
    inst.stored.z = e.position.z;
    inst.stored.builtZ = inst.position.z;
    inst.stored.builtModel = inst.model;
}

// While BuildScene runs, the group lookup it makes once per entry is answered from an index
// made once for the whole list (the same answer: the first top-level node with an entry
// index). The tree keeps its top-level nodes in position order, and in a level the entry
// indexes rise with the positions, so the nodes themselves are searched by halves; a tree
// whose indexes do not rise goes to a hash map instead. A single BuildInstance (a
// duplicate) looks up directly. Names need no index of their own: the block file keeps one.
class TopLevelIndex {
public:
    // The search runs over a copy of the indexes side by side, not over the nodes, each of
    // which would be a cache miss of its own.
    explicit TopLevelIndex(const ValueTree& tree) : nodes_(tree.nodes) {
        indexes_.reserve(nodes_.size());
        for (const auto& node : nodes_) {
            if (!indexes_.empty() && indexes_.back() > node->entryIndex) {
                rising_ = false;
                break;
            }
            indexes_.push_back(node->entryIndex);
        }
        if (!rising_) {
            indexes_ = {};
            for (const auto& node : nodes_)
                sparse_.emplace(node->entryIndex, node.get());
        }
    }

    ValueNode* Find(int32_t index) const {
        if (rising_) {
            const auto at = std::lower_bound(indexes_.begin(), indexes_.end(), index);
            return at != indexes_.end() && *at == index
                       ? nodes_[static_cast<size_t>(at - indexes_.begin())].get()
                       : nullptr;
        }
        const auto found = sparse_.find(index);
        return found == sparse_.end() ? nullptr : found->second;
    }

private:
    const std::vector<std::unique_ptr<ValueNode>>& nodes_;
    std::vector<int32_t> indexes_;  // the nodes' entry indexes, in node order
    bool rising_ = true;
    std::unordered_map<int32_t, ValueNode*> sparse_;
};
const TopLevelIndex* gIndex = nullptr;

ValueNode* GroupNode(int32_t valueIndex) {
    if (valueIndex == -1)
        return nullptr;
    if (!gIndex)
        return GetValueTree().FindTopLevel(valueIndex);
    return gIndex->Find(valueIndex);
}

// The first node of the tree, top-level or nested, depth first in tree order, that bears
// `index`. Made on the first need only: in the levels the program writes every entry's group
// is top-level, and a nested or plain node is named only by hand-made files.
class AnyNodeIndex {
public:
    ValueNode* Find(int32_t index) {
        if (!built_) {
            built_ = true;
            std::vector<ValueNode*> stack;
            for (auto it = GetValueTree().nodes.rbegin(); it != GetValueTree().nodes.rend(); ++it)
                stack.push_back(it->get());
            while (!stack.empty()) {
                ValueNode* node = stack.back();
                stack.pop_back();
                byIndex_.emplace(node->entryIndex, node);
                for (auto it = node->members.rbegin(); it != node->members.rend(); ++it)
                    stack.push_back(it->get());
            }
        }
        const auto found = byIndex_.find(index);
        return found == byIndex_.end() ? nullptr : found->second;
    }

private:
    bool built_ = false;
    std::unordered_map<int32_t, ValueNode*> byIndex_;
};
AnyNodeIndex* gAnyIndex = nullptr;

// The node an entry's value index names: its top-level group when there is one, else any
// node that bears the index (or none).
ValueNode* NamedNode(ValueNode* group, int32_t valueIndex) {
    if (group || valueIndex == -1)
        return group;
    if (gAnyIndex)
        return gAnyIndex->Find(valueIndex);
    AnyNodeIndex once;
    return once.Find(valueIndex);
}

// While BuildScene builds the whole list, it computes the bounds that nothing in the build
// reads (those of all but the terrain objects) all together at its end; a single
// BuildInstance computes them at once.
bool gBoundsAtEnd = false;

// An object's group and the node its value index names.
void LinkValues(Instance& inst) {
    inst.values = GroupNode(inst.valueIndex);
    inst.entryValues = NamedNode(inst.values, inst.valueIndex);
}

// The value index of an entry that has one the flat table holds, else -1.
int32_t ValidValueIndex(const RegionListEntry& e) {
    const auto& entries = GetValueTable().entries;
    return e.hasValues != 0 && e.valueIndex >= 0 &&
                   static_cast<size_t>(e.valueIndex) < entries.size()
               ? e.valueIndex
               : -1;
}

std::array<uint8_t, kRegionListEntrySize> EntryBytes(std::span<const uint8_t> payload, size_t i) {
    std::array<uint8_t, kRegionListEntrySize> bytes{};
    std::memcpy(bytes.data(), payload.data() + 4 + kRegionListEntrySize * i, bytes.size());
    return bytes;
}

// What the build of an entry reads of its group in the flat table. Reading it changes
// nothing and shows no message (every name asked is a known one, and GetInt is asked only
// of members that are there), so BuildScene reads the entries' values side by side before
// it builds the objects one after another.
struct EntryValues {
    bool hasValues = false;
    std::string cls = "CInstance";
    float diffuse = 1.0f;
    // A CStartTrigger's fog colour, when it has the five members.
    bool fog = false;
    int32_t red = 0, green = 0, blue = 0;
    // A CInstance's flags.
    bool visible = true, alwaysFace = false, shadow = true, unlit = false;
    // Texture scrolling, when the group has both members.
    bool scrolls = false;
    float deltaX = 0.0f, deltaY = 0.0f;
};

EntryValues ReadEntryValues(const RegionListEntry& entry) {
    EntryValues v;
    // An index outside the flat table cannot name a group: such an entry is built as one
    // without values.
    v.hasValues = ValidValueIndex(entry) != -1;
    if (!v.hasValues)
        return v;
    const int32_t g = entry.valueIndex;
    v.cls = GetString(g, "Class");
    v.diffuse = GetFloat(g, "Diffuse");
    if (v.cls == "CStartTrigger" && HasMember(g, "FogPower") && HasMember(g, "FogHalf") &&
        HasMember(g, "R") && HasMember(g, "G") && HasMember(g, "B")) {
        v.fog = true;
        v.red = GetInt(g, "R");
        v.green = GetInt(g, "G");
        v.blue = GetInt(g, "B");
    }
    if (v.cls == "CInstance") {
        v.visible = GetBool(g, "Visible");
        v.alwaysFace = GetBool(g, "AlwaysFace");
        v.shadow = GetBool(g, "Shadow");
        v.unlit = GetBool(g, "Unlit");
    }
    if (HasMember(g, "DeltaX") && HasMember(g, "DeltaY")) {
        v.scrolls = true;
        v.deltaX = GetFloat(g, "DeltaX");
        v.deltaY = GetFloat(g, "DeltaY");
    }
    return v;
}

// The values of entries [first, first + count) of the payload, shared among a few threads
// for many.
void ReadEntryValues(std::span<const uint8_t> payload, size_t first, size_t count,
                     std::vector<EntryValues>& values) {
    values.assign(count, EntryValues{});
    // Below a thousand a thread costs more than it saves.
    ShareWork(count, 1024, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k)
            values[k] = ReadEntryValues(ReadRegionEntry(payload, first + k));
    });
}

Instance* BuildFrom(const RegionListEntry& entry, int32_t i, int32_t count, const EntryValues& v);

Instance* BuildTerrainObject(const RegionListEntry& e, int32_t i, int32_t g, float diffuse,
                             const std::string& name) {
    int32_t height = GetInt(g, "Height");
    const int32_t maxTexDim = GetLoadOptions().MaxTexDim;
    TexDimLimitScope limit(2 * maxTexDim >= 256 ? 256 : 2 * maxTexDim);
    Model* model = GetModel(e.modelHandle, FloatBits(diffuse));
    if (!model) {
        DebugMessage("\nskipped unloadable terrain %s", ModelBlockName(e.modelHandle));
        return nullptr;
    }
    if (height != 1) {
        model->decal = 1;
        model->blend = 1;
    }
    Instance* inst = CreateInstance();
    PlaceFromEntry(*inst, model, e, i, name, g);
    if (height == 1)
        inst->position.z = -0.1f;
    LevelState& level = GetLevelState();
    if (LevelName() == "it") {
        inst->position.z = 43.9f;
        level.cameraPosition.z = 47.0f;
        ++level.cameraSerial;
    }
    KeepStoredEntry(*inst, e);
    ComputeInstanceBounds(*inst);
    inst->nonVisible = 1;
    inst->category = Category::Terrain;
    LinkValues(*inst);  // by `g`, the value index PlaceFromEntry gave it
    if (height == 1) {
        WidenExtent(TerrainObjectExtent, inst->boundsMin);
        WidenExtent(TerrainObjectExtent, inst->boundsMax);
    }
    if ((e.modelHandle & 0xFFFFFFu) == 1734 && LevelName() == "testscene")
        height += 5;
    TerrainGroups[height].push_back(inst);
    return inst;
}

}  // namespace

size_t RegionEntryCount(std::span<const uint8_t> payload, uint32_t* storedCount) {
    ByteReader r(payload);
    const uint32_t count = r.U32();
    if (storedCount)
        *storedCount = r.Ok() ? count : 0;
    if (r.Failed())
        return 0;
    return static_cast<size_t>(std::min<uint64_t>(count, r.Remaining() / kRegionListEntrySize));
}

RegionListEntry ReadRegionEntry(std::span<const uint8_t> payload, size_t k) {
    ByteReader r(payload.subspan(4 + kRegionListEntrySize * k, kRegionListEntrySize));
    RegionListEntry e;
    e.modelHandle = r.U32();
    e.nameHandle = r.U32();
    e.position = {r.F32(), r.F32(), r.F32()};
    e.rotation = {r.F32(), r.F32(), r.F32()};
    e.scale = r.F32();
    e.valueIndex = r.I32();
    e.hasValues = r.I32();
    return e;
}

std::vector<RegionListEntry> ReadRegionEntries(std::span<const uint8_t> payload,
                                               uint32_t* storedCount) {
    const size_t whole = RegionEntryCount(payload, storedCount);
    std::vector<RegionListEntry> entries;
    entries.reserve(whole);
    for (size_t k = 0; k < whole; ++k)
        entries.push_back(ReadRegionEntry(payload, k));
    return entries;
}

int LevelNumber(const std::string& levelName) {
    static const char* const kNames[] = {"testscene", "be", "jr",  "it",  "ij",
                                         "lab",       "as", "as2", "sum", "demo"};
    for (int n = 0; n < 10; ++n) {
        if (levelName == kNames[n])
            return n;
    }
    return 0;
}

bool IsOcclusionModel(const Model& model) {
    return model.materials.size() == 1 && model.materials[0].occlusion != 0;
}

void BuildExclusionSet() {
    std::set<uint32_t>& set = GetLevelState().exclusions;
    set.clear();
    const ExclusionRow& row = kExclusionTable[LevelNumber(LevelName())];
    for (uint32_t block : row.modelBlocks)
        set.insert(block | 0x80000000u);
    for (uint32_t position : row.instancePositions)
        set.insert(position);
}

void BuildScene() {
    const GrfFile* grf = ModelBlockFile();
    if (!grf)
        return;
    const GrfBlock* region = grf->BlockByName(".region");
    if (!region)
        return;
    BuildExclusionSet();
    // The entries are read one at a time from the payload, which this build holds on to:
    // building an object never changes the block, but a step that replaced it could not take
    // the bytes away from under the build.
    const GrfStore store = region->Store();
    const std::span<const uint8_t> payload = region->Payload();
    uint32_t storedCount = 0;
    const size_t entryCount = RegionEntryCount(payload, &storedCount);
    const GrfBlock* valueBlock = grf->BlockByName(".valuetable");
    if (!valueBlock)
        DecodeValueTable(*grf);  // empties the table and says why
    // The values are read a batch at a time, to take the room of two batches alone: the next
    // is read on other threads while this one builds the objects of the last.
    constexpr size_t kBatch = 4096;
    std::vector<EntryValues> values, nextValues;
    std::future<void> nextRead;
    const auto readNext = [&](size_t first) {
        if (first < entryCount) {
            nextRead = std::async(std::launch::async, [&, first] {
                ReadEntryValues(payload, first, std::min(kBatch, entryCount - first), nextValues);
            });
        }
    };
    // While this thread decodes the value tree, another decodes the flat table and reads the
    // first entries' values from it: the two share nothing (the tree's text pool included).
    // The tree is decoded here because what it makes and lets go of on the way is then room
    // for the objects built next.
    std::future<void> ahead = std::async(std::launch::async, [&] {
        if (valueBlock)
            DecodeValueTable(*grf);
        ReadEntryValues(payload, 0, std::min(kBatch, entryCount), values);
    });
    DecodeValueTree(valueBlock);
    ahead.get();
    LevelState& level = GetLevelState();
    level.fogColour[0] = level.fogColour[1] = level.fogColour[2] = level.fogColour[3] = 1.0f;
    Instances.reserve(Instances.size() + entryCount);
    ObjectList.reserve(ObjectList.size() + entryCount);
    const TopLevelIndex index(GetValueTree());
    AnyNodeIndex anyIndex;
    gIndex = &index;
    gAnyIndex = &anyIndex;
    const size_t firstNew = Instances.size();
    gBoundsAtEnd = true;
    SkippedRegionEntries.clear();
    // The messages name the count as the block states it; a block shorter than that gives
    // only the entries it holds.
    const int32_t count = static_cast<int32_t>(storedCount);
    readNext(kBatch);
    for (size_t i = 0; i < entryCount; ++i) {
        if (i % kBatch == 0 && i > 0) {
            nextRead.get();
            values.swap(nextValues);
            readNext(i + kBatch);
        }
        const int32_t slot = static_cast<int32_t>(i);
        const RegionListEntry entry = ReadRegionEntry(payload, i);
        if (Instance* inst = BuildFrom(entry, slot, count, values[i % kBatch])) {
            inst->regionSlot = slot;
            continue;
        }
        // Left out of the scene but not out of the level: the save writes it back.
        const int32_t g = ValidValueIndex(entry);
        SkippedRegionEntries.push_back({slot, EntryBytes(payload, i), NamedNode(GroupNode(g), g)});
    }
    gBoundsAtEnd = false;
    gIndex = nullptr;
    gAnyIndex = nullptr;
    ComputeInstanceBounds(std::span(Instances).subspan(firstNew),
                          [](const Instance& inst) { return inst.category != Category::Terrain; });
}

Instance* BuildInstance(const RegionListEntry& entry, int32_t i, int32_t count) {
    return BuildFrom(entry, i, count, ReadEntryValues(entry));
}

namespace {

Instance* BuildFrom(const RegionListEntry& entry, int32_t i, int32_t count, const EntryValues& v) {
    const LoadOptions& options = GetLoadOptions();
    LevelState& level = GetLevelState();
    bool skip = true;
    bool castsShadow = true;
    bool nonVisible = false;
    bool alwaysFace = false;
    bool unlit = false;
    Category category = Category::Normal;
    uint32_t meshHandle = kGrfNone;
    float diffuse = 1.0f;
    std::string cls;
    const GrfFile* grf = ModelBlockFile();
    const char* nameText = grf ? grf->SymbolText(entry.nameHandle) : nullptr;
    const std::string name = nameText ? nameText : "";
    const int32_t g = entry.valueIndex;

    const bool hasValues = v.hasValues;

    if (!hasValues) {
        cls = "CInstance";
        skip = false;
        if (!name.empty() && name[0] == 'F') {
            if (options.loadNonVisible) {
                category = Category::Other;
                nonVisible = true;
                castsShadow = false;
            } else {
                skip = true;
            }
        }
    } else {
        cls = v.cls;
        diffuse = v.diffuse;
        if (IsKnownClass(cls))
            skip = false;
        if (cls == "CAnimal") {
            const std::string mesh = GetString(g, "Mesh");
            if (!mesh.empty() && grf)
                meshHandle = grf->BlockHandleByName(mesh);
        }
        if (v.fog) {
            const int32_t r = v.red;
            const int32_t gr = v.green;
            const int32_t b = v.blue;
            const std::string& levelName = LevelName();
            const bool direct = levelName == "it" || levelName == "ij" || levelName == "sum";
            const int32_t red = direct ? r : b;
            const int32_t blue = direct ? b : r;
            DebugMessage("\n%d of %d, class '%s'", i, count, cls.c_str());
            DebugMessage("\n  Found fog, color: %d, %d, %d", red, gr, blue);
            level.fogColour[0] = static_cast<float>(red) / 255.0f;
            level.fogColour[1] = static_cast<float>(gr) / 255.0f;
            level.fogColour[2] = static_cast<float>(blue) / 255.0f;
            level.fogColour[3] = 1.0f;
        }
        if (options.loadNonVisible && skip) {
            category = Category::Class;
            nonVisible = true;
            castsShadow = false;
            skip = false;
        }
        if (cls == "CInstance") {
            const bool visible = v.visible;
            alwaysFace = v.alwaysFace;
            castsShadow = v.shadow;
            unlit = v.unlit;
            if (alwaysFace)
                castsShadow = false;
            if (!visible) {
                if (options.loadNonVisible) {
                    category = Category::Invisible;
                    nonVisible = true;
                    castsShadow = false;
                } else {
                    skip = true;
                }
            }
        }
    }

    if (!name.empty() && name[0] == '$') {
        if (options.loadNonVisible) {
            category = Category::Dollar;
            nonVisible = true;
            castsShadow = false;
            skip = false;
        } else {
            skip = true;
        }
    }
    if (skip)
        return nullptr;

    if (cls == "CSky") {
        TraceClassAction(i, count, cls, entry);
        level.skyTexture = GetSkyTexture(entry.modelHandle, FloatBits(diffuse));
    } else if (cls == "Player") {
        TraceClassAction(i, count, cls, entry);
        level.cameraPosition = entry.position;
        level.cameraYaw =
            static_cast<float>(-(static_cast<double>(entry.rotation.z) * kDegreesPerRadian));
        ++level.cameraSerial;
    } else if (cls == "CLightDirectional") {
        TraceClassAction(i, count, cls, entry);
        Matrix3 m;
        SetIdentity(m);
        RotateZ(m, -Degrees(entry.rotation.z), false);
        RotateY(m, -Degrees(entry.rotation.y), false);
        RotateX(m, -Degrees(entry.rotation.x), false);
        Vec3 d{0.0f, 0.0f, 1.0f};
        Transform(m, d);
        DebugMessage("\n  direction(%.2f %.2f %.2f)", static_cast<double>(d.x),
                     static_cast<double>(d.y), static_cast<double>(d.z));
        level.lightDirection = d;
    }

    const int32_t valueIndex = hasValues ? g : -1;
    if (cls == "CTerrainObj")
        return BuildTerrainObject(entry, i, g, diffuse, name);

    TexDimLimitScope limit(options.MaxTexDim);
    Model* model =
        GetModel(meshHandle != kGrfNone ? meshHandle : entry.modelHandle, FloatBits(diffuse));
    if (!model) {
        DebugMessage("\nskipped unloadable geometry %s", ModelBlockName(entry.modelHandle));
        return nullptr;
    }
    if (IsOcclusionModel(*model))
        category = Category::Occlusion;

    Instance* inst = CreateInstance();
    // A new instance is in no list yet; while the whole scene is built, skip the scan.
    if (gIndex) {
        ObjectList.push_back(inst);
    } else {
        SetInObjectList(inst, true);
    }
    PlaceFromEntry(*inst, model, entry, i, name, valueIndex);
    KeepStoredEntry(*inst, entry);
    inst->alwaysFace = alwaysFace ? 1 : 0;
    inst->unlit = unlit ? 1 : 0;
    inst->castsShadow = castsShadow ? 1 : 0;
    if (!gBoundsAtEnd)
        ComputeInstanceBounds(*inst);
    inst->nonVisible = nonVisible ? 1 : 0;
    inst->category = category;
    LinkValues(*inst);

    const std::set<uint32_t>& exclusions = level.exclusions;
    inst->excluded = (exclusions.count(static_cast<uint32_t>(model->handle)) != 0 ||
                      exclusions.count(static_cast<uint32_t>(inst->index)) != 0)
                         ? 1
                         : 0;

    if (v.scrolls) {
        model->scrollSpeedU = v.deltaX;
        model->scrollSpeedV = v.deltaY;
        model->animatedTexture = 1;
    }
    return inst;
}

}  // namespace
