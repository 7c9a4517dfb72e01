#include "sample/sample_level.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>

#include "fixtures/grf_builder.h"
#include "fixtures/model_builder.h"
#include "fixtures/pid_builder.h"
#include "fixtures/region_builder.h"
#include "fixtures/value_table_builder.h"
#include "levelfiles/texture_id.h"
#include "platform/files.h"
#include "scene/value_encode.h"
#include "scene/value_tree.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// How high above the ground the player start puts the eye.
constexpr float kEyeHeight = 1.8f;
constexpr uint32_t kDiffuseOne = 0x3F800000;  // 1.0f

uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// A small deterministic generator (64-bit LCG, high bits out).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    float Uniform(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(Next() & 0xFFFFFF) / 16777215.0f;
    }
    int Int(int lo, int hi) {
        return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1));
    }

private:
    uint64_t state_;
};

// Hash-based value noise in [0, 1], smooth over `cell` texels.
float Noise(float x, float y, uint32_t seed) {
    auto hash = [seed](int32_t i, int32_t j) {
        uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u +
                     seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const int32_t i = static_cast<int32_t>(std::floor(x));
    const int32_t j = static_cast<int32_t>(std::floor(y));
    const float fx = x - static_cast<float>(i), fy = y - static_cast<float>(j);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = hash(i, j) + (hash(i + 1, j) - hash(i, j)) * sx;
    const float b = hash(i, j + 1) + (hash(i + 1, j + 1) - hash(i, j + 1)) * sx;
    return a + (b - a) * sy;
}

float Fractal(float x, float y, uint32_t seed) {
    return 0.55f * Noise(x, y, seed) + 0.3f * Noise(x * 2.1f, y * 2.1f, seed + 7) +
           0.15f * Noise(x * 4.3f, y * 4.3f, seed + 13);
}

// The valley floor: gentle hills, always above the ground plane so objects give heights.
float Hill(float x, float y) {
    return 2.0f + 5.0f * (1.0f + std::sin(x / 95.0f) * std::cos(y / 70.0f)) +
           0.004f * (x * x + y * y) / 40.0f;
}

// ---- textures -------------------------------------------------------------------------

using Rgb = PidBuilder::Rgb;

// 64 colours from dark to light; index 0 is the see-through colour of transparent textures.
std::vector<Rgb> Ramp(Rgb dark, Rgb light, Rgb zero) {
    std::vector<Rgb> colours(64);
    colours[0] = zero;
    for (int k = 1; k < 64; ++k) {
        const float t = static_cast<float>(k - 1) / 62.0f;
        for (int c = 0; c < 3; ++c) {
            colours[k][c] = static_cast<uint8_t>(dark[c] + (light[c] - dark[c]) * t);
        }
    }
    return colours;
}

// A palette index (1..63) for a texel; 0 marks a see-through texel.
using TexelFn = std::function<uint32_t(int x, int y, int w, int h)>;

struct TextureSpec {
    std::string name;    // the material's texture name
    std::string second;  // the name hashed with it: its bump or opacity name, or ""
    uint32_t diffuse = kDiffuseOne;
    int size = 64;
    int palette = 0;
    bool transparent = false;
    bool bump = false;
    bool occlusion = false;
    std::vector<int> copies;  // widths of the reduced copies that follow
    TexelFn texel;
};

uint32_t Clamp63(float v) {
    return static_cast<uint32_t>(std::clamp(v, 1.0f, 63.0f));
}

class TextureSet {
public:
    explicit TextureSet(PidBuilder& pid) : pid_(pid) {}

    int Palette(Rgb dark, Rgb light, Rgb zero = {0, 0, 0}) {
        return pid_.AddPalette(Ramp(dark, light, zero));
    }

    void Add(const TextureSpec& spec) {
        const uint32_t id = TextureId(spec.diffuse, spec.name, spec.second);
        AddLevel(spec, id, spec.size, 0);
        for (int w : spec.copies)
            AddLevel(spec, id, w, static_cast<uint32_t>(w));
    }

private:
    void AddLevel(const TextureSpec& spec, uint32_t id, int w, uint32_t sizeTag) {
        const int bpp = spec.bump ? 16 : 8;
        PidEntry e = PidBuilder::Entry(id, w, w, bpp, spec.palette, sizeTag);
        e.transparent = spec.transparent ? 1 : 0;
        e.bumpMap = spec.bump ? 1 : 0;
        e.textureFlags = spec.occlusion ? 0x02000000u : 0u;
        std::vector<uint16_t> texels(static_cast<size_t>(w) * w);
        const int step = spec.size / w;
        for (int y = 0; y < w; ++y) {
            for (int x = 0; x < w; ++x) {
                // Reduced copies sample the full-size pattern.
                const uint32_t index = spec.texel(x * step, y * step, spec.size, spec.size);
                uint16_t t = static_cast<uint16_t>(index);
                if (spec.bump) {
                    const uint32_t az = static_cast<uint32_t>(x * 7 + y * 3) & 63u;
                    const uint32_t slope = 15u - std::min<uint32_t>(15u, index / 5u);
                    t = PidBuilder::Texel16(index, az, slope);
                }
                texels[static_cast<size_t>(y) * w + x] = t;
            }
        }
        // Rows padded like the game's texel data (stride longer than the row).
        pid_.AddEntry(e, texels, w >= 32 ? 4 : 0);
    }

    PidBuilder& pid_;
};

// ---- geometry -------------------------------------------------------------------------

// The direction of `v`; straight up for a zero vector.
Vec3 UnitOrUp(Vec3 v) {
    const float len = Length(v);
    return len > 0 ? v * (1.0f / len) : Vec3{0, 0, 1};
}

// Collects type 2 faces: every corner gets its own normal-list entry.
class Mesh2 {
public:
    void Face(const std::vector<Vec3>& corners, const std::vector<std::array<float, 2>>& uv,
              int32_t material) {
        const Vec3 n = UnitOrUp(Cross(corners[1] - corners[0], corners[2] - corners[0]));
        Type2Face face;
        face.material = material;
        for (size_t k = 0; k < corners.size(); ++k) {
            const uint32_t p = static_cast<uint32_t>(g_.positions.size());
            g_.positions.push_back(corners[k]);
            Type2NormalEntry e;
            e.position = p;
            e.normal = n;
            e.u = uv[k][0];
            e.v = uv[k][1];
            face.corners.push_back(static_cast<uint32_t>(g_.normals.size()));
            g_.normals.push_back(e);
        }
        g_.faces.push_back(face);
    }
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float u, float v, int32_t material) {
        Face({a, b, c, d}, {{0, 0}, {u, 0}, {u, v}, {0, v}}, material);
    }
    // A box from (x0, y0, z0) to (x1, y1, z1), sides outward.
    void Box(Vec3 lo, Vec3 hi, float texScale, int32_t sideMaterial, int32_t topMaterial) {
        const Vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                           {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                           {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        const float w = (hi.x - lo.x) / texScale, d = (hi.y - lo.y) / texScale,
                    h = (hi.z - lo.z) / texScale;
        Quad(p[0], p[1], p[5], p[4], w, h, sideMaterial);
        Quad(p[1], p[2], p[6], p[5], d, h, sideMaterial);
        Quad(p[2], p[3], p[7], p[6], w, h, sideMaterial);
        Quad(p[3], p[0], p[4], p[7], d, h, sideMaterial);
        Quad(p[4], p[5], p[6], p[7], w, d, topMaterial);
    }
    Type2Geometry Finish() {
        // The normal list must hold a multiple of three entries.
        while (g_.normals.size() % 3 != 0)
            g_.normals.push_back(g_.normals.front());
        return g_;
    }

private:
    Type2Geometry g_;
};

// A type 1 box with a mapping: walls (material 0) and a pitched roof (material 1).
void HouseGeometry(float w, float d, float h, float roof, Type1Geometry& g, Type1Mapping& m) {
    const float x = w / 2, y = d / 2;
    g.positions = {{-x, -y, 0}, {x, -y, 0}, {x, y, 0},  {-x, y, 0},        {-x, -y, h},
                   {x, -y, h},  {x, y, h},  {-x, y, h}, {0, -y, h + roof}, {0, y, h + roof}};
    struct Tri {
        uint32_t a, b, c;
        int32_t material;
    };
    const Tri tris[] = {
        {0, 1, 5, 0}, {0, 5, 4, 0}, {1, 2, 6, 0}, {1, 6, 5, 0}, {2, 3, 7, 0},
        {2, 7, 6, 0}, {3, 0, 4, 0}, {3, 4, 7, 0}, {4, 5, 8, 0}, {6, 7, 9, 0},  // gables
        {5, 6, 9, 1}, {5, 9, 8, 1}, {7, 4, 8, 1}, {7, 8, 9, 1},                // roof
    };
    for (const Tri& t : tris) {
        const uint32_t base = static_cast<uint32_t>(m.uv.size());
        g.corners.push_back({t.a, t.b, t.c});
        const Vec3 n = UnitOrUp(
            Cross(g.positions[t.b] - g.positions[t.a], g.positions[t.c] - g.positions[t.a]));
        for (uint32_t k : {t.a, t.b, t.c}) {
            g.cornerNormals.push_back(n);
            const Vec3& p = g.positions[k];
            const float u = (std::fabs(n.x) > std::fabs(n.y) ? p.y : p.x) / 4.0f;
            m.uv.push_back({u, p.z / 4.0f});
        }
        m.corners.push_back({base, base + 1, base + 2});
        m.materials.push_back(t.material);
    }
}

// A lumpy rock: a squashed octahedron with a jittered ring.
Type2Geometry RockGeometry(Rng& rng, int32_t material) {
    Mesh2 mesh;
    const int ring = 7;
    std::vector<Vec3> mid;
    for (int k = 0; k < ring; ++k) {
        const float a = 2 * kPi * static_cast<float>(k) / ring;
        const float r = rng.Uniform(1.6f, 2.4f);
        mid.push_back({r * std::cos(a), r * std::sin(a), rng.Uniform(0.6f, 1.2f)});
    }
    const Vec3 top{rng.Uniform(-0.3f, 0.3f), rng.Uniform(-0.3f, 0.3f), rng.Uniform(2.0f, 2.8f)};
    const Vec3 bottom{0, 0, 0};
    for (int k = 0; k < ring; ++k) {
        const Vec3& a = mid[k];
        const Vec3& b = mid[(k + 1) % ring];
        mesh.Face({a, b, top}, {{0, 0}, {1, 0}, {0.5f, 1}}, material);
        mesh.Face({b, a, bottom}, {{0, 0}, {1, 0}, {0.5f, 1}}, material);
    }
    return mesh.Finish();
}

// A trunk (bark, material 0) and a crown of leaves (alpha, material 1). Trees always face
// the camera, which turns model +Y towards the eye, so every leaf quad faces +Y (a quad
// edge-on or facing away would be culled): a wide back layer and a smaller, higher one a
// little in front of the trunk, which gives the crown some depth.
Type2Geometry TreeGeometry(float height, float crown) {
    Mesh2 mesh;
    const float t = 0.25f;
    mesh.Box({-t, -t, 0}, {t, t, height * 0.55f}, 1.0f, 0, 0);
    const float z0 = height * 0.3f, z1 = height;
    mesh.Quad({crown, 0, z0}, {-crown, 0, z0}, {-crown, 0, z1}, {crown, 0, z1}, 1, 1, 1);
    const float c2 = crown * 0.7f, y2 = t + 0.1f, z2 = height * 0.45f, z3 = height * 1.05f;
    mesh.Quad({c2, y2, z2}, {-c2, y2, z2}, {-c2, y2, z3}, {c2, y2, z3}, 1, 1, 1);
    return mesh.Finish();
}

Type2Geometry FlatQuad(float sx, float sy, float repeat, int32_t material) {
    Mesh2 mesh;
    mesh.Quad({0, 0, 0}, {sx, 0, 0}, {sx, sy, 0}, {0, sy, 0}, repeat * sx / sy, repeat, material);
    return mesh.Finish();
}

// A barrel: an eight-sided drum of the given radius and height, standing on z = 0.
Type2Geometry BarrelGeometry(float radius, float height, int32_t material) {
    Mesh2 mesh;
    constexpr int kSides = 8;
    std::vector<Vec3> bottom, top;
    for (int k = 0; k < kSides; ++k) {
        const float a = 2 * kPi * static_cast<float>(k) / kSides;
        bottom.push_back({radius * std::cos(a), radius * std::sin(a), 0});
        top.push_back({radius * std::cos(a), radius * std::sin(a), height});
    }
    const Vec3 lid{0, 0, height};
    for (int k = 0; k < kSides; ++k) {
        const int n = (k + 1) % kSides;
        mesh.Quad(bottom[k], bottom[n], top[n], top[k], 1, 1, material);
        mesh.Face({lid, top[k], top[n]}, {{0.5f, 0.5f}, {0, 1}, {1, 1}}, material);
    }
    return mesh.Finish();
}

// A post: a thin square pole of the given height, standing on z = 0.
Type2Geometry PostGeometry(float width, float height, int32_t material) {
    Mesh2 mesh;
    mesh.Box({-width / 2, -width / 2, 0}, {width / 2, width / 2, height}, 0.5f, material, material);
    return mesh.Finish();
}

Type2Geometry BoxGeometry(float size, int32_t material) {
    Mesh2 mesh;
    mesh.Box({-size / 2, -size / 2, 0}, {size / 2, size / 2, size}, size, material, material);
    return mesh.Finish();
}

// The sky: an inward-facing box around the camera, clouds on its inner sides.
Type2Geometry SkyGeometry(float r) {
    Mesh2 mesh;
    const Vec3 p[8] = {{-r, -r, -r / 4}, {r, -r, -r / 4}, {r, r, -r / 4}, {-r, r, -r / 4},
                       {-r, -r, r},      {r, -r, r},      {r, r, r},      {-r, r, r}};
    mesh.Quad(p[4], p[5], p[1], p[0], 2, 1, 0);
    mesh.Quad(p[5], p[6], p[2], p[1], 2, 1, 0);
    mesh.Quad(p[6], p[7], p[3], p[2], 2, 1, 0);
    mesh.Quad(p[7], p[4], p[0], p[3], 2, 1, 0);
    mesh.Quad(p[7], p[6], p[5], p[4], 2, 2, 0);
    return mesh.Finish();
}

// A marker without a mapping block (one pink material), as type 1 geometry: a small
// pyramid whose base lies `drop` below the object's origin.
Type1Geometry MarkerGeometry(float s, float drop = 0.0f) {
    Type1Geometry g;
    const float b = -drop;
    g.positions = {{0, 0, b + s}, {-s / 2, -s / 2, b}, {s / 2, -s / 2, b}, {0, s / 2, b}};
    g.corners = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    for (const auto& c : g.corners) {
        const Vec3 n = UnitOrUp(
            Cross(g.positions[c[1]] - g.positions[c[0]], g.positions[c[2]] - g.positions[c[0]]));
        for (int k = 0; k < 3; ++k)
            g.cornerNormals.push_back(n);
    }
    return g;
}

// ---- the level ----------------------------------------------------------------------

struct Sizes {
    int groundTiles;  // per side, 64 units each
    int houses, rocks, trees, crates;
    int rockModels, treeModels, houseModels;
    int textureVariants;  // extra textures, each with two reduced copies
    size_t minValueEntries;
    // Scattered houses, rocks and trees are left out within this distance of the player
    // start, so that the first view looks out over the level instead of into a wall.
    float startClearing;
};

Sizes SizesFor(SamplePreset preset) {
    if (preset == SamplePreset::Small)
        return {8, 8, 40, 70, 10, 3, 3, 3, 0, 0, 0.0f};
    return {20, 2400, 8000, 8000, 1200, 700, 500, 700, 500, 100000, 24.0f};
}

// The large level `scale` times over: every count times `scale`, the ground's side times
// its square root, so the objects stand as densely as in the large level itself.
Sizes ScaledSizes(int scale) {
    Sizes s = SizesFor(SamplePreset::Large);
    if (scale == 1)
        return s;
    s.groundTiles =
        static_cast<int>(std::lround(s.groundTiles * std::sqrt(static_cast<double>(scale))));
    for (int* count : {&s.houses, &s.rocks, &s.trees, &s.crates, &s.rockModels, &s.treeModels,
                       &s.houseModels, &s.textureVariants})
        *count *= scale;
    s.minValueEntries *= static_cast<size_t>(scale);
    return s;
}

// A benchmark level (one with texture variants) brings its model blocks up to this count
// with spare models; the large level has 2 000.
constexpr size_t kLargeModelBlocks = 2000;

class LevelWriter {
public:
    explicit LevelWriter(SamplePreset preset, int scale = 1)
        : sizes_(preset == SamplePreset::Large ? ScaledSizes(scale) : SizesFor(preset)),
          modelBlocksWanted_(
              preset == SamplePreset::Large ? kLargeModelBlocks * static_cast<size_t>(scale) : 0),
          rng_(1302),
          tex_(pid_) {}

    SampleLevel Build() {
        MakeTextures();
        MakeModels();
        PlaceGround();
        PlaceVillage();
        PlaceNature();
        PlaceSpecials();
        PadValueTable();
        const uint32_t valueBlock = grf_.AddNamedBlock(9, ".valuetable", CanonicalValueTable());
        grf_.AddNamedBlock(8, ".region", RegionPayload(region_, valueBlock));

        SampleLevel out;
        out.grf = grf_.Build();
        out.scn = SceneFile();
        out.pid = pid_.PidBytes();
        out.swp = pid_.SwpBytes();
        out.counts.regionEntries = region_.size();
        out.counts.modelBlocks = modelBlocks_;
        out.counts.textureEntries = pid_.Entries().size();
        out.counts.valueEntries = values_.EntryCount();
        return out;
    }

private:
    // The value table as the program's own encoder writes it, so that loading the sample
    // and saving it gives the very same ".valuetable" and ".region" bytes: names sorted
    // with ids in that order, each group after its members in member order. The builder
    // numbers entries in call order instead (a group's "Class" member is made after the
    // members it precedes), so the region entries' group indices are renumbered to match.
    std::vector<uint8_t> CanonicalValueTable() {
        ValueTree tree;
        DecodeValueTree(tree, values_.Build());
        std::vector<int32_t> built;  // each top-level node's index as built
        built.reserve(tree.nodes.size());
        for (const auto& node : tree.nodes)
            built.push_back(node->entryIndex);
        std::vector<uint8_t> bytes = EncodeValueTree(tree);
        std::unordered_map<int32_t, int32_t> renumbered;
        for (size_t i = 0; i < tree.nodes.size(); ++i)
            renumbered.emplace(built[i], tree.nodes[i]->entryIndex);
        for (RegionEntry& e : region_) {
            if (!e.hasValues)
                continue;
            // Every placed group is top-level (nothing lists an object's own group).
            const auto it = renumbered.find(e.valueIndex);
            if (it != renumbered.end())
                e.valueIndex = it->second;
        }
        return bytes;
    }

    // ---- textures
    void MakeTextures() {
        const int grass = tex_.Palette({34, 70, 20}, {120, 170, 60});
        const int dirt = tex_.Palette({80, 60, 35}, {170, 140, 95}, {120, 100, 70});
        const int rock = tex_.Palette({60, 60, 64}, {175, 170, 160});
        const int bark = tex_.Palette({45, 30, 18}, {120, 85, 50});
        const int leaves = tex_.Palette({20, 60, 15}, {110, 180, 60}, {60, 110, 40});
        const int wall = tex_.Palette({150, 130, 100}, {235, 220, 190});
        const int roof = tex_.Palette({90, 25, 20}, {190, 70, 50});
        const int sky = tex_.Palette({70, 120, 200}, {250, 250, 255});
        const int water = tex_.Palette({10, 50, 90}, {90, 160, 200});
        const int wood = tex_.Palette({100, 65, 30}, {200, 150, 90});
        const int metal = tex_.Palette({50, 55, 60}, {200, 205, 210});
        const int fur = tex_.Palette({60, 55, 50}, {160, 150, 140});
        const int lamp = tex_.Palette({200, 170, 60}, {255, 250, 200});

        auto noisy = [](uint32_t seed, float scale, float lo, float hi) {
            return [=](int x, int y, int, int) {
                return Clamp63(lo + (hi - lo) * Fractal(x / scale, y / scale, seed));
            };
        };
        tex_.Add({"grass.bmp",
                  "",
                  kDiffuseOne,
                  128,
                  grass,
                  false,
                  false,
                  false,
                  {64, 32},
                  noisy(1, 9.0f, 8, 60)});
        // The path is a decal: see-through at its long edges.
        tex_.Add({"path.bmp",
                  "",
                  kDiffuseOne,
                  64,
                  dirt,
                  true,
                  false,
                  false,
                  {32},
                  [](int x, int y, int w, int) -> uint32_t {
                      const float edge = std::fabs(x - w / 2.0f) / (w / 2.0f);
                      if (edge + 0.25f * Noise(x / 4.0f, y / 4.0f, 5) > 0.95f)
                          return 0;
                      return Clamp63(10 + 50 * Fractal(x / 6.0f, y / 6.0f, 3));
                  }});
        // Rock has a bump map: 16-bit texels, found under its colour and bump names.
        tex_.Add({"rock.bmp",
                  "rock_b.bmp",
                  kDiffuseOne,
                  64,
                  rock,
                  false,
                  true,
                  false,
                  {32},
                  noisy(11, 7.0f, 5, 62)});
        tex_.Add({"bark.bmp",
                  "",
                  kDiffuseOne,
                  64,
                  bark,
                  false,
                  false,
                  false,
                  {},
                  [](int x, int y, int, int) {
                      return Clamp63(20 + 30 * Noise(x / 2.0f, y / 12.0f, 17) +
                                     (x % 8 == 0 ? -15 : 0));
                  }});
        // Leaves are found under the colour and opacity names, with see-through gaps.
        tex_.Add({"leaves.bmp",
                  "leaves_o.bmp",
                  kDiffuseOne,
                  64,
                  leaves,
                  true,
                  false,
                  false,
                  {},
                  [](int x, int y, int w, int h) -> uint32_t {
                      const float dx = (x - w / 2.0f) / (w / 2.0f),
                                  dy = (y - h / 2.0f) / (h / 2.0f);
                      const float blob = dx * dx + dy * dy + 0.6f * Noise(x / 5.0f, y / 5.0f, 23);
                      if (blob > 0.95f)
                          return 0;
                      return Clamp63(8 + 55 * Noise(x / 3.0f, y / 3.0f, 29));
                  }});
        tex_.Add({"wall.bmp",
                  "",
                  kDiffuseOne,
                  128,
                  wall,
                  false,
                  false,
                  false,
                  {64, 32},
                  [](int x, int y, int, int) {
                      const bool mortar = (y % 16) < 2 || ((x + ((y / 16) % 2) * 16) % 32) < 2;
                      return Clamp63(mortar ? 12 : 30 + 25 * Noise(x / 5.0f, y / 5.0f, 31));
                  }});
        tex_.Add({"roof.bmp",
                  "",
                  kDiffuseOne,
                  64,
                  roof,
                  false,
                  false,
                  false,
                  {32},
                  [](int x, int y, int, int) {
                      return Clamp63((y % 8) < 1 ? 5 : 25 + 30 * Noise(x / 4.0f, y / 8.0f, 37));
                  }});
        // Sky with clouds: blue at the bottom of the rows, white puffs above.
        tex_.Add({"sky.bmp",
                  "",
                  kDiffuseOne,
                  128,
                  sky,
                  false,
                  false,
                  false,
                  {64, 32},
                  [](int x, int y, int, int h) {
                      const float cloud = Fractal(x / 14.0f, y / 9.0f, 41);
                      const float base = 6 + 10 * static_cast<float>(y) / h;
                      return Clamp63(cloud > 0.55f ? base + 90 * (cloud - 0.55f) * 2 : base);
                  }});
        tex_.Add({"water.bmp",
                  "",
                  kDiffuseOne,
                  64,
                  water,
                  false,
                  false,
                  false,
                  {32},
                  noisy(43, 5.0f, 10, 55)});
        // The crate's texture is known only under another "Diffuse" value than its objects'.
        tex_.Add({"crate.bmp",
                  "",
                  FloatBits(0.5f),
                  64,
                  wood,
                  false,
                  false,
                  false,
                  {},
                  [](int x, int y, int, int) {
                      const bool plank = (x % 16) < 1 || x < 3 || y < 3 || x > 60 || y > 60;
                      return Clamp63(plank ? 8 : 30 + 20 * Noise(x / 2.0f, y / 16.0f, 47));
                  }});
        tex_.Add({"metal.bmp",
                  "",
                  kDiffuseOne,
                  32,
                  metal,
                  false,
                  false,
                  false,
                  {},
                  noisy(53, 3.0f, 20, 60)});
        tex_.Add({"fur.bmp",
                  "",
                  kDiffuseOne,
                  32,
                  fur,
                  false,
                  false,
                  false,
                  {},
                  noisy(59, 2.0f, 10, 55)});
        tex_.Add({"lamp.bmp",
                  "",
                  kDiffuseOne,
                  32,
                  lamp,
                  false,
                  false,
                  false,
                  {},
                  noisy(61, 4.0f, 30, 63)});
        // Barrel staves with two dark hoops.
        tex_.Add({"barrel.bmp",
                  "",
                  kDiffuseOne,
                  32,
                  wood,
                  false,
                  false,
                  false,
                  {},
                  [](int x, int y, int, int) {
                      const bool hoop = (y >= 6 && y < 9) || (y >= 23 && y < 26);
                      return Clamp63(
                          hoop ? 6 : (x % 8 == 0 ? 18 : 32 + 18 * Noise(x / 3.0f, y / 9.0f, 67)));
                  }});
        tex_.Add({"occluder.bmp",
                  "",
                  kDiffuseOne,
                  16,
                  metal,
                  false,
                  false,
                  true,
                  {},
                  [](int, int, int, int) { return 32u; }});

        // Benchmark-sized levels carry many more textures, each with two reduced copies.
        for (int k = 0; k < sizes_.textureVariants; ++k) {
            const int pal = k % 3 == 0 ? rock : (k % 3 == 1 ? wall : bark);
            tex_.Add({VariantTexture(k),
                      "",
                      kDiffuseOne,
                      64,
                      pal,
                      false,
                      false,
                      false,
                      {32, 16},
                      noisy(100 + static_cast<uint32_t>(k), 4.0f + k % 7, 6, 60)});
        }
    }

    static std::string VariantTexture(int k) {
        char name[32];
        std::snprintf(name, sizeof name, "tex%03d.bmp", k);
        return name;
    }

    std::string TextureFor(const char* base, int variant) const {
        if (sizes_.textureVariants == 0)
            return base;
        return VariantTexture(variant % sizes_.textureVariants);
    }

    // ---- models
    uint32_t Add2(const std::string& name, const Type2Geometry& g,
                  const std::vector<MaterialNames>& materials) {
        ++modelBlocks_;
        return models_.AddType2(name, g, materials);
    }

    void MakeModels() {
        grassTile_ = Add2("ground_grass", FlatQuad(64, 64, 4, 0), {{"grass.bmp", "", ""}});
        pathTile_ = Add2("ground_path", FlatQuad(16, 64, 2, 0), {{"path.bmp", "", ""}});
        for (int k = 0; k < sizes_.houseModels; ++k) {
            Type1Geometry g;
            Type1Mapping m;
            HouseGeometry(rng_.Uniform(6, 10), rng_.Uniform(6, 12), rng_.Uniform(4, 6),
                          rng_.Uniform(2, 3.5f), g, m);
            const std::string wall = k % 4 == 3 ? TextureFor("wall.bmp", k) : "wall.bmp";
            ++modelBlocks_;
            houseRidges_.push_back(g.positions[8].z);
            houses_.push_back(models_.AddType1("house_" + std::to_string(k), g, &m,
                                               {{wall, "", ""}, {"roof.bmp", "", ""}}));
        }
        for (int k = 0; k < sizes_.rockModels; ++k) {
            const bool bumpy = k % 2 == 0 || sizes_.textureVariants == 0;
            const MaterialNames names = bumpy ? MaterialNames{"rock.bmp", "rock_b.bmp", ""}
                                              : MaterialNames{TextureFor("rock.bmp", k), "", ""};
            rocks_.push_back(Add2("rock_" + std::to_string(k), RockGeometry(rng_, 0), {names}));
        }
        for (int k = 0; k < sizes_.treeModels; ++k) {
            trees_.push_back(Add2("tree_" + std::to_string(k),
                                  TreeGeometry(rng_.Uniform(7, 12), rng_.Uniform(2.5f, 4)),
                                  {{"bark.bmp", "", ""}, {"leaves.bmp", "", "leaves_o.bmp"}}));
        }
        sky_ = Add2("sky_dome", SkyGeometry(4), {{"sky.bmp", "", ""}});
        water_ = Add2("water_plane", FlatQuad(120, 120, 6, 0), {{"water.bmp", "", ""}});
        crate_ = Add2("crate", BoxGeometry(1.5f, 0), {{"crate.bmp", "", ""}});
        occluder_ = Add2("occluder", FlatQuad(12, 12, 1, 0), {{"occluder.bmp", "", ""}});
        lamp_ = Add2("lamp", BoxGeometry(0.6f, 0), {{"lamp.bmp", "", ""}});
        gun_ = Add2("gun", BoxGeometry(0.8f, 0), {{"metal.bmp", "", ""}});
        wolfBody_ = Add2("wolf_body", BoxGeometry(1.2f, 0), {{"fur.bmp", "", ""}});
        wolfMesh_ = Add2("wolf_mesh", RockGeometry(rng_, 0), {{"fur.bmp", "", ""}});
        chimney_ = Add2("chimney", BoxGeometry(0.9f, 0), {{"wall.bmp", "", ""}});
        // Small props within one unit of their origin: an object's shadow texture covers only
        // about that much around it (times its scale), so these are the ones that show the
        // shadows other objects throw on them.
        barrel_ = Add2("barrel", BarrelGeometry(0.45f, 1.0f, 0), {{"barrel.bmp", "", ""}});
        post_ = Add2("post", PostGeometry(0.2f, 1.0f, 0), {{"bark.bmp", "", ""}});
        smallCrate_ = Add2("small_crate", BoxGeometry(1.0f, 0), {{"crate.bmp", "", ""}});
        // Markers for the classes that are not drawn: no mapping block, one pink material.
        ++modelBlocks_;
        marker_ = models_.AddType1("marker", MarkerGeometry(1.0f));
        // The player start stands at eye height; its marker reaches down to the ground, so
        // the ground point it gives the terrain is where the player's feet are.
        ++modelBlocks_;
        startMarker_ = models_.AddType1("start_marker", MarkerGeometry(1.0f, kEyeHeight + 0.2f));
        ++modelBlocks_;
        trigger_ = models_.AddType2("trigger_volume", BoxGeometry(4.0f, 0));
        // Model blocks nothing places (the info export lists them with a use count of 0),
        // enough of them to bring a benchmark level to its model count.
        const size_t wanted = modelBlocksWanted_ > 0 ? modelBlocksWanted_ : modelBlocks_ + 2;
        for (int k = 0; modelBlocks_ < wanted; ++k) {
            Add2("spare_" + std::to_string(k), BoxGeometry(1.0f + k % 5, 0),
                 {{TextureFor("metal.bmp", k), "", ""}});
        }
    }

    // ---- values and region entries
    uint32_t Name(const std::string& text) { return models_.Symbol(text); }

    // A group's name is the kind of object (the trailing digits of the object's name
    // dropped), as in the game's tables, where many objects share a group name.
    int32_t Group(const std::string& name, const std::string& cls, std::vector<int32_t> members) {
        std::string kind = name;
        while (kind.size() > 1 &&
               (std::isdigit(static_cast<unsigned char>(kind.back())) || kind.back() == '_')) {
            kind.pop_back();
        }
        return OwnGroup(kind, cls, std::move(members));
    }

    // A group that bears the object's own name: only such a group links the objects its
    // "Model00", "Model01" and "DetailShadow" members name, so they move with it.
    int32_t OwnGroup(const std::string& name, const std::string& cls,
                     std::vector<int32_t> members) {
        members.insert(members.begin(), values_.String("Class", cls));
        return values_.Group(name, members);
    }

    void Place(uint32_t model, const std::string& name, int32_t group, Vec3 position,
               Vec3 rotation = {}, float scale = 1.0f) {
        RegionEntry e;
        e.modelBlock = model;
        e.nameHandle = Name(name);
        e.position = position;
        e.rotation = rotation;
        e.scale = scale;
        e.valueIndex = group < 0 ? 0 : group;
        e.hasValues = group < 0 ? 0 : 1;
        region_.push_back(e);
    }

    Vec3 OnGround(float x, float y) const { return {x, y, Hill(x, y)}; }

    float Extent() const { return 32.0f * static_cast<float>(sizes_.groundTiles); }

    // Where the player starts, on the path south of the village (the eye is placed above it).
    Vec3 StartGround() const { return OnGround(-4, -Extent() * 0.25f); }

    // Whether a scattered object reaching `reach` units from its origin would stand in the
    // clearing around the player start.
    bool InStartClearing(float x, float y, float reach) const {
        if (sizes_.startClearing <= 0.0f)
            return false;
        const Vec3 start = StartGround();
        return std::hypot(x - start.x, y - start.y) < sizes_.startClearing + reach;
    }

    void PlaceGround() {
        const int n = sizes_.groundTiles;
        const float start = -Extent();
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const std::string name = "ground_" + std::to_string(i) + "_" + std::to_string(j);
                const int32_t g = Group(name, "CTerrainObj", {values_.Int("Height", 1)});
                Place(grassTile_, name, g, {start + 64.0f * i, start + 64.0f * j, 0});
            }
        }
        // A path of height-2 decals from the player start to the village.
        for (int j = 0; j < n / 2 + 1; ++j) {
            const std::string name = "path_" + std::to_string(j);
            const int32_t g = Group(name, "CTerrainObj", {values_.Int("Height", 2)});
            Place(pathTile_, name, g, {-8.0f, start + 64.0f * j, 0.05f});
        }
    }

    void PlaceVillage() {
        for (int k = 0; k < sizes_.houses; ++k) {
            float x, y;
            if (k < 8) {  // the village around its square
                const float a = 2 * kPi * static_cast<float>(k) / 8;
                x = 40 * std::cos(a) + 20;
                y = 40 * std::sin(a) + 80;
            } else {
                x = rng_.Uniform(-Extent(), Extent());
                y = rng_.Uniform(-Extent(), Extent());
            }
            const float turn = rng_.Uniform(0, 2 * kPi);
            const float scale = k % 5 == 0 ? 1.8f : rng_.Uniform(0.9f, 1.3f);  // big barns
            if (k >= 8 && InStartClearing(x, y, 12.0f))
                continue;
            const std::string name = "house" + std::to_string(k);
            const std::string chimney = "chimney" + std::to_string(k);
            // The village houses 1 to 7 carry their own chimney: their groups bear the
            // house's name and "Model00" names its chimney, so moving the house moves the
            // chimney too. house0 and the scattered houses have a group named by kind, as
            // most of the game's objects do, whose "Model00" links nothing.
            const bool linked = k >= 1 && k < 8;
            const std::vector<int32_t> members = {
                values_.Bool("Shadow", 1),
                values_.String("Model00", linked ? chimney : std::string("chimney")),
                values_.Bool("Tangible", 1)};
            const int32_t g =
                linked ? OwnGroup(name, "CInstance", members) : Group(name, "CInstance", members);
            const Vec3 at = OnGround(x, y);
            Place(houses_[static_cast<size_t>(k) % houses_.size()], name, g, at, {0, 0, turn},
                  scale);
            // The chimney, on the roof ridge. It stands over the house's own ground point,
            // which is lower and so keeps the ground where it is (beside the house, the
            // chimney's foot would raise a spike in the terrain).
            if (k < 8) {
                const float ridge = houseRidges_[static_cast<size_t>(k) % houseRidges_.size()];
                Place(chimney_, chimney, Group(chimney, "CInstance", {}),
                      {at.x, at.y, at.z + (ridge - 0.3f) * scale});
            }
        }
    }

    void PlaceNature() {
        const float e = Extent() - 10;
        for (int k = 0; k < sizes_.rocks; ++k) {
            const float x = rng_.Uniform(-e, e), y = rng_.Uniform(-e, e);
            const float scale = k % 4 == 0 ? rng_.Uniform(1.6f, 3.0f) : rng_.Uniform(0.4f, 1.2f);
            const float turn = rng_.Uniform(0, 2 * kPi);
            if (InStartClearing(x, y, 3.0f * scale))
                continue;
            const std::string name = "rock" + std::to_string(k);
            const int32_t g = Group(name, "CInstance",
                                    {values_.Bool("Shadow", 1), values_.Bool("Tangible", 1),
                                     values_.Float("Diffuse", 1.0f)});
            Place(rocks_[static_cast<size_t>(k) % rocks_.size()], name, g, OnGround(x, y),
                  {0, 0, turn}, scale);
        }
        for (int k = 0; k < sizes_.trees; ++k) {
            // Trees gather in groves on the hills around the village.
            const float a = rng_.Uniform(0, 2 * kPi);
            const float r = rng_.Uniform(70, e);
            const float x = r * std::cos(a) + rng_.Uniform(-15, 15);
            const float y = r * std::sin(a) + rng_.Uniform(-15, 15);
            const float scale = rng_.Uniform(0.8f, 1.3f);
            const float tx = std::clamp(x, -e, e), ty = std::clamp(y, -e, e);
            if (InStartClearing(tx, ty, 4.0f * scale))
                continue;
            const std::string name = "tree" + std::to_string(k);
            const int32_t g = Group(name, "CInstance",
                                    {values_.Bool("AlwaysFace", 1), values_.Bool("Shadow", 1),
                                     values_.Bool("Tangible", 0)});
            Place(trees_[static_cast<size_t>(k) % trees_.size()], name, g, OnGround(tx, ty), {},
                  scale);
        }
        for (int k = 0; k < sizes_.crates; ++k) {
            const std::string name = "crate" + std::to_string(k);
            const int32_t g = Group(name, "CInstance",
                                    {values_.Float("Diffuse", 0.8f), values_.Bool("Shadow", 1),
                                     values_.Bool("Tangible", 1)});
            const float x = 10 + 3.0f * (k % 5) + (k >= 5 ? rng_.Uniform(-e, e) : 0.0f);
            const float y = 60 + 2.0f * (k / 5 % 3) + (k >= 15 ? rng_.Uniform(-e, e) : 0.0f);
            Place(crate_, name, g, OnGround(x, y), {0, 0, 0.3f * k});
        }
    }

    void PlaceSpecials() {
        // Close enough to the village that its houses fill part of the first view.
        const Vec3 start = StartGround();
        // The player looks up the valley (+Y) towards the village.
        Place(startMarker_, "player_start", Group("player_start", "Player", {}),
              {start.x, start.y, start.z + kEyeHeight}, {0, 0, 0});
        PlaceStartProps(start);
        // The sun: its light travels down and across the valley. Its marker hangs high in
        // the air behind the player, outside the ground tiles' box, so it adds no ground point.
        Place(marker_, "sun", Group("sun", "CLightDirectional", {}), {0, -Extent() - 100, 120},
              {2.3f, 0.0f, 0.6f});
        // The sky object only supplies the sky's texture; the sky itself is drawn around the
        // camera. The object is also drawn as it is, so its small model lies buried below the
        // ground (no ground point either, as it is below zero) instead of walling in the level.
        Place(sky_, "sky", Group("sky", "CSky", {}), {0, 0, -30});
        Place(marker_, "level_start",
              Group("level_start", "CStartTrigger",
                    {values_.Float("FogPower", 1.5f), values_.Float("FogHalf", 400.0f),
                     values_.Int("R", 204), values_.Int("G", 191), values_.Int("B", 178)}),
              {start.x, start.y + 4, start.z});

        // Water: a lake and a river, their textures drifting.
        const Vec3 lake = OnGround(120, -160);
        Place(water_, "ocean_lake",
              Group("ocean_lake", "CInstance",
                    {values_.Float("DeltaX", 0.04f), values_.Float("DeltaY", 0.015f)}),
              {lake.x, lake.y, lake.z - 1.0f});
        Place(water_, "TOcean_river", Group("TOcean_river", "CInstance", {}),
              {-180, -40, Hill(-180, -40) - 1.0f}, {0, 0, 0.5f}, 0.8f);

        // Triggers with nested target lists and sounds with nested parameters.
        for (int k = 0; k < 6; ++k) {
            const std::string name = "trigger" + std::to_string(k);
            const int32_t targets = values_.Group(
                "Targets", {values_.String("Target", "house" + std::to_string(k)),
                            values_.Group("Action", {values_.String("Do", "open"),
                                                     values_.Float("Delay", 0.5f * k)})});
            Place(trigger_, name, Group(name, k % 2 ? "CTrigger" : "CDoorTrigger", {targets}),
                  OnGround(20 + 10.0f * k, 30));
        }
        for (int k = 0; k < 6; ++k) {
            const std::string name = "sound" + std::to_string(k);
            // Floats that six decimals cannot hold, as the game's tables have them: an edit
            // of the group must keep them as they are.
            const int32_t params = values_.Group(
                "Params", {values_.String("Wave", "wind" + std::to_string(k) + ".wav"),
                           values_.Float("Volume", 0.2f + 0.1f * k), values_.Bool("Loop", 1),
                           values_.Float("Falloff", 3.0e-7f * static_cast<float>(k + 1)),
                           values_.Float("Pitch", 1.0f / 3.0f + 0.12345679f * k)});
            Place(marker_, name, Group(name, "CSound", {params}), OnGround(-60 + 20.0f * k, 100));
        }
        // Physics volumes, invisible walls, script-less "F" blockers, lamps and the rest.
        for (int k = 0; k < 10; ++k) {
            const std::string name = "$col_box" + std::to_string(k);
            Place(crate_, name, Group(name, "CInstance", {}), OnGround(25 + 2.0f * k, 62), {},
                  1.2f);
        }
        for (int k = 0; k < 4; ++k) {
            const std::string name = "inv_wall" + std::to_string(k);
            Place(crate_, name, Group(name, "CInstance", {values_.Bool("Visible", 0)}),
                  OnGround(-30, 40 + 14.0f * k), {kPi / 2, 0, 0});
        }
        for (int k = 0; k < 8; ++k)
            Place(marker_, "Fblock" + std::to_string(k), -1, OnGround(-20, 10.0f * k));
        for (int k = 0; k < 6; ++k) {
            const std::string name = "lamp" + std::to_string(k);
            const float a = 2 * kPi * k / 6;
            Place(lamp_, name,
                  Group(name, "CInstance", {values_.Bool("Unlit", 1), values_.Bool("Shadow", 0)}),
                  OnGround(20 + 18 * std::cos(a), 80 + 18 * std::sin(a)));
        }
        for (int k = 0; k < 3; ++k) {
            const std::string name = "occ_wall" + std::to_string(k);
            Place(occluder_, name, -1, OnGround(60, 40 + 20.0f * k), {kPi / 2, 0, 0});
        }
        for (int k = 0; k < 4; ++k) {
            const std::string name = "wolf" + std::to_string(k);
            Place(wolfBody_, name, Group(name, "CAnimal", {values_.String("Mesh", "wolf_mesh")}),
                  OnGround(-120 + 8.0f * k, 150), {0, 0, 1.0f * k});
        }
        Place(wolfBody_, "bear", Group("bear", "CAnimal", {values_.String("Mesh", "")}),
              OnGround(-90, 160));
        for (int k = 0; k < 2; ++k) {
            const std::string name = "gun" + std::to_string(k);
            Place(gun_, name, Group(name, "CGun", {}), OnGround(12 + 2.0f * k, 70));
        }
        for (int k = 0; k < 4; ++k)
            Place(marker_, "$spawn" + std::to_string(k), -1, OnGround(-40, -100 + 10.0f * k));
    }

    // A few props a little ahead of the player start, set so that the low sun throws the
    // shadow of each taller one onto the next (the light travels towards +X, -Y and down):
    // the first view shows objects shadowing objects.
    void PlaceStartProps(const Vec3& start) {
        struct Prop {
            const char* name;
            uint32_t model;
            float dx, dy;  // from the start
            float turn, scale;
        };
        // Their tops and west sides face the sun and the eye, so that is where the shadows
        // show: each receiver stands down-light (+X, -Y) of a taller neighbour.
        const Prop props[] = {
            {"post0", post_, 2.2f, 7.4f, 0.4f, 2.6f},
            {"small_crate0", smallCrate_, 3.3f, 5.9f, 0.25f, 1.0f},
            {"barrel0", barrel_, 0.5f, 8.2f, 0.0f, 1.4f},
            {"barrel1", barrel_, 1.25f, 7.0f, 0.5f, 0.8f},
            {"small_crate1", smallCrate_, 4.3f, 4.5f, -0.3f, 0.7f},
            {"barrel2", barrel_, -0.6f, 9.6f, 0.2f, 1.0f},
        };
        for (const Prop& p : props) {
            const int32_t g = Group(p.name, "CInstance",
                                    {values_.Float("Diffuse", 0.8f), values_.Bool("Shadow", 1),
                                     values_.Bool("Tangible", 1)});
            Place(p.model, p.name, g, OnGround(start.x + p.dx, start.y + p.dy), {0, 0, p.turn},
                  p.scale);
        }
    }

    // Benchmark levels carry a script table of the game's size. Its scripts belong to one
    // object of their own, far from the player start: a group that nothing links would be
    // a fault in a real level (`grelltool check` reports one).
    void PadValueTable() {
        if (values_.EntryCount() >= sizes_.minValueEntries)
            return;
        std::vector<int32_t> scripts;
        for (int k = 0; values_.EntryCount() + 2 < sizes_.minValueEntries; ++k) {
            scripts.push_back(
                values_.Group("Script", {values_.Int("Counter", k),
                                         values_.String("State", "idle"),
                                         values_.Float("Timer", 0.0f),
                                         values_.Float("Rate", static_cast<float>(k) / 7.0f)}));
        }
        const float corner = Extent() * 0.9f;
        Place(marker_, "level_scripts", OwnGroup("level_scripts", "CScriptTable", scripts),
              OnGround(corner, corner));
    }

    // The scene file: blocks of every name class (digits, A-F, T and P are the ones a save
    // empties) and some it keeps.
    static std::vector<uint8_t> SceneFile() {
        GrfBuilder scn;
        const char* names[] = {"0intro",     "7loop",  "Aambient", "Bbattle", "Cclouds",
                               "Ddoor",      "Efx",    "Ffinale",  "Ttimer",  "Ppath",
                               "camera_rig", "global", "zones",    "music"};
        int k = 0;
        for (const char* n : names) {
            std::vector<uint8_t> payload;
            for (int b = 0; b < 16 + 4 * k; ++b)
                payload.push_back(static_cast<uint8_t>(b * 7 + k));
            scn.AddNamedBlock(k % 3 + 1, n, payload);
            ++k;
        }
        return scn.Build();
    }

    Sizes sizes_;
    size_t modelBlocksWanted_;  // 0: no spare models beyond two
    Rng rng_;
    GrfBuilder grf_;
    ModelBuilder models_{grf_};
    ValueTableBuilder values_;
    PidBuilder pid_;
    TextureSet tex_;
    std::vector<RegionEntry> region_;
    size_t modelBlocks_ = 0;

    uint32_t grassTile_ = 0, pathTile_ = 0, sky_ = 0, water_ = 0, crate_ = 0, occluder_ = 0,
             lamp_ = 0, gun_ = 0, wolfBody_ = 0, wolfMesh_ = 0, chimney_ = 0, marker_ = 0,
             trigger_ = 0, barrel_ = 0, post_ = 0, smallCrate_ = 0;
    std::vector<uint32_t> houses_, rocks_, trees_;
    std::vector<float> houseRidges_;  // roof ridge height of each house model
    uint32_t startMarker_ = 0;
};

}  // namespace

SampleLevel BuildSampleLevel(SamplePreset preset) {
    return LevelWriter(preset).Build();
}

SampleLevel BuildScaledSampleLevel(int scale) {
    return LevelWriter(SamplePreset::Large, std::clamp(scale, 1, kMaxSampleScale)).Build();
}

namespace {

bool WriteLevel(const std::string& directory, const SampleLevel& level, std::string* error,
                SampleLevelCounts* counts) {
    const std::pair<const char*, const std::vector<uint8_t>*> files[] = {
        {kSampleGrfName, &level.grf},
        {kSampleScnName, &level.scn},
        {kSamplePidName, &level.pid},
        {kSampleSwpName, &level.swp}};
    for (const auto& [name, bytes] : files) {
        const std::string path = directory + "/" + name;
        std::string why;
        if (!WriteFileAtomically(path, *bytes, &why)) {
            if (error)
                *error = "cannot write " + path + (why.empty() ? "" : ": " + why);
            return false;
        }
    }
    if (counts)
        *counts = level.counts;
    return true;
}

}  // namespace

bool WriteSampleLevel(const std::string& directory, SamplePreset preset, std::string* error,
                      SampleLevelCounts* counts) {
    return WriteLevel(directory, BuildSampleLevel(preset), error, counts);
}

bool WriteScaledSampleLevel(const std::string& directory, int scale, std::string* error,
                            SampleLevelCounts* counts) {
    if (scale < 1 || scale > kMaxSampleScale) {
        if (error)
            *error = "the scale must be from 1 to " + std::to_string(kMaxSampleScale);
        return false;
    }
    return WriteLevel(directory, BuildScaledSampleLevel(scale), error, counts);
}
