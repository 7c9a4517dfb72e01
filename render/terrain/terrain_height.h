// The terrain height field: a square grid of heights around the camera, rebuilt from the
// placed objects because the level files hold no ground surface.
//
// While a field is being built the sign of a sample carries its state: a negative sample is
// fixed (a measured height, stored negated), a positive one is still unknown. The finished
// field holds only non-negative heights. Nothing here touches the graphics library.
#pragma once

#include <cstdint>
#include <vector>

#include "support/vec3.h"

struct Instance;

// A plain grid of samples, row-major: sample (i, j) is column i of row j.
struct HeightGrid {
    int32_t columns = 0;
    int32_t rows = 0;
    float* samples = nullptr;  // columns * rows floats, not owned

    float& At(int32_t i, int32_t j) const { return samples[static_cast<size_t>(j) * columns + i]; }
};

struct TerrainHeightField {
    float sizeX = 2048.0f;
    float sizeY = 2048.0f;
    float heightScale = 1.0f;
    float invSizeX = 1.0f / 2048.0f;
    float invSizeY = 1.0f / 2048.0f;
    int32_t columns = 1024;
    int32_t rows = 1024;
    std::vector<float> samples;  // empty until the field is allocated
    float originX = 0.0f;        // world position of sample (0, 0)
    float originY = 0.0f;

    HeightGrid Grid() { return {columns, rows, samples.data()}; }
    bool Allocated() const {
        return columns >= 2 && rows >= 2 &&
               samples.size() == static_cast<size_t>(columns) * static_cast<size_t>(rows);
    }
};

TerrainHeightField& GetTerrainHeightField();
// Frees the samples and the resolution pyramid and restores the default sizes.
void ResetTerrainHeightField();

// Frees the resolution pyramid's grids (the build's scratch; the next build makes them anew).
void ReleaseHeightPyramid();

// Allocates the 1024 x 1024 samples (freeing older ones), 2048 units on a side, height
// scale 1, every sample 0.
void AllocateTerrainHeightField();

// World to grid coordinates: one sample covers two world units.
float TerrainGridX(const TerrainHeightField& field, float x);
float TerrainGridY(const TerrainHeightField& field, float y);

// Rebuilds every sample from the scene's instances (progress on the debugger output).
void BuildTerrainHeights();
// Records one instance's ground point, ocean surface or footprint into the field being built.
void ApplyInstanceToHeights(TerrainHeightField& field, const Instance& instance);
// Records a ground point (x, y) at height z into the field being built: kept when z is above
// 0 and below what the nearest sample holds.
void RecordGroundPoint(TerrainHeightField& field, float x, float y, float z);
// Records the triangle a, b, c (world coordinates) into the field being built, keeping the
// lower height wherever it lands.
void RasterizeTriangle(TerrainHeightField& field, const Vec3& a, const Vec3& b, const Vec3& c);
// The same two, writing only the rows [firstRow, endRow) of the field: the parts a record
// writes over a split of the rows are what it writes over all of them.
void RecordGroundPointRows(TerrainHeightField& field, float x, float y, float z, int32_t firstRow,
                           int32_t endRow);
void RasterizeTriangleRows(TerrainHeightField& field, const Vec3& a, const Vec3& b, const Vec3& c,
                           int32_t firstRow, int32_t endRow);

// Fills the unknown (positive) samples of `grid` from a pyramid of coarser grids, then
// smooths them. `depth` selects the pyramid level used for the next coarser grid.
void FillHeightPyramid(const HeightGrid& grid, int depth);
// The two halves of one pyramid step, for a grid and the next coarser level (a quarter of
// its columns and rows). Downsample: every level sample becomes 1.0 (unknown), then each
// fixed sample of `grid`, in row-major order, is copied into the level sample of its 4 x 4
// block, so the last fixed sample of a block wins; samples past the last whole block
// belong to none. Fill: every sample of `grid` that is not fixed takes the absolute value
// of its block's level sample (samples past the last whole block take the nearest block).
void DownsampleFixedHeights(const HeightGrid& grid, const HeightGrid& level);
void FillUnknownHeights(const HeightGrid& grid, const HeightGrid& level);
// `passes` in-place smoothing sweeps in row-major order; fixed (negative) samples never change.
void SmoothHeights(const HeightGrid& grid, int passes);

// The bilinear height at world (x, y), times the height scale. 0 before the field exists.
float TerrainHeight(float x, float y);
// The unit normal at the sample under world (x, y); straight up before the field exists.
Vec3 TerrainNormal(float x, float y);
