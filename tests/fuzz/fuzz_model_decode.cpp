// Feeds damaged model block trees to the geometry decoder. The input does not describe a tree
// from scratch: it picks one of four valid trees (both layouts, with and without mapping),
// then overwrites words of its blocks and cuts one block short. That reaches the deep checks
// at once. Whatever the damage, the decode either fails or yields a model whose every index is
// in range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fixtures/grf_builder.h"
#include "fixtures/model_builder.h"
#include "fuzz_support.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"
#include "platform/platform.h"
#include "support/byte_reader.h"

namespace {

// Blocks 1-4 of every tree: geometry, material, mapping, model (block 0 is a filler).
struct Tree {
    std::vector<uint8_t> blocks[4];
    bool hasMapping = true;
};

Tree BaseTree(int choice) {
    const uint32_t name = 16, a = 32, b = 48;
    const std::vector<MaterialHandles> materials = {{a, a, a}, {b, a, b}};
    Tree t;
    if (choice < 2) {
        Type1Geometry g;
        g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        g.corners = {{0, 1, 2}, {2, 1, 3}};
        g.cornerNormals.assign(6, {0, 0, 1});
        t.blocks[0] = Type1GeometryPayload(g);
        Type1Mapping m;
        m.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        m.corners = {{0, 1, 2}, {2, 1, 3}};
        m.materials = {0, 1};
        t.blocks[2] = Type1MappingPayload(2, m);
    } else {
        Type2Geometry g = Type2Quad();
        Type2Face tri;
        tri.corners = {3, 2, 1};
        tri.material = 1;
        g.faces.push_back(tri);
        t.blocks[0] = Type2GeometryPayload(g);
        t.blocks[2] = Type2MappingPayload(2);
    }
    t.hasMapping = choice % 2 == 0;
    t.blocks[1] = MaterialBlockPayload(materials, kFixtureMaterialParameters);
    t.blocks[3] = ModelBlockPayload(name, 1, t.hasMapping ? 3 : 0);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPlatform();
    if (size < 4)
        return 0;
    ByteReader in(data, size);
    Tree tree = BaseTree(in.U8() % 4);
    const uint8_t cutBlock = in.U8();
    const uint16_t cutLength = in.U16();
    while (in.Remaining() >= 6) {
        std::vector<uint8_t>& block = tree.blocks[in.U8() % 4];
        const size_t word = in.U8();
        const uint32_t value = in.U32();
        if (word * 4 + 4 <= block.size())
            PatchU32(block, word * 4, value);
    }
    if (cutBlock < 4 && cutLength < tree.blocks[cutBlock].size()) {
        tree.blocks[cutBlock].resize(cutLength);
    }

    GrfBuilder builder;
    builder.AddSymbolWithHandle(16, "model");
    builder.AddSymbolWithHandle(32, "a.tga");
    builder.AddSymbolWithHandle(48, "b.tga");
    builder.AddBlock(0, 16, {});
    builder.AddBlock(5, 16, tree.blocks[0]);
    builder.AddBlock(7, 16, tree.blocks[1]);
    builder.AddBlock(6, 16, tree.blocks[2]);
    builder.AddBlock(kGrfModelBlockType, 16, tree.blocks[3]);
    GrfFile grf;
    CHECK(grf.LoadFromBytes(builder.Build()));

    ResetModelCache();
    ResetStatCounters();
    SetModelBlockFile(&grf);
    const Model* model = GetModel(4, 0x3F800000);
    if (model) {
        CHECK(!model->materials.empty());
        CHECK(model->geometryKind == 1 || model->geometryKind == 2);
        for (const ModelFace& f : model->faces) {
            for (uint32_t v : f.vertex)
                CHECK(v < model->vertices.size());
            CHECK(f.material >= 0 && static_cast<size_t>(f.material) < model->materials.size());
        }
        CHECK(gTotalTris.value == static_cast<int32_t>(model->faces.size()));
        // Nothing decoded can be larger than the blocks it came from.
        size_t bytes = 0;
        for (const auto& block : tree.blocks)
            bytes += block.size();
        CHECK(model->vertices.size() <= bytes && model->faces.size() <= bytes);
    }
    // The sky lookup runs the same decode; with an empty texture index it never uploads.
    CHECK(GetSkyTexture(4, 0x3F800000) == nullptr);
    ResetModelCache();
    ResetTextureCaches();
    return 0;
}
