// Decoding and encoding a 20 MB ".valuetable" block, against a memcpy of the same bytes.
//
// The block is a level's worth of object groups (class, flags, colours, a nested group).
// A level load decodes it twice (flat table and tree); a save encodes the tree once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "fixtures/value_table_builder.h"
#include "scene/value_encode.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"

namespace {

constexpr size_t kTargetBytes = 20u << 20;

const std::vector<uint8_t>& Block() {
    static const std::vector<uint8_t> block = [] {
        ValueTableBuilder b;
        size_t approx = 0;
        for (int object = 0; approx < kTargetBytes; ++object) {
            std::vector<int32_t> members{
                b.String("Class", object % 3 ? "CInstance" : "CAnimal"),
                b.Bool("Visible", 1),
                b.Bool("Shadow", object % 2),
                b.Float("Diffuse", 0.5f + static_cast<float>(object % 7) / 10.0f),
                b.Int("Colour", object * 31),
                b.String("Mesh", "mesh_" + std::to_string(object % 500)),
                b.Group("Extra", {b.Float("DeltaX", 0.25f), b.Float("DeltaY", -0.25f)}),
            };
            b.Group("Object" + std::to_string(object), members);
            approx += 486;  // this object's entries and its name record
        }
        return b.Build();
    }();
    return block;
}

void BM_Memcpy(benchmark::State& state) {
    const auto& block = Block();
    std::vector<uint8_t> copy(block.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), block.data(), block.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

void BM_DecodeFlat(benchmark::State& state) {
    const auto& block = Block();
    // As the level load decodes it: the table shares the block's bytes.
    const auto shared = std::make_shared<const std::vector<uint8_t>>(block);
    ValueTable table;
    for (auto _ : state) {
        DecodeValueTable(table, shared, *shared);
        benchmark::DoNotOptimize(table.entries.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

void BM_DecodeTree(benchmark::State& state) {
    const auto& block = Block();
    ValueTree tree;
    for (auto _ : state) {
        DecodeValueTree(tree, block);
        benchmark::DoNotOptimize(tree.nodes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

void BM_Encode(benchmark::State& state) {
    const auto& block = Block();
    ValueTree tree;
    DecodeValueTree(tree, block);
    for (auto _ : state) {
        auto bytes = EncodeValueTree(tree);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

// What a load and a later save cost together: both decodes and one encode.
void BM_DecodeAndEncode(benchmark::State& state) {
    const auto& block = Block();
    ValueTable table;
    ValueTree tree;
    for (auto _ : state) {
        DecodeValueTable(table, block);
        DecodeValueTree(tree, block);
        auto bytes = EncodeValueTree(tree);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndEncode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const auto before = [] { std::printf("block: %zu bytes\n", Block().size()); };
    return RunBenchmarksWithRatios(argc, argv, before, [](const RatioReporter& r) {
        for (const auto& [name, time] : r.AllSeconds()) {
            if (name == "BM_Memcpy")
                continue;
            if (const auto ratio = r.Ratio(name, "BM_Memcpy"))
                std::printf("%s / memcpy: %.1fx\n", name.c_str(), *ratio);
        }
    });
}
