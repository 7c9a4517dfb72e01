#include "render/terrain/terrain_height.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "render/terrain/terrain_height_workers.h"

namespace {

// Vectors of eight lanes; without AVX the compiler splits them in two. Only functions of this
// file pass them, all inlined or with internal linkage, so the ABI note does not apply (the
// compiler gives it at the end of the file, so it stays off from here on).
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#else
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
// The helpers taking vectors by value are always inlined into the pass, so no call passes a
// vector across the clones' differing ABIs.
#define GRELL_VECTOR_INLINE inline __attribute__((always_inline))
// The passes over whole rows get an AVX2 copy beside the plain one, chosen when the program
// starts. Clang checks the vector calling convention before it inlines, and refuses the
// helpers' calls from the AVX2 copy, so a clang build (the fuzzers') keeps the plain one; so
// does a ThreadSanitizer build, whose instrumented resolver would run before the sanitizer
// has started.
#if defined(__clang__) || defined(__SANITIZE_THREAD__)
#define GRELL_ROW_PASS
#else
#define GRELL_ROW_PASS __attribute__((target_clones("avx2", "default")))
#endif
typedef float F8 __attribute__((vector_size(32), may_alias));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef float F8u __attribute__((vector_size(32), aligned(4), may_alias));
constexpr int32_t kLaneWidth = 8;

GRELL_VECTOR_INLINE F8 Select(I8 mask, F8 a, F8 b) {
    return reinterpret_cast<F8>((reinterpret_cast<I8>(a) & mask) |
                                (reinterpret_cast<I8>(b) & ~mask));
}

// {a[k], b[0], ..., b[6]}: lane 0 from `a` (k is 0 or 7), the rest shifted in from `b`. GCC
// and clang spell the two-vector shuffle differently.
template <int k>
GRELL_VECTOR_INLINE F8 ShiftIn(F8 a, F8 b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, k, 8, 9, 10, 11, 12, 13, 14);
#else
    const I8 order = {k, 8, 9, 10, 11, 12, 13, 14};
    return __builtin_shuffle(a, b, order);
#endif
}

GRELL_VECTOR_INLINE F8 Abs(F8 v) {
    const I8 zero = {};
    const I8 mask = zero + 0x7fffffff;
    return reinterpret_cast<F8>(reinterpret_cast<I8>(v) & mask);
}

// Bit k set when lane k of the mask is set (the sign bits, two halves of four).
GRELL_VECTOR_INLINE uint32_t LaneBits(I8 mask) {
    __m128 half[2];
    std::memcpy(half, &mask, sizeof half);
    return static_cast<uint32_t>(_mm_movemask_ps(half[0]) | (_mm_movemask_ps(half[1]) << 4));
}

TerrainHeightField gField;

// One grid per pyramid depth, freed after each build (a deque, so that filling a deeper level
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

// The rows a record may write: [first, end) of the grid's rows, as the bounds on the cell's
// y that select them. trunc(cy) lies in [first, end) exactly when lo <= cy < hi, for lo =
// first (or, for the first row, the smallest float above -1: trunc(cy) >= 0 exactly when cy
// > -1) and hi = end.
struct RowRange {
    float lo, hi;
};

RowRange Rows(int32_t first, int32_t end) {
    return {first == 0 ? std::nextafter(-1.0f, 0.0f) : static_cast<float>(first),
            static_cast<float>(end)};
}

// Keeps the lower of a new height z and the sample at the nearest cell (gx, gy): the cell is
// (trunc(gx + 0.5), trunc(gy + 0.5)), and only a cell inside the grid (and in `rows`) is
// written (inside, the clamped cell whose sample is compared is that cell itself). trunc(v)
// lies in [0, n - 1] exactly when -1 < v < n, which also turns away NaN and values too large
// for any integer.
inline void RecordHeight(TerrainHeightField& f, float gx, float gy, float z, RowRange rows) {
    if (!(z > 0.0f))
        return;
    const float cx = gx + 0.5f, cy = gy + 0.5f;
    if (!(cx > -1.0f && cx < static_cast<float>(f.columns) && cy >= rows.lo && cy < rows.hi))
        return;
    float& here = f.samples[static_cast<size_t>(static_cast<int32_t>(cy)) * f.columns +
                            static_cast<size_t>(static_cast<int32_t>(cx))];
    if (z < std::fabs(here))
        here = -z;
}

// The same as RecordHeight, with selects in place of the branches: along a triangle's row
// whether a point lowers its cell follows no pattern a branch predictor could learn. A point
// that does not count reads and rewrites sample 0 unchanged.
inline void RecordHeightNoBranch(TerrainHeightField& f, float gx, float gy, float z,
                                 RowRange rows) {
    const float cx = gx + 0.5f, cy = gy + 0.5f;
    const bool counts = (z > 0.0f) & (cx > -1.0f) & (cx < static_cast<float>(f.columns)) &
                        (cy >= rows.lo) & (cy < rows.hi);
    const size_t cell = static_cast<size_t>(static_cast<int32_t>(counts ? cy : 0.0f)) * f.columns +
                        static_cast<size_t>(static_cast<int32_t>(counts ? cx : 0.0f));
    float& here = f.samples[cell];
    const float old = here;
    const uint32_t take = 0u - static_cast<uint32_t>(counts & (z < std::fabs(old)));
    const uint32_t bits =
        (std::bit_cast<uint32_t>(-z) & take) | (std::bit_cast<uint32_t>(old) & ~take);
    here = std::bit_cast<float>(bits);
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

// The points of a level triangle, all three corners at one height z > 0, as the plain loop
// of RasterizeTriangle places them. Every point records the same z, so the field ends the
// same whatever order the points come in and however often a cell is reached: eight points
// of a row are placed at once with the plain loop's very arithmetic and recorded together.
struct LevelTriangle {
    float ax, ay, z;
    float e1x, e1y, e2x, e2y;
    float ds, dt;
};

GRELL_ROW_PASS void RasterizeLevelTriangle(TerrainHeightField& f, const LevelTriangle& tri,
                                           RowRange rows) {
    const F8 zero = {};
    const F8 lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    const float columns = static_cast<float>(f.columns);
    const F8 originX = zero + f.originX, originY = zero + f.originY;
    const F8 scaleX = zero + columns, scaleY = zero + static_cast<float>(f.rows);
    const F8 rowLo = zero + rows.lo, rowHi = zero + rows.hi;
    const F8 invX = zero + f.invSizeX, invY = zero + f.invSizeY;
    const F8 e1x = zero + tri.e1x, e1y = zero + tri.e1y, dt = zero + tri.dt;
    const int32_t stride = f.columns;
    float* samples = f.samples.data();
    const float z = tri.z;
    const I8 izero = {};
    for (int32_t si = 0;; ++si) {
        const float s = static_cast<float>(si) * tri.ds;
        if (!(s <= 1.001f))
            break;
        const float l = (1.0f - s) * 1.001f;
        if (l < 0.0f)
            continue;
        const F8 rowX = zero + (tri.ax + s * tri.e2x), rowY = zero + (tri.ay + s * tri.e2y);
        const F8 limit = zero + l;
        for (int32_t t0 = 0;; t0 += kLaneWidth) {
            // The lanes' point numbers are small integers, exact in a float.
            const F8 t = (lanes + static_cast<float>(t0)) * dt;
            const I8 inRow = t <= limit;
            const F8 cx = (rowX + t * e1x - originX) * scaleX * invX + 0.5f;
            const F8 cy = (rowY + t * e1y - originY) * scaleY * invY + 0.5f;
            const I8 inside = inRow & (cx > -1.0f) & (cx < scaleX) & (cy >= rowLo) & (cy < rowHi);
            const I8 column = __builtin_convertvector(Select(inside, cx, zero), I8);
            const I8 row = __builtin_convertvector(Select(inside, cy, zero), I8);
            // Every lane is written, from what all eight read before any is written: lanes
            // that land in one cell read the same sample and write the same height, and a
            // lane that does not count joins the first that does. No write waits on another
            // and no branch depends on where the points fall.
            const I8 cell = row * stride + column;
            const uint32_t counting = LaneBits(inside);
            if (counting != 0) {
                const I8 joined = izero + cell[std::countr_zero(counting)];
                const I8 target = (cell & inside) | (joined & ~inside);
                const F8 old = {samples[target[0]], samples[target[1]], samples[target[2]],
                                samples[target[3]], samples[target[4]], samples[target[5]],
                                samples[target[6]], samples[target[7]]};
                const F8 lowered = Select(z < Abs(old), zero - z, old);
#pragma GCC unroll 8
                for (int32_t k = 0; k < kLaneWidth; ++k)
                    samples[target[k]] = lowered[k];
            }
            if (!inRow[kLaneWidth - 1])
                break;
        }
    }
}

}  // namespace

TerrainHeightField& GetTerrainHeightField() {
    return gField;
}

void ResetTerrainHeightField() {
    gField = TerrainHeightField{};
    gPyramid.clear();
}

void ReleaseHeightPyramid() {
    gPyramid.clear();
    gPyramid.shrink_to_fit();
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
    RasterizeTriangleRows(f, a, b, c, 0, f.rows);
}

void RasterizeTriangleRows(TerrainHeightField& f, const Vec3& a, const Vec3& b, const Vec3& c,
                           int32_t firstRow, int32_t endRow) {
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, f.rows);
    if (firstRow >= endRow || !f.Allocated() || !Finite(a) || !Finite(b) || !Finite(c))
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
    const RowRange rows = Rows(firstRow, endRow);
    if (e1.z == 0.0f && e2.z == 0.0f && static_cast<int64_t>(f.columns) * f.rows <= INT32_MAX) {
        // Level: every point is at a.z exactly (a.z + s * 0 + t * 0).
        if (a.z > 0.0f)
            RasterizeLevelTriangle(f, {a.x, a.y, a.z, e1.x, e1.y, e2.x, e2.y, ds, dt}, rows);
        return;
    }
    for (int32_t si = 0;; ++si) {
        const float s = static_cast<float>(si) * ds;
        if (!(s <= 1.001f))
            break;
        const float l = (1.0f - s) * 1.001f;
        if (l < 0.0f)
            continue;
        // a + s e2 + t e1 adds left to right: the first sum is the same along the row.
        const float rowX = a.x + s * e2.x, rowY = a.y + s * e2.y, rowZ = a.z + s * e2.z;
        for (int32_t ti = 0;; ++ti) {
            const float t = static_cast<float>(ti) * dt;
            if (!(t <= l))
                break;
            const float qx = rowX + t * e1.x;
            const float qy = rowY + t * e1.y;
            const float qz = rowZ + t * e1.z;
            RecordHeightNoBranch(f, TerrainGridX(f, qx), TerrainGridY(f, qy), qz, rows);
        }
    }
}

void RecordGroundPoint(TerrainHeightField& f, float x, float y, float z) {
    RecordGroundPointRows(f, x, y, z, 0, f.rows);
}

void RecordGroundPointRows(TerrainHeightField& f, float x, float y, float z, int32_t firstRow,
                           int32_t endRow) {
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, f.rows);
    if (firstRow >= endRow || !f.Allocated())
        return;
    RecordHeight(f, TerrainGridX(f, x), TerrainGridY(f, y), z, Rows(firstRow, endRow));
}

namespace {

// The smoothing sweep works on bands of kBandRows rows. A band is held "skewed": step t
// holds, for each row r of the band, its column t - r - 1, so that row r runs one column
// behind row r - 1. The band's samples at one step are diagonal to each other, never
// neighbours, so they can all be updated at once while every sample still sees exactly
// what a row-major sweep in place would show it: its left and upper neighbours already
// smoothed (both from the step before), its right and lower ones not yet (both from the
// step after). The arithmetic per sample is the plain one, in the same order.
//
// Step layout: kBandRows lanes, then one slot for the row below the band (in the same skew,
// as if it were lane kBandRows), then padding to keep each step aligned. Columns -1 and
// `columns` of every lane hold copies of the row's first and last sample as they stood at
// the start of the pass: that is what the clamped neighbour index reads there.
constexpr int32_t kBandRows = 64;
constexpr int32_t kVectors = kBandRows / kLaneWidth;
constexpr int32_t kStepStride = kBandRows + kLaneWidth;

struct SmoothBand {
    int32_t firstRow = 0;
    int32_t rowCount = 0;            // rows of the grid in this band (the last band may be short)
    int32_t tFirst = 0, tLast = -1;  // the steps that reach a free sample
    float* steps = nullptr;          // (columns + kBandRows + 1) steps
    bool Active() const { return tFirst <= tLast; }
    float* Step(int32_t t) const { return steps + static_cast<size_t>(t) * kStepStride; }
    float& Lane(int32_t t, int32_t r) const { return Step(t)[r]; }
};

// One step of one band. `up0` is the sample above lane 0 (the row above the band, or lane 0
// itself on the grid's first row). kEdge: some lanes may be outside the grid's columns at
// this step, or one lane may be the grid's last row; both need masks.
template <bool kEdge>
GRELL_VECTOR_INLINE void SmoothStep(const SmoothBand& b, int32_t t, int32_t columns, float up0,
                                    const I8& lastRowLane, F8* prev) {
    float* cur = b.Step(t);
    const float* next = b.Step(t + 1);
    const I8 laneIndex = {0, 1, 2, 3, 4, 5, 6, 7};
    const F8 zero = {};
    const F8 upPrev = zero + up0;
    F8 abovePrev = upPrev;  // the step before's vector for the lanes above, as it was then
    for (int32_t v = 0; v < kVectors; ++v) {
        const F8 here = *reinterpret_cast<const F8*>(cur + v * kLaneWidth);
        const F8 left = prev[v];
        const F8 right = *reinterpret_cast<const F8*>(next + v * kLaneWidth);
        F8 down = *reinterpret_cast<const F8u*>(next + v * kLaneWidth + 1);
        F8 up;
        if (v == 0)
            up = ShiftIn<0>(upPrev, left);
        else
            up = ShiftIn<7>(abovePrev, left);
        I8 keep = here < 0.0f;
        if constexpr (kEdge) {
            const I8 lane = laneIndex + v * kLaneWidth;
            const I8 column = t - 1 - lane;
            keep |= (column < 0) | (column >= columns);
            down = Select(lane == lastRowLane, here, down);
        }
        F8 sum = here + Abs(left);
        sum = sum + Abs(right);
        sum = sum + Abs(up);
        sum = sum + Abs(down);
        const F8 smoothed = 0.2f * sum;
        const F8 result = Select(keep, here, smoothed);
        *reinterpret_cast<F8*>(cur + v * kLaneWidth) = result;
        prev[v] = result;
        abovePrev = left;
    }
}

// Steps [tBegin, tEnd) of one pass over a band. The step before holds what the previous step
// of this pass left (the results are stored as they are made), so a pass can be done a stretch
// of steps at a time.
GRELL_ROW_PASS void SmoothBandSteps(const SmoothBand& b, int32_t columns, const float* up,
                                    int32_t lastRowLane, int32_t tBegin, int32_t tEnd) {
    F8 prev[kVectors];
    const float* before = b.Step(tBegin - 1);
    for (int32_t v = 0; v < kVectors; ++v)
        prev[v] = *reinterpret_cast<const F8*>(before + v * kLaneWidth);
    const I8 zero = {};
    const I8 lastLane = zero + lastRowLane;
    // Steps where every lane is inside the grid's columns: t - 1 - r in [0, columns - 1].
    const int32_t middleFirst = kBandRows, middleLast = columns;
    const bool edgeBand = lastRowLane >= 0;
    for (int32_t t = tBegin; t < tEnd; ++t) {
        // up[c + 1] is the row above at column c; lane 0 is at column t - 1 (up to columns
        // + kBandRows, where lane 0 is past the row's end and the value is not used).
        const float up0 = up[t];
        if (edgeBand || t < middleFirst || t > middleLast)
            SmoothStep<true>(b, t, columns, up0, lastLane, prev);
        else
            SmoothStep<false>(b, t, columns, up0, lastLane, prev);
    }
}

// The first sample of a row that is not fixed (not below zero; NaN is not), or `count`; and
// the last one, from `first` on (which is one). Four samples are tested at once.
int32_t FirstFreeSample(const float* row, int32_t count) {
    const __m128 zero = _mm_setzero_ps();
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const int fixed = _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(row + i), zero));
        if (fixed != 0xF)
            return i + std::countr_zero(static_cast<unsigned>(~fixed & 0xF));
    }
    while (i < count && row[i] < 0.0f)
        ++i;
    return i;
}

int32_t LastFreeSample(const float* row, int32_t first, int32_t count) {
    const __m128 zero = _mm_setzero_ps();
    int32_t i = count - 1;
    for (; i - 3 > first; i -= 4) {
        const int fixed = _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(row + i - 3), zero));
        if (fixed != 0xF)
            return i - 3 + 31 - __builtin_clz(static_cast<unsigned>(~fixed & 0xF));
    }
    while (i > first && row[i] < 0.0f)
        --i;
    return i;
}

// Lanes i0..i7 of the sixteen of `a` then `b`.
template <int i0, int i1, int i2, int i3, int i4, int i5, int i6, int i7>
GRELL_VECTOR_INLINE F8 Pick(F8 a, F8 b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, i0, i1, i2, i3, i4, i5, i6, i7);
#else
    const I8 order = {i0, i1, i2, i3, i4, i5, i6, i7};
    return __builtin_shuffle(a, b, order);
#endif
}

// m[k][j] becomes m[j][k].
GRELL_VECTOR_INLINE void Transpose(F8 m[kLaneWidth]) {
    F8 t[kLaneWidth], u[kLaneWidth];
    for (int k = 0; k < kLaneWidth; k += 2) {
        t[k] = Pick<0, 8, 1, 9, 4, 12, 5, 13>(m[k], m[k + 1]);
        t[k + 1] = Pick<2, 10, 3, 11, 6, 14, 7, 15>(m[k], m[k + 1]);
    }
    for (int k = 0; k < kLaneWidth; k += 4) {
        u[k] = Pick<0, 1, 8, 9, 4, 5, 12, 13>(t[k], t[k + 2]);
        u[k + 1] = Pick<2, 3, 10, 11, 6, 7, 14, 15>(t[k], t[k + 2]);
        u[k + 2] = Pick<0, 1, 8, 9, 4, 5, 12, 13>(t[k + 1], t[k + 3]);
        u[k + 3] = Pick<2, 3, 10, 11, 6, 7, 14, 15>(t[k + 1], t[k + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        m[k] = Pick<0, 1, 2, 3, 8, 9, 10, 11>(u[k], u[k + 4]);
        m[k + 4] = Pick<4, 5, 6, 7, 12, 13, 14, 15>(u[k], u[k + 4]);
    }
}

// Copies a band's rows into its skewed steps (or back). Eight lanes r0..r0+7 over eight steps
// t0..t0+7 hold an 8 x 8 block of their rows, each row one column left of the one above
// (lane r0+k at step t0+m is column t0 - r0 - 1 + m - k): read as eight rows, each from one
// column further left, and transposed, they are the eight steps' vectors, and back. Columns
// near the row ends, and rows not in a whole group of eight, go one by one.
GRELL_ROW_PASS void CopyBand(const HeightGrid& g, const SmoothBand& b, bool intoBand) {
    const int32_t C = g.columns;
    // Whole blocks start at base column 7 (the lowest column read is 7 - 7 = 0) and end where
    // the highest column read, base + 7, would pass the row's end.
    const int32_t blocks = C >= 15 ? (C - 15) / kLaneWidth + 1 : 0;
    const int32_t blockEnd = 7 + blocks * kLaneWidth;  // one past the last block's base column
    auto one = [&](int32_t r, int32_t from, int32_t to) {
        float* row = &g.At(0, b.firstRow + r);
        float* lane = &b.Lane(r + 1, r);  // column 0 of lane r; column i is i steps on
        for (int32_t i = from; i < to; ++i) {
            float& at = lane[static_cast<size_t>(i) * kStepStride];
            if (intoBand)
                at = row[i];
            else
                row[i] = at;
        }
    };
    int32_t r0 = 0;
    for (; r0 + kLaneWidth <= b.rowCount; r0 += kLaneWidth) {
        float* rows[kLaneWidth];
        for (int32_t k = 0; k < kLaneWidth; ++k)
            rows[k] = &g.At(0, b.firstRow + r0 + k);
        for (int32_t base = 7; base < blockEnd; base += kLaneWidth) {
            F8 m[kLaneWidth];
            float* steps = b.Step(base + r0 + 1) + r0;
            if (intoBand) {
                for (int32_t k = 0; k < kLaneWidth; ++k)
                    m[k] = *reinterpret_cast<const F8u*>(rows[k] + base - k);
                Transpose(m);
                for (int32_t j = 0; j < kLaneWidth; ++j)
                    *reinterpret_cast<F8*>(steps + static_cast<size_t>(j) * kStepStride) = m[j];
            } else {
                for (int32_t j = 0; j < kLaneWidth; ++j)
                    m[j] =
                        *reinterpret_cast<const F8*>(steps + static_cast<size_t>(j) * kStepStride);
                Transpose(m);
                for (int32_t k = 0; k < kLaneWidth; ++k)
                    *reinterpret_cast<F8u*>(rows[k] + base - k) = m[k];
            }
        }
        // Lane k's blocks covered columns 7 - k up to blockEnd - 1 - k.
        for (int32_t k = 0; k < kLaneWidth; ++k) {
            if (blocks > 0) {
                one(r0 + k, 0, 7 - k);
                one(r0 + k, blockEnd - k, C);
            } else {
                one(r0 + k, 0, C);
            }
        }
    }
    for (; r0 < b.rowCount; ++r0)
        one(r0, 0, C);
}

}  // namespace

namespace {

// Grids smaller than this are swept on the calling thread alone: their passes take less than
// handing them to the helpers would.
constexpr size_t kThreadedSamples = 512 * 1024;

size_t WorkersFor(const HeightGrid& g) {
    return static_cast<size_t>(g.columns) * static_cast<size_t>(g.rows) >= kThreadedSamples
               ? HeightWorkerCount()
               : 1;
}

// Runs rows(first, end) over [0, count) split in `shares` stretches, one task each.
void SplitRows(int32_t count, size_t shares, const std::function<void(int32_t, int32_t)>& rows) {
    shares = std::max<size_t>(1, std::min(shares, static_cast<size_t>(std::max(count, 0))));
    RunHeightTasks(shares, [&](size_t k) {
        rows(static_cast<int32_t>(k * static_cast<size_t>(count) / shares),
             static_cast<int32_t>((k + 1) * static_cast<size_t>(count) / shares));
    });
}

}  // namespace

void SmoothHeights(const HeightGrid& g, int passes) {
    if (g.columns <= 0 || g.rows <= 0 || g.samples == nullptr || passes <= 0)
        return;
    const int32_t C = g.columns, R = g.rows;
    const int32_t steps = C + kBandRows + 1;
    const int32_t bandCount = (R + kBandRows - 1) / kBandRows;
    const size_t bandFloats = static_cast<size_t>(steps) * kStepStride;
    const size_t upFloats = static_cast<size_t>(steps) + 1;

    // Whole vectors are read and written at each step, so the steps start on a vector
    // boundary. Only the bands that smooth anything touch their part.
    std::unique_ptr<float[]> storage(new float[bandCount * bandFloats + kLaneWidth]);
    float* base = storage.get();
    while (reinterpret_cast<uintptr_t>(base) % sizeof(F8) != 0)
        ++base;
    std::unique_ptr<float[]> upStorage(new float[bandCount * upFloats]);

    // Fixed samples never change during the passes, so the steps that reach a free sample are
    // found once; a band with none (around the terrain objects' box most are so) is left out.
    std::vector<SmoothBand> bands(static_cast<size_t>(bandCount));
    SplitRows(bandCount, WorkersFor(g), [&](int32_t firstBand, int32_t endBand) {
        for (int32_t band = firstBand; band < endBand; ++band) {
            const size_t bi = static_cast<size_t>(band);
            SmoothBand& b = bands[bi];
            b.firstRow = static_cast<int32_t>(bi) * kBandRows;
            b.rowCount = std::min(kBandRows, R - b.firstRow);
            b.tFirst = INT32_MAX;
            b.tLast = -1;
            for (int32_t r = 0; r < b.rowCount; ++r) {
                const float* row = &g.At(0, b.firstRow + r);
                const int32_t lo = FirstFreeSample(row, C);
                if (lo == C)
                    continue;
                const int32_t hi = LastFreeSample(row, lo, C);
                b.tFirst = std::min(b.tFirst, lo + r + 1);
                b.tLast = std::max(b.tLast, hi + r + 1);
            }
            if (b.Active())
                b.steps = base + bi * bandFloats;
        }
    });
    std::vector<int32_t> active;
    for (int32_t bi = 0; bi < bandCount; ++bi) {
        if (bands[static_cast<size_t>(bi)].Active())
            active.push_back(bi);
    }
    if (active.empty())
        return;

    // Copies row j of the grid as it stands now, wherever it is held, to `to` (every
    // `toStride` floats).
    auto copyRow = [&](int32_t j, float* to, size_t toStride) {
        const SmoothBand& b = bands[static_cast<size_t>(j / kBandRows)];
        const float* from = &g.At(0, j);
        size_t fromStride = 1;
        if (b.Active()) {
            const int32_t r = j - b.firstRow;
            from = &b.Lane(r + 1, r);
            fromStride = kStepStride;
        }
        for (int32_t i = 0; i < C; ++i)
            to[static_cast<size_t>(i) * toStride] = from[static_cast<size_t>(i) * fromStride];
    };

    // Pass p over band b reads the band above as pass p left it and the band below as pass
    // p - 1 left it (or as copied in), and nothing else outside its own rows; step t of it
    // reads the row above at column t - 1, which that band's last lane holds at its step
    // t + 63, and the row below at column t - 64, which that band's first lane holds at its
    // step t - 63. So a stretch of steps may run once the band above has done its pass p that
    // far and the band below its pass p - 1; the band below cannot reach those columns in pass
    // p before this band has passed them, nor the band above in pass p + 1 (each waits for
    // this band in turn). Each thread keeps a run of neighbouring bands for all the passes,
    // taken in order of 2p + b, so that every pass's neighbours come first: the sweep in
    // row-major order, exactly, with the runs a few stretches of steps apart.
    //
    // progress[b]: (p + 1) * S + t while pass p has done the steps before t (the steps before
    // tFirst count as done); (p + 2) * S once it has ended; S once the band is copied in, 0
    // before. Bands with nothing to smooth (and the grid's edges) never change.
    constexpr int32_t kStretch = 64;
    const int64_t S = static_cast<int64_t>(steps) + 2;
    std::unique_ptr<std::atomic<int64_t>[]> progress(new std::atomic<int64_t>[bandCount]);
    for (int32_t bi = 0; bi < bandCount; ++bi)
        progress[bi].store(0, std::memory_order_relaxed);
    auto activeBand = [&](int32_t bi) {
        return bi >= 0 && bi < bandCount && bands[static_cast<size_t>(bi)].Active();
    };
    auto waitFor = [&](int32_t bi, int64_t at) {
        if (activeBand(bi))
            SpinUntil([&] { return progress[bi].load(std::memory_order_acquire) >= at; });
    };
    auto smoothPass = [&](int32_t bi, int32_t p) {
        const SmoothBand& b = bands[static_cast<size_t>(bi)];
        for (int32_t r = 0; r < b.rowCount; ++r) {
            b.Lane(r, r) = b.Lane(r + 1, r);
            b.Lane(C + r + 1, r) = b.Lane(C + r, r);
        }
        progress[bi].store((p + 1) * S + b.tFirst, std::memory_order_release);
        // The row above, already smoothed in this pass (the first row is its own upper
        // neighbour, not yet smoothed); the row below, not yet smoothed in this pass. Rows
        // of bands that do not change are copied at once, those of changing neighbours a
        // stretch at a time.
        float* up = upStorage.get() + static_cast<size_t>(bi) * upFloats;
        const bool liveAbove = bi > 0 && activeBand(bi - 1);
        const bool liveBelow = activeBand(bi + 1);
        if (!liveAbove)
            copyRow(std::max(b.firstRow - 1, 0), up + 1, 1);
        const int32_t below = b.firstRow + kBandRows;
        if (below < R && !liveBelow)
            copyRow(below, &b.Lane(kBandRows + 1, kBandRows), kStepStride);
        const int32_t lastRowLane = b.firstRow + b.rowCount == R ? b.rowCount - 1 : -1;
        for (int32_t t0 = b.tFirst; t0 <= b.tLast; t0 += kStretch) {
            const int32_t t1 = std::min(t0 + kStretch, b.tLast + 1);
            if (liveAbove) {
                waitFor(bi - 1, (p + 1) * S + std::min<int64_t>(t1 + kBandRows - 1, S - 1));
                // up[t] is column t - 1, at step t + 63 of the band above's last lane.
                const SmoothBand& a = bands[static_cast<size_t>(bi - 1)];
                for (int32_t t = std::max(t0, 1); t < std::min(t1, C + 1); ++t)
                    up[t] = a.Lane(t + kBandRows - 1, kBandRows - 1);
            }
            if (liveBelow) {
                waitFor(bi + 1, p * S + std::clamp<int64_t>(t1 - kBandRows + 1, 1, S - 1));
                // Step t reads column t - 64 of the row below, step c + 1 of its first lane.
                const SmoothBand& d = bands[static_cast<size_t>(bi + 1)];
                for (int32_t c = std::max(t0 - kBandRows, 0); c < std::min(t1 - kBandRows, C); ++c)
                    b.Lane(kBandRows + 1 + c, kBandRows) = d.Lane(c + 1, 0);
            }
            SmoothBandSteps(b, C, up, lastRowLane, t0, t1);
            progress[bi].store((p + 1) * S + t1, std::memory_order_release);
        }
        // The grid's rows of a band are read by no other pass (its neighbours read the band's
        // steps), so the last pass puts them back at once.
        if (p == passes - 1)
            CopyBand(g, b, false);
        progress[bi].store((p + 2) * S, std::memory_order_release);
    };
    // Beyond a few runs the waits at their ends (each pass of a run waits for the runs on
    // either side) cost more than the shorter runs save.
    constexpr size_t kMaxRuns = 3;
    const size_t runs = std::min({WorkersFor(g), active.size(), kMaxRuns});
    RunHeightTasks(runs, [&](size_t k) {
        const size_t first = k * active.size() / runs, last = (k + 1) * active.size() / runs;
        for (size_t a = first; a < last; ++a) {
            const SmoothBand& b = bands[static_cast<size_t>(active[a])];
            // What the copy leaves (the corners of the skew, the padding lanes) is read with
            // the rest of each vector; zeros keep that arithmetic plain.
            std::fill(b.steps, b.steps + bandFloats, 0.0f);
            float* up = upStorage.get() + static_cast<size_t>(active[a]) * upFloats;
            std::fill(up, up + upFloats, 0.0f);
            CopyBand(g, b, true);
            progress[active[a]].store(S, std::memory_order_release);
        }
        const int32_t b0 = active[first], b1 = active[last - 1];
        for (int32_t key = 2 * 0 + b0; key <= 2 * (passes - 1) + b1; ++key) {
            for (int32_t p = std::min(passes - 1, (key - b0) / 2); p >= 0 && key - 2 * p <= b1;
                 --p) {
                const int32_t bi = key - 2 * p;
                if (bands[static_cast<size_t>(bi)].Active())
                    smoothPass(bi, p);
            }
        }
    });
}

void DownsampleFixedHeights(const HeightGrid& g, const HeightGrid& level) {
    // Block by block, each row's samples in order: the last fixed one is kept. A level wider
    // or taller than the grid's whole blocks takes the part blocks too.
    const int32_t blockRows = std::min(level.rows, (g.rows + 3) / 4);
    const int32_t wholeColumns = std::min(level.columns, g.columns / 4);
    const int32_t partColumns = std::min(level.columns, (g.columns + 3) / 4);
    // Each row of the level is made from its own four rows of the grid.
    SplitRows(level.rows, WorkersFor(g), [&](int32_t first, int32_t end) {
        std::fill(&level.At(0, 0) + static_cast<size_t>(first) * level.columns,
                  &level.At(0, 0) + static_cast<size_t>(end) * level.columns, 1.0f);
        for (int32_t cj = first; cj < std::min(end, blockRows); ++cj) {
            float* out = &level.At(0, cj);
            for (int32_t j = 4 * cj; j < std::min(4 * cj + 4, g.rows); ++j) {
                const float* row = &g.At(0, j);
                // The block's four samples of this row at once: the highest one below zero,
                // if any, is the last fixed one (a NaN compares false, as in the plain test);
                // and without a branch: around the edges of what is fixed, whether a block
                // holds a fixed sample follows no pattern.
                const __m128 zero = _mm_setzero_ps();
                for (int32_t ci = 0; ci < wholeColumns; ++ci) {
                    const unsigned fixed = static_cast<unsigned>(
                        _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(row + 4 * ci), zero)));
                    const float last = row[4 * ci + 31 - __builtin_clz(fixed | 1u)];
                    const uint32_t take = 0u - static_cast<uint32_t>(fixed != 0);
                    out[ci] = std::bit_cast<float>((std::bit_cast<uint32_t>(last) & take) |
                                                   (std::bit_cast<uint32_t>(out[ci]) & ~take));
                }
                for (int32_t i = 4 * wholeColumns; i < std::min(4 * partColumns, g.columns); ++i) {
                    if (row[i] < 0.0f)
                        out[i / 4] = row[i];
                }
            }
        }
    });
}

namespace {

void FillUnknownRow(const HeightGrid& g, const HeightGrid& level, int32_t j) {
    // Columns past the last whole block take the last block's value.
    const int32_t blockColumns = std::min(level.columns, g.columns / 4);
    const float* from = &level.At(0, std::min(j / 4, level.rows - 1));
    float* row = &g.At(0, j);
    for (int32_t ci = 0; ci < blockColumns; ++ci) {
        const float fill = std::fabs(from[ci]);
        for (int32_t k = 0; k < 4; ++k) {
            const float v = row[4 * ci + k];
            row[4 * ci + k] = v < 0.0f ? v : fill;
        }
    }
    for (int32_t i = 4 * blockColumns; i < g.columns; ++i) {
        const float v = row[i];
        row[i] = v < 0.0f ? v : std::fabs(from[std::min(i / 4, level.columns - 1)]);
    }
}

}  // namespace

void FillUnknownHeights(const HeightGrid& g, const HeightGrid& level) {
    if (level.columns <= 0 || level.rows <= 0)
        return;
    SplitRows(g.rows, WorkersFor(g), [&](int32_t first, int32_t end) {
        for (int32_t j = first; j < end; ++j)
            FillUnknownRow(g, level, j);
    });
}

void FillHeightPyramid(const HeightGrid& g, int depth) {
    if (g.columns < 4 || g.rows < 4 || g.samples == nullptr || depth < 0)
        return;
    while (gPyramid.size() <= static_cast<size_t>(depth))
        gPyramid.emplace_back();
    std::vector<float>& levelSamples = gPyramid[static_cast<size_t>(depth)];
    HeightGrid level{g.columns / 4, g.rows / 4, nullptr};
    levelSamples.resize(static_cast<size_t>(level.columns) * level.rows);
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
