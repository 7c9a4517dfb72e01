#include "render/terrain_height.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <vector>

namespace {

TerrainHeightField gField;

// One grid per pyramid depth, kept between builds (a deque, so that filling a deeper level
// never moves the samples of a shallower one that is still being read).
std::deque<std::vector<float>> gPyramid;

// Truncation toward zero that stays defined for any float: values far outside every grid
// (and NaN) land far outside it too.
int64_t TruncCell(float v) {
    if (std::isnan(v))
        return INT64_MIN / 2;
    constexpr float kLimit = 1.0e12f;
    if (v > kLimit)
        return static_cast<int64_t>(kLimit);
    if (v < -kLimit)
        return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(v);
}

int64_t ClampCell(int64_t v, int64_t lo, int64_t hi) {
    return std::clamp(v, lo, hi);
}

bool InsideGrid(const TerrainHeightField& f, int64_t i, int64_t j) {
    return i >= 0 && j >= 0 && i < f.columns && j < f.rows;
}

// Keeps the lower of a new height z and the sample at the nearest cell (gx, gy).
void RecordHeight(TerrainHeightField& f, float gx, float gy, float z) {
    if (!(z > 0.0f))
        return;
    int64_t ci = TruncCell(gx + 0.5f);
    int64_t cj = TruncCell(gy + 0.5f);
    int64_t ki = ClampCell(ci, 0, f.columns - 1);
    int64_t kj = ClampCell(cj, 0, f.rows - 1);
    float here = std::fabs(f.samples[static_cast<size_t>(kj) * f.columns + ki]);
    if (z < here && InsideGrid(f, ci, cj)) {
        f.samples[static_cast<size_t>(cj) * f.columns + ci] = -z;
    }
}

// Normalising a zero vector gives the zero vector (a degenerate triangle then gets one step).
void NormaliseXY(float& x, float& y) {
    float len = std::sqrt(x * x + y * y);
    if (len > 0.0f) {
        x /= len;
        y /= len;
    } else {
        x = 0.0f;
        y = 0.0f;
    }
}

// Steps along one edge of a triangle. Capped so that a triangle with absurd coordinates
// cannot keep the build busy for minutes; up to the cap a step is at most one world unit
// for edges of 4096 units, so every two-unit cell under such a triangle is still reached.
int32_t StepCount(float length) {
    constexpr float kMaxSteps = 4096.0f;
    float k = length * 1.5f + 1.0f;
    if (!(k < kMaxSteps))
        return static_cast<int32_t>(kMaxSteps);
    return std::max<int32_t>(1, static_cast<int32_t>(k));
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

TerrainHeightField& GetTerrainHeightField() {
    return gField;
}

void ResetTerrainHeightField() {
    gField = TerrainHeightField{};
    gPyramid.clear();
}

void AllocateTerrainHeightField() {
    TerrainHeightField& f = gField;
    f.samples.clear();
    f.samples.shrink_to_fit();
    f.columns = 1024;
    f.rows = 1024;
    f.samples.assign(static_cast<size_t>(f.columns) * f.rows, 0.0f);
    f.sizeX = 2048.0f;
    f.sizeY = 2048.0f;
    f.heightScale = 1.0f;
    f.invSizeX = 1.0f / 2048.0f;
    f.invSizeY = 1.0f / 2048.0f;
}

float TerrainGridX(const TerrainHeightField& f, float x) {
    return (x - f.originX) * static_cast<float>(f.columns) * f.invSizeX;
}

float TerrainGridY(const TerrainHeightField& f, float y) {
    return (y - f.originY) * static_cast<float>(f.rows) * f.invSizeY;
}

void RasterizeTriangle(TerrainHeightField& f, const Vec3& a, const Vec3& b, const Vec3& c) {
    if (!f.Allocated() || !Finite(a) || !Finite(b) || !Finite(c))
        return;
    const Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3 e2{c.x - a.x, c.y - a.y, c.z - a.z};
    float px = -e1.y, py = e1.x;
    NormaliseXY(px, py);
    float hx = e2.x, hy = e2.y;
    NormaliseXY(hx, hy);
    const float len1 = std::sqrt(e1.x * e1.x + e1.y * e1.y + e1.z * e1.z);
    const float len2 = std::sqrt(e2.x * e2.x + e2.y * e2.y + e2.z * e2.z);
    const int32_t k1 = StepCount(len1);
    const int32_t k2 = StepCount(len2 * std::fabs(hx * px + hy * py));
    const float ds = 1.0f / static_cast<float>(k2);
    const float dt = 1.0f / static_cast<float>(k1);
    for (int32_t si = 0;; ++si) {
        const float s = static_cast<float>(si) * ds;
        if (!(s <= 1.001f))
            break;
        const float l = (1.0f - s) * 1.001f;
        if (l < 0.0f)
            continue;
        for (int32_t ti = 0;; ++ti) {
            const float t = static_cast<float>(ti) * dt;
            if (!(t <= l))
                break;
            const float qx = a.x + s * e2.x + t * e1.x;
            const float qy = a.y + s * e2.y + t * e1.y;
            const float qz = a.z + s * e2.z + t * e1.z;
            RecordHeight(f, TerrainGridX(f, qx), TerrainGridY(f, qy), qz);
        }
    }
}

void RecordGroundPoint(TerrainHeightField& f, float x, float y, float z) {
    if (!f.Allocated())
        return;
    RecordHeight(f, TerrainGridX(f, x), TerrainGridY(f, y), z);
}

namespace {

// One sample of a smoothing pass: the mean of itself and its four neighbours, edges
// clamped; negative (fixed) samples stay.
inline void SmoothSample(const HeightGrid& g, int32_t i, int32_t j, int32_t lastI, int32_t lastJ) {
    float& v = g.At(i, j);
    if (v < 0.0f)
        return;
    const int32_t left = std::max(i - 1, 0), right = std::min(i + 1, lastI);
    const int32_t up = std::max(j - 1, 0), down = std::min(j + 1, lastJ);
    v = 0.2f * (v + std::fabs(g.At(left, j)) + std::fabs(g.At(right, j)) + std::fabs(g.At(i, up)) +
                std::fabs(g.At(i, down)));
}

}  // namespace

void SmoothHeights(const HeightGrid& g, int passes) {
    if (g.columns <= 0 || g.rows <= 0 || g.samples == nullptr)
        return;
    const int32_t lastI = g.columns - 1, lastJ = g.rows - 1;
    // The passes work in place in row-major order, so each sample sees its left and upper
    // neighbours already smoothed and its right and lower ones not yet. A plain sweep is one
    // long chain of dependent additions. Here a band of rows advances together, each row one
    // column behind the row above it: every sample still sees exactly the neighbours a
    // row-major sweep would show it (the band's samples at one step are diagonal to each other,
    // never neighbours), so the results are bit for bit the same, while the rows' chains overlap.
    //
    // Fixed samples never change during the passes, so each row's stretch from its first to
    // its last free sample is found once; outside it a row holds only fixed samples, which a
    // sweep would pass over unchanged (around the terrain objects' box most rows are so).
    constexpr int32_t kBand = 8;
    std::vector<int32_t> firstFree(static_cast<size_t>(g.rows)), lastFree(firstFree.size());
    for (int32_t j = 0; j < g.rows; ++j) {
        int32_t lo = 0, hi = lastI;
        while (lo <= lastI && g.At(lo, j) < 0.0f)
            ++lo;
        while (hi >= lo && g.At(hi, j) < 0.0f)
            --hi;
        firstFree[static_cast<size_t>(j)] = lo;
        lastFree[static_cast<size_t>(j)] = hi;  // hi < lo: nothing free in the row
    }
    for (int p = 0; p < passes; ++p) {
        for (int32_t j0 = 0; j0 < g.rows; j0 += kBand) {
            const int32_t band = std::min(kBand, g.rows - j0);
            // Row j0 + r visits column t - r at step t; only steps that reach a free stretch.
            int32_t tFirst = INT32_MAX, tLast = -1;
            for (int32_t r = 0; r < band; ++r) {
                const size_t row = static_cast<size_t>(j0 + r);
                if (lastFree[row] < firstFree[row])
                    continue;
                tFirst = std::min(tFirst, firstFree[row] + r);
                tLast = std::max(tLast, lastFree[row] + r);
            }
            for (int32_t t = tFirst; t <= tLast; ++t) {
                const int32_t first = std::max(0, t - lastI);
                const int32_t last = std::min(band - 1, t);
                for (int32_t r = first; r <= last; ++r) {
                    const int32_t i = t - r;
                    const size_t row = static_cast<size_t>(j0 + r);
                    if (i >= firstFree[row] && i <= lastFree[row])
                        SmoothSample(g, i, j0 + r, lastI, lastJ);
                }
            }
        }
    }
}

void DownsampleFixedHeights(const HeightGrid& g, const HeightGrid& level) {
    std::fill(level.samples, level.samples + static_cast<size_t>(level.columns) * level.rows, 1.0f);
    for (int32_t j = 0; j < g.rows; ++j) {
        const int32_t cj = j / 4;
        if (cj >= level.rows)
            break;
        for (int32_t i = 0; i < g.columns; ++i) {
            const int32_t ci = i / 4;
            if (ci >= level.columns)
                break;
            const float v = g.At(i, j);
            if (v < 0.0f)
                level.At(ci, cj) = v;
        }
    }
}

void FillUnknownHeights(const HeightGrid& g, const HeightGrid& level) {
    if (level.columns <= 0 || level.rows <= 0)
        return;
    for (int32_t j = 0; j < g.rows; ++j) {
        const int32_t cj = std::min(j / 4, level.rows - 1);
        for (int32_t i = 0; i < g.columns; ++i) {
            float& v = g.At(i, j);
            if (v < 0.0f)
                continue;
            v = std::fabs(level.At(std::min(i / 4, level.columns - 1), cj));
        }
    }
}

void FillHeightPyramid(const HeightGrid& g, int depth) {
    if (g.columns < 4 || g.rows < 4 || g.samples == nullptr || depth < 0)
        return;
    while (gPyramid.size() <= static_cast<size_t>(depth))
        gPyramid.emplace_back();
    std::vector<float>& levelSamples = gPyramid[static_cast<size_t>(depth)];
    HeightGrid level{g.columns / 4, g.rows / 4, nullptr};
    levelSamples.assign(static_cast<size_t>(level.columns) * level.rows, 1.0f);
    level.samples = levelSamples.data();

    DownsampleFixedHeights(g, level);
    FillHeightPyramid(level, depth + 1);
    FillUnknownHeights(g, level);
    SmoothHeights(g, 8);
}

float TerrainHeight(float x, float y) {
    const TerrainHeightField& f = gField;
    if (!f.Allocated())
        return 0.0f;
    float gx = TerrainGridX(f, x);
    float gy = TerrainGridY(f, y);
    // NaN compares false everywhere; send it to the lower edge.
    if (!(gx >= 0.0f))
        gx = 0.0f;
    if (!(gy >= 0.0f))
        gy = 0.0f;
    gx = std::min(gx, static_cast<float>(f.columns));
    gy = std::min(gy, static_cast<float>(f.rows));
    const int32_t i = std::clamp(static_cast<int32_t>(gx), 0, f.columns - 2);
    const int32_t j = std::clamp(static_cast<int32_t>(gy), 0, f.rows - 2);
    const float fx = gx - static_cast<float>(i);
    const float fy = gy - static_cast<float>(j);
    auto G = [&](int32_t ci, int32_t cj) {
        return f.samples[static_cast<size_t>(cj) * f.columns + ci];
    };
    const float h = ((1.0f - fx) * G(i, j) + fx * G(i + 1, j)) * (1.0f - fy) +
                    ((1.0f - fx) * G(i, j + 1) + fx * G(i + 1, j + 1)) * fy;
    return h * f.heightScale;
}

Vec3 TerrainNormal(float x, float y) {
    const TerrainHeightField& f = gField;
    if (!f.Allocated() || f.columns < 3 || f.rows < 3)
        return Vec3{0.0f, 0.0f, 1.0f};
    const int32_t i =
        static_cast<int32_t>(std::clamp<int64_t>(TruncCell(TerrainGridX(f, x)), 1, f.columns - 2));
    const int32_t j =
        static_cast<int32_t>(std::clamp<int64_t>(TruncCell(TerrainGridY(f, y)), 1, f.rows - 2));
    // Both spacings divide by the column count, as the field is square.
    const float dx = f.sizeX / static_cast<float>(f.columns - 1);
    const float dy = f.sizeY / static_cast<float>(f.columns - 1);
    auto G = [&](int32_t ci, int32_t cj) {
        return f.samples[static_cast<size_t>(cj) * f.columns + ci];
    };
    const float a = -(G(i + 1, j) - G(i - 1, j)) * f.heightScale * 0.5f / dx;
    const float b = -(G(i, j + 1) - G(i, j - 1)) * f.heightScale * 0.5f / dy;
    const float len = std::sqrt(a * a + b * b + 1.0f);
    return Vec3{a / len, b / len, 1.0f / len};
}
