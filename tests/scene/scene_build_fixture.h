// A level put together in memory for the scene build tests: models, a value table and a
// region list, loaded into a GrfFile that the model cache and the scene build read.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/grf_builder.h"
#include "fixtures/model_builder.h"
#include "fixtures/region_builder.h"
#include "fixtures/scene_reset.h"
#include "fixtures/value_table_builder.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"
#include "platform/scripted_platform.h"
#include "scene/level_state.h"
#include "scene/scene_lists.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"

struct SceneLevel {
    GrfBuilder grf;
    ModelBuilder models{grf};
    ValueTableBuilder values;
    std::vector<RegionEntry> region;
    std::unique_ptr<GrfFile> file;
    bool withValueTable = true;
    bool withRegion = true;

    uint32_t Name(const std::string& text) { return models.Symbol(text); }

    // A one-face model block named `name` (no materials: one pink material).
    uint32_t Model(const std::string& name) { return models.AddType2(name, Type2Quad()); }

    // The same placed so that the model block lands at `position` in the directory.
    uint32_t ModelAt(size_t position, const std::string& name) {
        while (grf.BlockCount() + 1 < position)
            grf.AddBlock(0, Name("filler"), {});
        return models.AddType2(name, Type2Quad());
    }

    // An entry with a value group (the value index names the group's position).
    size_t Place(uint32_t model, const std::string& name, int32_t group, Vec3 position = {},
                 Vec3 rotation = {}, float scale = 1.0f) {
        RegionEntry e;
        e.modelBlock = model;
        e.nameHandle = Name(name);
        e.position = position;
        e.rotation = rotation;
        e.scale = scale;
        e.valueIndex = group < 0 ? 0 : group;
        e.hasValues = group < 0 ? 0 : 1;
        region.push_back(e);
        return region.size() - 1;
    }

    // A group of one object: Class plus any members given.
    int32_t Object(const std::string& name, const std::string& cls,
                   std::vector<int32_t> members = {}) {
        members.push_back(values.String("Class", cls));
        return values.Group(name, members);
    }

    // Builds the file, hands it to the model cache and returns it.
    GrfFile& Load() {
        if (withValueTable)
            grf.AddNamedBlock(9, ".valuetable", values.Build());
        if (withRegion)
            grf.AddNamedBlock(8, ".region", RegionPayload(region));
        file = std::make_unique<GrfFile>();
        EXPECT_TRUE(file->LoadFromBytes(grf.Build())) << file->LastError();
        SetModelBlockFile(file.get());
        return *file;
    }
};

// The instance built for region position `i`, or nullptr.
inline Instance* InstanceAt(int32_t i) {
    for (const auto& inst : Instances) {
        if (inst->index == i)
            return inst.get();
    }
    return nullptr;
}
