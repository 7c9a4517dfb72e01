// Whole height fields, every sample's bits, against sums recorded in
// data/height_field_sums.txt: the two sample levels and every input of the scene-and-terrain
// fuzz corpus, each on the window's 1024 x 1024 field and on a small one. The unit tests
// compare each step with its plain form on small grids; this pins the whole build on the
// levels it meets, so a faster build that changes one height anywhere fails here.
//
// After an intended change of the results, GRELL_RECORD_HEIGHT_SUMS=1 rewrites the file from
// the current build (check the diff: only the inputs the change should touch may differ).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/scene_reset.h"
#include "fuzz/fuzz_level.h"
#include "fuzz/fuzz_support.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/model_cache.h"
#include "platform/scripted_platform.h"
#include "render/terrain/terrain_height.h"
#include "sample/sample_level.h"
#include "scene/scene_build.h"
#include "scene/scene_lists.h"

namespace {

const std::filesystem::path kSource = GRELL_SOURCE_DIR;
const std::filesystem::path kSumsFile = kSource / "tests/render/terrain/data/height_field_sums.txt";
const std::filesystem::path kCorpus = kSource / "tests/fuzz/corpus/scene_terrain";

uint64_t Mix(uint64_t sum, uint32_t bits) {
    for (int k = 0; k < 4; ++k) {
        sum ^= (bits >> (8 * k)) & 0xffu;
        sum *= 0x100000001b3ull;
    }
    return sum;
}

// The field `side` samples square at (ox, oy), built from the current scene, folded into
// `sum` with its size.
uint64_t BuildAndSum(uint64_t sum, int32_t side, float ox, float oy) {
    TerrainHeightField& field = GetTerrainHeightField();
    if (side == 1024) {
        AllocateTerrainHeightField();
    } else {
        field = TerrainHeightField{};
        field.columns = side;
        field.rows = side;
        field.samples.assign(static_cast<size_t>(side) * side, 0.0f);
    }
    field.originX = ox;
    field.originY = oy;
    BuildTerrainHeights();
    sum = Mix(sum, static_cast<uint32_t>(field.columns));
    for (float h : field.samples)
        sum = Mix(sum, std::bit_cast<uint32_t>(h));
    ResetTerrainHeightField();
    return sum;
}

constexpr uint64_t kSeed = 0xcbf29ce484222325ull;

uint64_t BytesSum(const std::vector<uint8_t>& bytes) {
    uint64_t sum = kSeed;
    for (uint8_t b : bytes) {
        sum ^= b;
        sum *= 0x100000001b3ull;
    }
    return sum;
}

// The sample level's fields, and the sum of its block file's bytes (the generator's
// floating-point work may come out differently under another compiler, and then so do the
// fields: they are compared only when the level is the one they were recorded from).
std::pair<uint64_t, uint64_t> SampleSum(SamplePreset preset) {
    const std::vector<uint8_t> bytes = BuildSampleLevel(preset).grf;
    GrfFile grf;
    EXPECT_TRUE(grf.LoadFromBytes(bytes));
    CurrentLevelFiles().levelName = "sample";
    SetModelBlockFile(&grf);
    BuildScene();
    uint64_t sum = kSeed;
    // Centred on the level, and off to one side so that the terrain objects' box ends
    // inside the field.
    sum = BuildAndSum(sum, 1024, -1024.0f, -1024.0f);
    sum = BuildAndSum(sum, 1024, 333.0f, -1700.0f);
    sum = BuildAndSum(sum, 200, -150.0f, -90.0f);
    SetModelBlockFile(nullptr);
    ResetSceneBuildState();
    return {sum, BytesSum(bytes)};
}

// Placed as the fuzz target places its field: centred where the first object stands.
uint64_t CorpusSum(const std::vector<uint8_t>& input) {
    uint64_t sum = kSeed;
    if (std::unique_ptr<GrfFile> grf = fuzz_level::BuildFuzzLevel(input.data(), input.size())) {
        const Vec3 centre = Instances.empty() ? Vec3{} : Instances.front()->position;
        const float ox = std::isfinite(centre.x) ? std::trunc(centre.x) - 1024.0f : -1024.0f;
        const float oy = std::isfinite(centre.y) ? std::trunc(centre.y) - 1024.0f : -1024.0f;
        sum = BuildAndSum(sum, 1024, ox, oy);
        sum = BuildAndSum(sum, 64, ox, oy);
        SetModelBlockFile(nullptr);
    }
    ResetSceneBuildState();
    return sum;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, uint64_t> ReadSums() {
    std::map<std::string, uint64_t> sums;
    std::ifstream in(kSumsFile);
    std::string name, hex;
    while (in >> name >> hex)
        sums[name] = std::stoull(hex, nullptr, 16);
    return sums;
}

class TerrainHeightFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTerrainHeightField();
        ResetSceneBuildState();
    }
    void TearDown() override {
        ResetTerrainHeightField();
        ResetSceneBuildState();
    }
    SilentPlatform platform;  // the builds trace every object; nothing reads the lines
    ScopedPlatform scoped{platform};
};

TEST_F(TerrainHeightFieldsTest, EveryHeightMatchesTheRecordedFields) {
    std::map<std::string, uint64_t> got;
    for (auto [name, preset] :
         {std::pair{"sample-small", SamplePreset::Small}, {"sample-large", SamplePreset::Large}}) {
        const auto [fields, level] = SampleSum(preset);
        got[name] = fields;
        got[std::string(name) + "-level"] = level;
    }
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus))
        inputs.push_back(entry.path());
    ASSERT_FALSE(inputs.empty()) << kCorpus;
    for (const auto& path : inputs)
        got["corpus/" + path.filename().string()] = CorpusSum(ReadBytes(path));

    if (std::getenv("GRELL_RECORD_HEIGHT_SUMS")) {
        std::ofstream out(kSumsFile);
        for (const auto& [name, sum] : got) {
            std::ostringstream hex;
            hex << std::hex << sum;
            out << name << ' ' << hex.str() << '\n';
        }
        GTEST_SKIP() << "recorded " << got.size() << " sums in " << kSumsFile;
    }

    const std::map<std::string, uint64_t> want = ReadSums();
    ASSERT_TRUE(want.count("sample-small") && want.count("sample-large")) << kSumsFile;
    // An input added to the corpus since the sums were recorded has none; it is reported, not
    // failed (record again to include it). A recorded input that is gone is not checked.
    size_t compared = 0;
    std::vector<std::string> unrecorded;
    for (const auto& [name, sum] : got) {
        if (name.ends_with("-level"))
            continue;  // what a sample's fields were made from, checked with them
        const auto it = want.find(name);
        if (it == want.end()) {
            unrecorded.push_back(name);
            continue;
        }
        const auto level = want.find(name + "-level");
        if (level != want.end() && got[name + "-level"] != level->second) {
            std::cout << name << ": this build makes another level; its fields are not compared\n";
            continue;
        }
        ++compared;
        EXPECT_EQ(sum, it->second) << name;
    }
    EXPECT_GT(compared, inputs.size() / 2) << "most of the corpus has recorded sums";
    if (!unrecorded.empty())
        std::cout << unrecorded.size() << " inputs without a recorded sum, e.g. "
                  << unrecorded.front() << '\n';
}

}  // namespace
