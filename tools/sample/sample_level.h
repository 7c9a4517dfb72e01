// A deterministic synthetic level in the game's file formats: sample.grf, sample.scn,
// sample-130.pid and sample-130.swp.
//
// It holds every kind of thing the loader meets (type 1 and type 2 geometry, mapped and
// unmapped models, 8-bit and 16-bit bump texels, reduced copies, transparent and occlusion
// textures, a texture found only through another "Diffuse" value, every script class, "$"
// and "F" names, oceans, scrolling textures, linked "Model00" objects, nested groups and a
// scene file with blocks of every name class) laid out as a small valley worth flying
// through: painted ground, houses, rocks and trees, a sky with clouds, water, a player
// start looking at the village, a sun, fog, triggers and sounds.
//
// The same preset always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class SamplePreset {
    Small,  // a few hundred objects: for tests
    Large,  // >= 20 000 objects, 2 000 model blocks, 1 500 texture entries: for benchmarks
};

struct SampleLevelCounts {
    size_t regionEntries = 0;
    size_t modelBlocks = 0;
    size_t textureEntries = 0;  // full-size entries and reduced copies
    size_t valueEntries = 0;
};

struct SampleLevel {
    std::vector<uint8_t> grf;
    std::vector<uint8_t> scn;
    std::vector<uint8_t> pid;
    std::vector<uint8_t> swp;
    SampleLevelCounts counts;
};

SampleLevel BuildSampleLevel(SamplePreset preset);

// The large level `scale` times over, for measuring how the program grows with a level:
// `scale` times its objects, model blocks, texture entries and values, on ground whose side
// is sqrt(scale) times as long (so the objects stand as densely). Scale 1 is the large level,
// byte for byte. Scales outside 1 ... kMaxSampleScale are taken as the nearest one inside.
inline constexpr int kMaxSampleScale = 32;
SampleLevel BuildScaledSampleLevel(int scale);

// The four file names, in the folder they are written to.
inline constexpr const char* kSampleGrfName = "sample.grf";
inline constexpr const char* kSampleScnName = "sample.scn";
inline constexpr const char* kSamplePidName = "sample-130.pid";
inline constexpr const char* kSampleSwpName = "sample-130.swp";

// Writes the four files into `directory` (which must exist), each atomically. False with a
// reason in `error` when one cannot be written.
bool WriteSampleLevel(const std::string& directory, SamplePreset preset,
                      std::string* error = nullptr, SampleLevelCounts* counts = nullptr);
// The same for the scaled large level; false with a reason for a scale outside
// 1 ... kMaxSampleScale.
bool WriteScaledSampleLevel(const std::string& directory, int scale, std::string* error = nullptr,
                            SampleLevelCounts* counts = nullptr);
