// Filling the height field from the scene: ground points of the placed objects, the
// surfaces of ocean objects and the footprints of large objects, then interpolation.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "levelfiles/level_files.h"
#include "levelfiles/model.h"
#include "platform/log.h"
#include "render/terrain/terrain_height.h"
#include "render/terrain/terrain_height_workers.h"
#include "scene/instance.h"
#include "scene/scene_build.h"
#include "scene/scene_lists.h"
#include "support/matrix3.h"

namespace {

// Radians to degrees in double precision, then back to float, as the angles are stored.
constexpr double kDegreesPerRadian = 57.29577951308232;

float Degrees(float radians) {
    return static_cast<float>(static_cast<double>(radians) * kDegreesPerRadian);
}

bool IsOceanName(const std::string& name) {
    return strncasecmp(name.c_str(), "tocean", 6) == 0 ||
           strncasecmp(name.c_str(), "ocean", 5) == 0;
}

// Model to world offsets for an instance, as the renderer turns and scales it.
Matrix3 InstanceMatrix(const Instance& inst) {
    Matrix3 m;
    SetIdentity(m);
    RotateZ(m, -Degrees(inst.rotation.z), false);
    RotateY(m, -Degrees(inst.rotation.y), false);
    RotateX(m, -Degrees(inst.rotation.x), false);
    Scale(m, inst.scale);
    return m;
}

Vec3 ToWorld(const Matrix3& m, const Instance& inst, Vec3 p) {
    Transform(m, p);
    return p + inst.position;
}

// Faces with an out-of-range vertex or material index are not drawn either; skip them.
bool FaceUsable(const Model& model, const ModelFace& face) {
    for (uint32_t v : face.vertex) {
        if (v >= model.vertices.size())
            return false;
    }
    return face.material >= 0 && static_cast<size_t>(face.material) < model.materials.size();
}

bool FaceIsOcclusion(const Model& model, const ModelFace& face) {
    return model.materials[static_cast<size_t>(face.material)].occlusion != 0;
}

// Where an instance's ground points and triangles go: straight into the field, or into a
// list that the field's rows take in turn (Records below).
struct DirectRecords {
    TerrainHeightField& field;
    void Point(float x, float y, float z) { RecordGroundPoint(field, x, y, z); }
    void Triangle(const Vec3& a, const Vec3& b, const Vec3& c) {
        RasterizeTriangle(field, a, b, c);
    }
};

template <class Out>
void ApplyOcean(Out& out, const Instance& inst, const Model& model) {
    const Matrix3 m = InstanceMatrix(inst);
    const bool skipFace12 = inst.index == 1141 && CurrentLevelFiles().levelName == "be";
    for (size_t f = 0; f < model.faces.size(); ++f) {
        const ModelFace& face = model.faces[f];
        if (!FaceUsable(model, face) || FaceIsOcclusion(model, face))
            continue;
        if (skipFace12 && f == 12)
            continue;
        Vec3 corner[3];
        for (int k = 0; k < 3; ++k) {
            corner[k] = ToWorld(m, inst, model.vertices[face.vertex[k]].position);
            corner[k].z -= 1.0f;
        }
        out.Triangle(corner[0], corner[1], corner[2]);
    }
}

// What a footprint needs of its model: the model-space box of the vertices of its drawn,
// non-occlusion faces and those vertices, each once, in the order the faces first name them.
// Minimum and maximum give the same results over that list as over every corner of every
// face: a value seen before can no longer win (nor can a NaN, unless it came first, which it
// still does).
struct ModelFootprint {
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::vector<uint32_t> vertices;
};

ModelFootprint MakeModelFootprint(const Model& model) {
    ModelFootprint fp;
    std::vector<bool> seen(model.vertices.size(), false);
    for (const ModelFace& face : model.faces) {
        if (!FaceUsable(model, face) || FaceIsOcclusion(model, face))
            continue;
        for (uint32_t v : face.vertex) {
            if (seen[v])
                continue;
            seen[v] = true;
            fp.vertices.push_back(v);
            const Vec3& p = model.vertices[v].position;
            if (!fp.any) {
                fp.minX = fp.maxX = p.x;
                fp.minY = fp.maxY = p.y;
                fp.any = true;
            } else {
                fp.minX = std::min(fp.minX, p.x);
                fp.maxX = std::max(fp.maxX, p.x);
                fp.minY = std::min(fp.minY, p.y);
                fp.maxY = std::max(fp.maxY, p.y);
            }
        }
    }
    return fp;
}

// During a build every model's footprint is made once for all its instances in a share of
// a round of the instances (the build splits them so); outside one (a single instance applied
// on its own) it is made each time.
using FootprintCache = std::unordered_map<const Model*, ModelFootprint>;

// The lowest world z of the footprint's vertices, each as ToWorld gives it, with std::min's
// test, in a function of its own so that the lowest value stays in a register (inlined, it
// went through memory for every vertex).
__attribute__((noinline)) float LowestWorldZ(const Matrix3& m, const Instance& inst,
                                             const Model& model, const ModelFootprint& fp) {
    const float m6 = m.m[6], m7 = m.m[7], m8 = m.m[8], at = inst.position.z;
    float lowZ = 0.0f;
    bool first = true;
    for (uint32_t v : fp.vertices) {
        const Vec3& p = model.vertices[v].position;
        const float z = m6 * p.x + m7 * p.y + m8 * p.z + at;
        lowZ = first || z < lowZ ? z : lowZ;
        first = false;
    }
    return lowZ;
}

template <class Out>
void ApplyFootprint(Out& out, const Instance& inst, const Model& model, FootprintCache* cache) {
    ModelFootprint local;
    const ModelFootprint* fp = &local;
    if (cache) {
        auto [it, fresh] = cache->try_emplace(&model);
        if (fresh)
            it->second = MakeModelFootprint(model);
        fp = &it->second;
    } else {
        local = MakeModelFootprint(model);
    }
    if (!fp->any)
        return;
    const Matrix3 m = InstanceMatrix(inst);
    const float lowZ = LowestWorldZ(m, inst, model, *fp);
    Vec3 c[4] = {{fp->minX, fp->minY, 0.0f},
                 {fp->maxX, fp->minY, 0.0f},
                 {fp->maxX, fp->maxY, 0.0f},
                 {fp->minX, fp->maxY, 0.0f}};
    for (Vec3& corner : c) {
        corner = ToWorld(m, inst, corner);
        corner.z = lowZ;
    }
    out.Triangle(c[0], c[1], c[2]);
    out.Triangle(c[0], c[2], c[3]);
}

// The instances and their models lie all over the heap and each build visits every one, so
// the reads the loop is about to make are started a few instances ahead: the instance, then
// its model, then the model's materials, each once the step before has had time to arrive.
void PrefetchInstance(size_t k, size_t end) {
    constexpr size_t kInstanceAhead = 12, kModelAhead = 8, kMaterialsAhead = 4;
    if (k + kInstanceAhead < end) {
        const char* inst = reinterpret_cast<const char*>(Instances[k + kInstanceAhead].get());
        for (size_t at = 0; at < sizeof(Instance); at += 64)
            __builtin_prefetch(inst + at);
    }
    if (k + kModelAhead < end) {
        if (const Model* model = Instances[k + kModelAhead]->model) {
            __builtin_prefetch(model);
            __builtin_prefetch(reinterpret_cast<const char*>(model) + 64);
        }
    }
    if (k + kMaterialsAhead < end) {
        if (const Model* model = Instances[k + kMaterialsAhead]->model)
            __builtin_prefetch(model->materials.data());
    }
}

template <class Out>
void ApplyInstance(Out& out, const Instance& inst, FootprintCache* cache) {
    if (inst.excluded || inst.nonVisible || !inst.model)
        return;
    const Model& model = *inst.model;
    if (IsOcclusionModel(model))
        return;
    out.Point(inst.position.x, inst.position.y, inst.boundsMin.z);
    if (IsOceanName(inst.name)) {
        ApplyOcean(out, inst, model);
    } else if (inst.scale > 1.5f && !model.hasAlphaTexture) {
        ApplyFootprint(out, inst, model, cache);
    }
}

// Instances a round of the build takes (see BuildTerrainHeights): the large sample level's
// in two rounds, about a megabyte of records each.
constexpr size_t kRoundInstances = 16384;

// A build's instances record their ground points and triangles in a list first, a share of
// the instances at a time; then each band of the field's rows takes, in the same order, the
// records that can reach it and writes its own rows only. A sample sees the same records in
// the same order as when each instance wrote its records at once, so it ends the same.
struct HeightRecord {
    Vec3 a, b, c;
    bool point = false;  // a ground point at a, or the triangle a, b, c
    // The grid rows the record can reach (a little wider): a band of rows outside them is
    // left alone. NaN when unknown (every band takes it).
    float rowLow = 0, rowHigh = 0;
};

struct Records {
    const TerrainHeightField& field;
    std::vector<HeightRecord> list;

    void Point(float x, float y, float z) {
        HeightRecord r;
        r.point = true;
        r.a = {x, y, z};
        const float gy = TerrainGridY(field, y);
        r.rowLow = gy - 2.0f;
        r.rowHigh = gy + 2.0f;
        list.push_back(r);
    }
    void Triangle(const Vec3& a, const Vec3& b, const Vec3& c) {
        HeightRecord r;
        r.a = a;
        r.b = b;
        r.c = c;
        // The triangle's points lie in a + [0, 1.001] (b - a) + [0, 1.001] (c - a); its rows
        // within that parallelogram's, with room for the rounding.
        const double e1 = static_cast<double>(b.y) - a.y, e2 = static_cast<double>(c.y) - a.y;
        double low = a.y, high = a.y;
        for (double y : {a.y + 1.0011 * e1, a.y + 1.0011 * e2, a.y + 1.0011 * (e1 + e2)}) {
            low = std::min(low, y);
            high = std::max(high, y);
        }
        const double scale = static_cast<double>(field.rows) * field.invSizeY;
        const double g0 = (low - field.originY) * scale, g1 = (high - field.originY) * scale;
        const double slack = 2.0 + 1e-5 * (std::fabs(g0) + std::fabs(g1));
        r.rowLow = static_cast<float>(g0 - slack);
        r.rowHigh = static_cast<float>(g1 + slack);
        if (!(std::fabs(r.rowLow) < 1e30f && std::fabs(r.rowHigh) < 1e30f))
            r.rowLow = r.rowHigh = std::nanf("");
        list.push_back(r);
    }
};

// The samples a record is about to write lie anywhere in the field: those around its first
// corner (a ground point's one, a footprint's few rows) are fetched a few records ahead.
void PrefetchSamples(const TerrainHeightField& field, const HeightRecord& r) {
    const float gx = TerrainGridX(field, r.a.x) + 0.5f;
    const float gy = TerrainGridY(field, r.a.y) + 0.5f;
    if (!(gx >= 0.0f && gx < static_cast<float>(field.columns) && gy >= 0.0f &&
          gy < static_cast<float>(field.rows)))
        return;
    const int32_t i = static_cast<int32_t>(gx), j = static_cast<int32_t>(gy);
    const int32_t reach = r.point ? 0 : 4;
    for (int32_t row = std::max(j - reach, 0); row <= std::min(j + reach, field.rows - 1); ++row) {
        const float* at = field.samples.data() + static_cast<size_t>(row) * field.columns;
        __builtin_prefetch(at + std::max(i - reach, 0));
        __builtin_prefetch(at + std::min(i + reach, field.columns - 1));
    }
}

void ApplyRecords(TerrainHeightField& field, const std::vector<Records>& shares, int32_t firstRow,
                  int32_t endRow) {
    const float low = static_cast<float>(firstRow), high = static_cast<float>(endRow);
    constexpr size_t kAhead = 6;
    for (const Records& share : shares) {
        const size_t n = share.list.size();
        for (size_t k = 0; k < n; ++k) {
            if (k + kAhead < n) {
                const HeightRecord& next = share.list[k + kAhead];
                if (!(next.rowHigh < low || next.rowLow > high))
                    PrefetchSamples(field, next);
            }
            const HeightRecord& r = share.list[k];
            if (r.rowHigh < low || r.rowLow > high)
                continue;  // NaN bounds fail both tests
            if (r.point)
                RecordGroundPointRows(field, r.a.x, r.a.y, r.a.z, firstRow, endRow);
            else
                RasterizeTriangleRows(field, r.a, r.b, r.c, firstRow, endRow);
        }
    }
}

// The indices i in [0, count) that are not outside, i < low or i > high (both half-lines, so
// they form one stretch; NaN bounds leave every index inside): first and last, or an empty
// stretch (first > last).
std::pair<int32_t, int32_t> InsideStretch(int32_t count, float low, float high) {
    int32_t first = 0, last = -1;
    for (int32_t i = 0; i < count; ++i) {
        const float fi = static_cast<float>(i);
        if (!(fi < low || fi > high)) {
            if (last < first)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

// Plain loops over whole groups of eight, which the compiler turns into vector stores.
void FillSamples(float* from, float* to, float value) {
    for (; to - from >= 8; from += 8) {
        for (int k = 0; k < 8; ++k)
            from[k] = value;
    }
    for (; from < to; ++from)
        *from = value;
}

void AbsoluteSamples(float* from, float* to) {
    for (; to - from >= 8; from += 8) {
        for (int k = 0; k < 8; ++k)
            from[k] = std::fabs(from[k]);
    }
    for (; from < to; ++from)
        *from = std::fabs(*from);
}

}  // namespace

void ApplyInstanceToHeights(TerrainHeightField& field, const Instance& inst) {
    DirectRecords out{field};
    ApplyInstance(out, inst, nullptr);
}

void BuildTerrainHeights() {
    TerrainHeightField& field = GetTerrainHeightField();
    if (!field.Allocated())
        AllocateTerrainHeightField();
    const HeightGrid grid = field.Grid();

    // Outside the terrain objects' box the ground is flat, just above zero. A column is
    // outside when i < gx0 or i > gx1: both half-lines, so the columns inside form one
    // stretch, the same for every row inside; it is found with the very same comparisons,
    // and so are the rows.
    const WorldBox& extent = TerrainObjectExtent;
    const float gx0 = TerrainGridX(field, extent.min.x), gx1 = TerrainGridX(field, extent.max.x);
    const float gy0 = TerrainGridY(field, extent.min.y), gy1 = TerrainGridY(field, extent.max.y);
    // (Plain names, not bindings: the passes below capture them.)
    const std::pair<int32_t, int32_t> columnStretch = InsideStretch(grid.columns, gx0, gx1);
    const std::pair<int32_t, int32_t> rowStretch = InsideStretch(grid.rows, gy0, gy1);
    const int32_t inFirst = columnStretch.first, inLast = columnStretch.second;
    const int32_t rowFirst = rowStretch.first, rowLast = rowStretch.second;
    const bool anyInside = inFirst <= inLast && rowFirst <= rowLast;

    // Only the samples inside start unknown: those outside are overwritten after the
    // instances whatever they hold, and what they hold decides nothing inside. So only
    // records inside the box count, and the bands of rows that take them cover the box's rows
    // alone: each starts its rows unknown inside, writes its records and then fixes its rows'
    // samples outside, all while those rows are in its cache.
    DebugMessage("\nSetting instance positions");
    // Small fields of few objects (the tests', the fuzzers') take less than waking the helpers.
    const bool large = field.samples.size() >= 512u * 1024u || Instances.size() >= 4096;
    const size_t workers = large ? HeightWorkerCount() : 1;
    if (anyInside) {
        // The instances go in rounds of a bounded number, and only one round's records and
        // footprints are held: the build's memory does not grow with the level (footprints
        // kept for the whole build held most models' once for every share). Each share keeps
        // its list's room from round to round.
        const size_t total = Instances.size();
        const size_t rounds = std::max<size_t>(1, (total + kRoundInstances - 1) / kRoundInstances);
        std::vector<Records> shares(workers, Records{field, {}});
        std::vector<FootprintCache> footprints(workers);
        const int32_t insideRows = rowLast - rowFirst + 1;
        const size_t bands = std::min<size_t>(workers, static_cast<size_t>(insideRows));
        for (size_t round = 0; round < rounds; ++round) {
            const size_t roundFirst = round * total / rounds;
            const size_t roundCount = (round + 1) * total / rounds - roundFirst;
            RunHeightTasks(workers, [&](size_t k) {
                shares[k].list.clear();
                footprints[k].clear();
                const size_t first = roundFirst + k * roundCount / workers;
                const size_t end = roundFirst + (k + 1) * roundCount / workers;
                for (size_t i = first; i < end; ++i) {
                    PrefetchInstance(i, end);
                    const Instance& inst = *Instances[i];
                    const Vec3& p = inst.position;
                    if (p.x >= extent.min.x && p.x <= extent.max.x && p.y >= extent.min.y &&
                        p.y <= extent.max.y)
                        ApplyInstance(shares[k], inst, &footprints[k]);
                }
            });
            const bool firstRound = round == 0, lastRound = round + 1 == rounds;
            RunHeightTasks(bands, [&](size_t k) {
                const int32_t first = rowFirst + static_cast<int32_t>(k * insideRows / bands);
                const int32_t end = rowFirst + static_cast<int32_t>((k + 1) * insideRows / bands);
                if (firstRound) {
                    for (int32_t j = first; j < end; ++j)
                        FillSamples(&grid.At(inFirst, j), &grid.At(inLast, j) + 1, 1e10f);
                }
                ApplyRecords(field, shares, first, end);
                if (lastRound) {
                    for (int32_t j = first; j < end; ++j) {
                        float* row = &grid.At(0, j);
                        FillSamples(row, row + inFirst, -0.001f);
                        FillSamples(row + inLast + 1, row + grid.columns, -0.001f);
                    }
                }
            });
        }
    }
    // Outside the box's rows the ground is flat throughout.
    RunHeightTasks(workers, [&](size_t k) {
        const int32_t first = static_cast<int32_t>(k * grid.rows / workers);
        const int32_t end = static_cast<int32_t>((k + 1) * grid.rows / workers);
        for (int32_t j = first; j < end; ++j) {
            if (!anyInside || j < rowFirst || j > rowLast)
                FillSamples(&grid.At(0, j), &grid.At(0, j) + grid.columns, -0.001f);
        }
    });

    DebugMessage("\nInterpolating");
    FillHeightPyramid(grid, 0);
    ReleaseHeightPyramid();
    RunHeightTasks(workers, [&](size_t k) {
        const size_t n = field.samples.size();
        AbsoluteSamples(field.samples.data() + k * n / workers,
                        field.samples.data() + (k + 1) * n / workers);
    });
}
