// Model decode per triangle: a type 2 model of 20 000 quads over four materials and a type 1
// model of 40 000 mapped triangles, each decoded from its blocks afresh per iteration, against
// a memcpy of the same block bytes. Prints nanoseconds per triangle and the ratio to memcpy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bench_support.h"
#include "fixtures/grf_builder.h"
#include "fixtures/model_builder.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"

namespace {

// Measures what GetModel costs when it has to decode, for two synthetic strips that both come out
// as 40 000 triangles. TheLevel builds both models once into an in-memory block file and notes the
// size of their payloads. DecodeOnce empties the model cache before each lookup so that every
// iteration decodes again, and Copy moves the same number of bytes as a lower reference. main
// pairs the two timings of each model type by benchmark name.
constexpr uint32_t kQuads = 20000;
constexpr uint32_t kTriangles = 2 * kQuads;

struct Level {
    GrfFile grf;
    uint32_t type2 = 0;
    uint32_t type1 = 0;
    size_t type2Bytes = 0;
    size_t type1Bytes = 0;
};

// Built on the first call and never deleted, so the pointer to grf that DecodeOnce hands to the
// model cache stays valid until the process ends. The benchmarks call this before their loops,
// which keeps the building out of the timing.
Level& TheLevel() {
    static Level* level = [] {
        auto* l = new Level;
        GrfBuilder builder;
        ModelBuilder models(builder);
        const std::vector<MaterialNames> materials = {
            {"a.tga", "", ""}, {"b.tga", "", ""}, {"c.tga", "", ""}, {"d.tga", "", ""}};

        // A grid strip of quads sharing their edge vertices.
        Type2Geometry g;
        // One column more than there are quads, as neighbours share an edge: 20 001 columns of two
        // vertices make 40 002 positions. Vertex (i, row) has index 2 * i + row, and u runs from 0
        // at the first column to 1 at the last.
        const uint32_t columns = kQuads + 1;
        for (uint32_t i = 0; i < columns; ++i) {
            for (uint32_t row = 0; row < 2; ++row) {
                g.positions.push_back({static_cast<float>(i), static_cast<float>(row), 0.0f});
                Type2NormalEntry e;
                e.position = 2 * i + row;
                e.u = static_cast<float>(i) / kQuads;
                e.v = static_cast<float>(row);
                g.normals.push_back(e);
            }
        }
        // Fills the list up to a multiple of three with copies of the first entry. With 40 002
        // entries, 3 * 13 334, nothing is added; another kQuads could need it.
        while (g.normals.size() % 3 != 0)
            g.normals.push_back(g.normals[0]);
        for (uint32_t q = 0; q < kQuads; ++q) {
            Type2Face f;
            // The corners go around the quad: q = 0 gives 0, 2, 3, 1, which are the points (0,0),
            // (1,0), (1,1) and (0,1). The last quad ends at index 40 001, the last position there
            // is.
            f.corners = {2 * q, 2 * q + 2, 2 * q + 3, 2 * q + 1};
            // The material changes with every face, so no two neighbouring quads share one, and
            // each of the four gets 5000 quads.
            f.material = static_cast<int32_t>(q % 4);
            g.faces.push_back(f);
        }
        l->type2Bytes = Type2GeometryPayload(g).size();
        l->type2 = models.AddType2("strip2", g, materials);

        Type1Geometry g1;
        Type1Mapping m1;
        // Triangle t uses vertices t, t + 1 and t + 2, so a strip of n triangles needs n + 2
        // vertices. Positions and texture coordinates are indexed alike, which is why both corner
        // lists below get the same triples.
        for (uint32_t i = 0; i < kTriangles + 2; ++i) {
            g1.positions.push_back({static_cast<float>(i), 0.0f, static_cast<float>(i % 7)});
            m1.uv.push_back({static_cast<float>(i % 2), static_cast<float>(i % 3) * 0.5f});
        }
        for (uint32_t t = 0; t < kTriangles; ++t) {
            g1.corners.push_back({t, t + 1, t + 2});
            m1.corners.push_back({t, t + 1, t + 2});
            m1.materials.push_back(static_cast<int32_t>(t % 4));
        }
        g1.cornerNormals.assign(3 * kTriangles, {0, 0, 1});
        // Type 1 data is counted as geometry plus mapping, whereas the type 2 figure above is one
        // geometry payload. The materials are in neither sum.
        l->type1Bytes = Type1GeometryPayload(g1).size() + Type1MappingPayload(2, m1).size();
        l->type1 = models.AddType1("strip1", g1, &m1, materials);

        if (!l->grf.LoadFromBytes(builder.Build()))
            std::abort();
        return l;
    }();
    return *level;
}

void DecodeOnce(benchmark::State& state, uint32_t handle) {
    Level& level = TheLevel();
    SetModelBlockFile(&level.grf);
    for (auto _ : state) {
        // Without this reset the second iteration could be answered from the cache. The reset is
        // inside the timed loop, so its own cost is part of the result, and the block file is set
        // again after each one.
        ResetModelCache();
        SetModelBlockFile(&level.grf);
        const Model* model = GetModel(handle, 0x3F800000);
        // Both models must give the same count: 20 000 quads split in two, or 40 000 triangles
        // taken as they are. The per-triangle figures divide by kTriangles and would be wrong for
        // any other number.
        if (!model || model->faces.size() != kTriangles) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(model->faces.data());
    }
    // The two flags together give time divided by iterations and triangles, in seconds: 2 ms per
    // decode is stored as 5e-8, which is 50 ns.
    state.counters["ns_per_triangle"] = benchmark::Counter(
        static_cast<double>(kTriangles),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Leaves no models, textures or counts behind for the benchmark that runs next.
    ResetModelCache();
    ResetTextureCaches();
    ResetStatCounters();
}

void BM_DecodeType2(benchmark::State& state) {
    DecodeOnce(state, TheLevel().type2);
}
void BM_DecodeType1(benchmark::State& state) {
    DecodeOnce(state, TheLevel().type1);
}

void Copy(benchmark::State& state, size_t bytes) {
    // Both buffers are allocated and filled before the loop, so only the copy is timed.
    // ClobberMemory keeps the compiler from dropping copies whose result is never read.
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
void BM_MemcpyType2(benchmark::State& state) {
    Copy(state, TheLevel().type2Bytes);
}
void BM_MemcpyType1(benchmark::State& state) {
    Copy(state, TheLevel().type1Bytes);
}

BENCHMARK(BM_MemcpyType2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeType2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyType1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeType1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const auto before = [] {
        std::printf("%u triangles per model; blocks: type 2 %zu bytes, type 1 %zu bytes\n",
                    kTriangles, TheLevel().type2Bytes, TheLevel().type1Bytes);
    };
    return RunBenchmarksWithRatios(argc, argv, before, [](const RatioReporter& r) {
        for (const char* kind : {"Type2", "Type1"}) {
            // The names are put together from the kind, so they must match the registered
            // functions, such as BM_DecodeType2. If a filter left out either half of a pair, that
            // kind is skipped.
            const auto decode = r.Seconds(std::string("BM_Decode") + kind);
            const auto copy = r.Seconds(std::string("BM_Memcpy") + kind);
            if (!decode || !copy)
                continue;
            std::printf("%s: %.1f ns per triangle, decode / memcpy of its blocks: %.1fx\n", kind,
                        *decode * 1e9 / kTriangles, *decode / *copy);
        }
    });
}
