// The selection export of 1000 objects (100 models of 200 triangles, two textured materials
// each, 100 textures of 64 x 64, a quarter of them transparent) into a fresh folder, against
// writing the same files, byte for byte as many, with one fopen / fwrite / fclose each, and
// against the same with an fsync and a rename per file (what a save that never leaves a
// half-written file costs when each file waits for the disk on its own). The export itself
// stages all its files, waits for the disk once they are all written, then renames them
// (export/output_batch.h), so the second ratio can fall below 1. Prints both ratios.
//
// Then the large sample level's whole export (every object, terrain included, about 20 000)
// as a glTF .glb and as a .3ds file with its images, and the ratio of the two: the glTF
// export is to take at most twice the time of the 3DS one. These run last: loading the
// level replaces the texture index the first ones built.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "export/export_3ds.h"
#include "export/export_gltf.h"
#include "export/export_options.h"
#include "fixtures/pid_builder.h"
#include "levelfiles/model.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/texture.h"
#include "platform/platform.h"
#include "scene/instance.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kModels = 100;
constexpr int kTextures = 100;
constexpr int kTrianglesPerModel = 200;
constexpr int kTextureSide = 64;

struct BenchLevel {
    std::filesystem::path root;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<std::unique_ptr<Model>> models;
    std::vector<std::unique_ptr<Instance>> instances;
    Selection selection;
    std::vector<size_t> fileSizes;  // of the files one export writes
    int round = 0;

    std::string FreshFolder() {
        std::filesystem::path dir = root / ("run" + std::to_string(round++));
        std::filesystem::create_directories(dir);
        return dir.string() + "/";
    }
};

BenchLevel& TheLevel() {
    static BenchLevel* level = [] {
        auto* l = new BenchLevel;
        l->root = std::filesystem::temp_directory_path() /
                  ("grell_bench_export_" + std::to_string(::getpid()));
        std::filesystem::create_directories(l->root);

        PidBuilder pid;
        std::vector<PidBuilder::Rgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
        int32_t pal = pid.AddPalette(colours);
        std::vector<uint16_t> texels(kTextureSide * kTextureSide);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint16_t((i * 7) & 0xFF);
        for (int t = 0; t < kTextures; ++t) {
            PidEntry e = PidBuilder::Entry(0x1000 + t, kTextureSide, kTextureSide, 8, pal);
            e.transparent = t % 4 == 0;
            pid.AddEntry(e, texels);
        }
        std::string pidPath = (l->root / "bench.pid").string();
        std::string swpPath = (l->root / "bench.swp").string();
        if (!pid.Write(pidPath, swpPath) || !GetPidFile().Load(pidPath) ||
            !GetPidFile().OpenSwp(swpPath)) {
            std::fprintf(stderr, "cannot build the texture index\n");
            std::exit(1);
        }
        for (int t = 0; t < kTextures; ++t) {
            l->textures.push_back(std::make_unique<Texture>(t % 4 == 0));
        }
        for (int m = 0; m < kModels; ++m) {
            auto model = std::make_unique<Model>();
            model->handle = 0x100 + m;
            for (int j = 0; j < 2; ++j) {
                ModelMaterial mat;
                mat.textured = 1;
                mat.pidIndex = (m + j * 37) % kTextures;
                mat.texture = l->textures[mat.pidIndex].get();
                model->materials.push_back(mat);
            }
            // A strip: triangle i uses vertices i, i + 1, i + 2.
            for (int v = 0; v < kTrianglesPerModel + 2; ++v) {
                ModelVertex mv;
                mv.position = {float(v), float(v % 2), float(m)};
                mv.u = float(v) / 10;
                model->vertices.push_back(mv);
            }
            for (int f = 0; f < kTrianglesPerModel; ++f) {
                ModelFace face;
                face.vertex[0] = f;
                face.vertex[1] = f + 1;
                face.vertex[2] = f + 2;
                face.material = f % 2;
                model->faces.push_back(face);
            }
            l->models.push_back(std::move(model));
        }
        for (int i = 0; i < kObjects; ++i) {
            auto inst = std::make_unique<Instance>();
            inst->index = i;
            inst->model = l->models[i % kModels].get();
            inst->position = {float(i % 37), float(i / 37), 0};
            inst->rotation = {0, 0, 0.01f * i};
            l->instances.push_back(std::move(inst));
            AddMember(l->selection, l->instances.back().get());
        }
        GetExportOptions().extractBumpmaps = false;
        GetExportOptions().centerObjects = true;

        // One export to learn the sizes of the files it writes.
        std::string folder = l->FreshFolder();
        Export3ds(folder + "scene.3ds", l->selection);
        for (auto& e : std::filesystem::directory_iterator(folder)) {
            l->fileSizes.push_back(std::filesystem::file_size(e.path()));
        }
        return l;
    }();
    return *level;
}

void BM_Export1000Objects(benchmark::State& state) {
    BenchLevel& l = TheLevel();
    for (auto _ : state) {
        state.PauseTiming();
        std::string folder = l.FreshFolder();
        state.ResumeTiming();
        Export3dsResult r = Export3ds(folder + "scene.3ds", l.selection);
        if (!r.modelWritten || r.imagesFailed != 0)
            state.SkipWithError("export failed");
    }
}

void WriteSameBytes(benchmark::State& state, bool durable) {
    BenchLevel& l = TheLevel();
    size_t largest = 0;
    for (size_t s : l.fileSizes)
        largest = std::max(largest, s);
    std::vector<char> bytes(largest, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        std::string folder = l.FreshFolder();
        state.ResumeTiming();
        for (size_t i = 0; i < l.fileSizes.size(); ++i) {
            std::string path = folder + std::to_string(i) + ".bin";
            std::string temp = durable ? path + ".tmp" : path;
            std::FILE* f = std::fopen(temp.c_str(), "wb");
            if (!f) {
                state.SkipWithError("cannot create a file");
                break;
            }
            std::fwrite(bytes.data(), 1, l.fileSizes[i], f);
            if (durable) {
                std::fflush(f);
                ::fsync(::fileno(f));
            }
            std::fclose(f);
            if (durable)
                std::rename(temp.c_str(), path.c_str());
        }
    }
}

void BM_FwriteSameBytes(benchmark::State& state) {
    WriteSameBytes(state, false);
}
void BM_FwriteFsyncRenameSameBytes(benchmark::State& state) {
    WriteSameBytes(state, true);
}

// Every object of the loaded large sample, in region order; empty when it did not load.
const Selection& LargeLevelObjects() {
    static const Selection* whole = [] {
        auto* s = new Selection;
        if (LoadHeadlessSampleLevel("export").loaded) {
            for (const auto& i : Instances)
                s->members.push_back(i.get());
        }
        return s;
    }();
    return *whole;
}

void BM_LargeLevelTo3ds(benchmark::State& state) {
    const Selection& objects = LargeLevelObjects();
    if (objects.members.empty()) {
        state.SkipWithError("the large sample level did not load");
        return;
    }
    BenchLevel& l = TheLevel();
    for (auto _ : state) {
        state.PauseTiming();
        std::string folder = l.FreshFolder();
        state.ResumeTiming();
        Export3dsResult r = Export3ds(folder + "level.3ds", objects);
        if (!r.modelWritten || r.imagesFailed != 0)
            state.SkipWithError("export failed");
    }
    state.counters["objects"] = double(objects.members.size());
}

void BM_LargeLevelToGlb(benchmark::State& state) {
    const Selection& objects = LargeLevelObjects();
    if (objects.members.empty()) {
        state.SkipWithError("the large sample level did not load");
        return;
    }
    const std::vector<const Instance*> members(objects.members.begin(), objects.members.end());
    BenchLevel& l = TheLevel();
    for (auto _ : state) {
        state.PauseTiming();
        std::string folder = l.FreshFolder();
        state.ResumeTiming();
        GltfExportResult r = ExportGltf(folder + "level.glb", members, GltfExportOptions{});
        if (!r.written || !r.problems.empty())
            state.SkipWithError("export failed");
    }
    state.counters["objects"] = double(members.size());
}

BENCHMARK(BM_Export1000Objects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteFsyncRenameSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeLevelTo3ds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeLevelToGlb)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const auto before = [] {
        const BenchLevel& l = TheLevel();
        size_t total = 0;
        for (size_t s : l.fileSizes)
            total += s;
        std::printf("%d objects, %d models, %d textures: %zu files, %zu bytes per export\n",
                    kObjects, kModels, kTextures, l.fileSizes.size(), total);
    };
    return RunBenchmarksWithRatios(argc, argv, before, [](const RatioReporter& r) {
        const double exportTime = r.Seconds("BM_Export1000Objects").value_or(0.0);
        const auto plain = r.Ratio("BM_Export1000Objects", "BM_FwriteSameBytes");
        const auto durable = r.Ratio("BM_Export1000Objects", "BM_FwriteFsyncRenameSameBytes");
        if (exportTime > 0 && plain)
            std::printf("export / one fwrite per file: %.1fx\n", *plain);
        if (exportTime > 0 && durable)
            std::printf("export / fwrite + fsync + rename per file: %.2fx\n", *durable);
        if (const auto glb = r.Ratio("BM_LargeLevelToGlb", "BM_LargeLevelTo3ds"))
            std::printf("large level: glTF export / 3DS export: %.2fx (at most 2x)\n", *glb);
        std::error_code ec;
        std::filesystem::remove_all(TheLevel().root, ec);
    });
}
