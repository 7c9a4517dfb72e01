#define GL_GLEXT_PROTOTYPES 1
#include "render/static_batches.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "levelfiles/model.h"
#include "levelfiles/texture.h"
#include "render/camera.h"
#include "render/gl_state_cache.h"
#include "render/model/model_draw.h"
#include "scene/instance.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/view_settings.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// Vertices as the model buffers hold them: texture coordinate, normal, position.
constexpr size_t kVertexFloats = 8;
constexpr GLsizeiptr kVertexBytes = static_cast<GLsizeiptr>(kVertexFloats * sizeof(float));
// Objects placed into the buffers per frame, by their vertices (at least one object a frame):
// after a load the visible objects go in over a few frames instead of stalling one.
constexpr size_t kBuildVerticesPerFrame = 200000;
// A buffer is compacted once more than half of it, and at least this many vertices, are
// left over from objects that were replaced or removed.
constexpr GLint kCompactAtGarbage = 65536;
// The smallest buffer made (two kilobytes).
constexpr GLint kFewestVertices = 64;
// The most vertices one draw of a buffer covers (whole triangles). A software driver (Mesa's
// draw module) clips a draw in runs of some thousand vertices and sends a whole run through
// its slow per-triangle path when any one triangle in it crosses the edge of the view, at a
// cost that grows with the square of the run. In shorter draws, of the same triangles in the
// same order, that costs little; more draws cost little too (they go in one call).
constexpr GLsizei kMostVerticesPerDraw = 384;

// Appends the vertices first .. first + count - 1 to ranges of at most kMostVerticesPerDraw,
// joining them to the last range where they follow it.
void AddRange(std::vector<GLint>& firsts, std::vector<GLsizei>& counts, GLint first,
              GLsizei count) {
    if (!firsts.empty() && firsts.back() + counts.back() == first) {
        const GLsizei joined = std::min(count, kMostVerticesPerDraw - counts.back());
        counts.back() += joined;
        first += joined;
        count -= joined;
    }
    for (; count > 0;) {
        const GLsizei n = std::min(count, kMostVerticesPerDraw);
        firsts.push_back(first);
        counts.push_back(n);
        first += n;
        count -= n;
    }
}

// What a buffer's triangles are drawn with: a texture and its wrap mode, or (texture 0) the
// colour of the untextured faces.
struct BatchKey {
    GLuint texture = 0;
    bool clamp = false;
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    bool operator<(const BatchKey& o) const {
        const int c = std::memcmp(colour, o.colour, sizeof colour);
        return std::tie(texture, clamp) < std::tie(o.texture, o.clamp) ||
               (std::tie(texture, clamp) == std::tie(o.texture, o.clamp) && c < 0);
    }
};

struct Batch {
    BatchKey key;
    GLuint buffer = 0;
    GLint capacity = 0;  // vertices
    GLint used = 0;
    GLint garbage = 0;
    // This frame's ranges still to draw, neighbours merged.
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
};

// One object's vertices in one buffer.
struct Piece {
    uint32_t batch = 0;
    GLint first = 0;
    GLsizei count = 0;
};

// A model's faces as the buffers take them: the vertex indices of each key's triangles, in
// face order.
struct FaceGroup {
    BatchKey key;
    std::vector<uint32_t> vertices;
};
struct ModelPlan {
    bool orderFree = false;
    std::vector<FaceGroup> groups;
};

// The vertices of one key placed for the objects that face the camera. The array and the
// buffer keep their size from frame to frame: a fresh allocation each frame (and the
// driver's, for new buffer storage) costs more than placing the vertices.
struct StreamBatch {
    BatchKey key;
    GLuint buffer = 0;
    GLsizeiptr bufferBytes = 0;  // what the buffer's storage holds
    std::vector<float> vertices;  // grown, never shrunk; the first `used` floats are placed
    size_t used = 0;
    std::vector<GLint> firsts;  // the draws of the placed vertices
    std::vector<GLsizei> counts;
};

// All that a camera-facing object's placed triangles depend on: it turns about z alone,
// towards the camera's ground position, whatever its own rotation.
struct StreamedObject {
    const Model* model = nullptr;
    Vec3 position{};
    float scale = 0.0f;
};
static_assert(sizeof(StreamedObject) == sizeof(Model*) + 4 * sizeof(float),
              "compared as bytes: no padding");

// The camera-facing objects of one flush of a frame (the frame's n-th flush that has any
// draws the n-th set). A still view draws the same objects from the same camera frame after
// frame: the set is placed again only when its objects, or the camera's ground position,
// differ in any bit from what its buffers hold.
struct StreamSet {
    std::vector<const Instance*> instances;  // this frame's, in list order
    std::vector<StreamedObject> wanted;      // the same, as their placement sees them
    std::vector<StreamedObject> placed;      // what the buffers hold
    float camera[2] = {0.0f, 0.0f};          // the x and y they were placed for
    bool valid = false;
    std::vector<StreamBatch> batches;
    std::map<BatchKey, uint32_t> batchOf;
    std::vector<uint32_t> order;  // the batches holding vertices, in drawing order
};

// What an object was (or is to be) buffered as.
struct Record {
    Instance* instance = nullptr;
    const Model* model = nullptr;
    Vec3 position{};
    Vec3 rotation{};
    float scale = 0.0f;
    bool built = false;
    bool queued = false;
    bool referenced = false;  // still in ObjectList (list changes only)
    uint32_t selectedFrame = 0;
    std::vector<Piece> pieces;
};

struct Batches {
    bool on = true;
    uint32_t frame = 0;
    uint32_t releases = 0;  // ModelListReleases() when the buffers were made
    std::vector<Batch> batches;
    std::map<BatchKey, uint32_t> batchOf;
    std::vector<Record> records;
    std::vector<uint32_t> freeRecords;
    std::unordered_map<const Instance*, uint32_t> recordOf;
    std::vector<Instance*> list;    // the ObjectList the slots were made for
    std::vector<uint32_t> slots;    // record of each ObjectList entry
    std::vector<uint32_t> queue;    // records to place into the buffers at the frame's end
    std::vector<uint32_t> pending;  // batches with ranges to draw
    std::unordered_map<const Model*, ModelPlan> plans;
    // Camera-facing objects, one set per flush that draws any.
    std::vector<StreamSet> streamSets;
    size_t streamFlush = 0;  // this frame's flushes that drew camera-facing objects
    size_t builds = 0;
    size_t drawCalls = 0;
    size_t objectsDrawn = 0;
};

Batches g_b;

bool SamePlacement(const Record& r, const Instance& i) {
    return r.model == i.model && r.position == i.position && r.rotation == i.rotation &&
           r.scale == i.scale;
}

void KeepPlacement(Record& r, const Instance& i) {
    r.model = i.model;
    r.position = i.position;
    r.rotation = i.rotation;
    r.scale = i.scale;
}

bool KeyOfFace(const Model& model, const ModelFace& face, BatchKey& key);

// A model's own faces overlap where it lays one texture over another in the same plane (a
// sign painted on a wall): with equal depths the face drawn later wins. The buffers draw a
// model's faces grouped by texture, so they keep its order only when no two faces of
// different textures lie on one another. Checked once per model, on the faces' planes and
// boxes, with some slack (near-coplanar faces fight by rounding anyway).
bool FacesOrderFree(const Model& model) {
    struct Plane {
        Vec3 normal;
        float distance;
        Vec3 low, high;
        BatchKey key;
    };
    std::vector<Plane> planes;
    for (const ModelFace& face : model.faces) {
        Plane p;
        if (!KeyOfFace(model, face, p.key) || p.key.texture == 0)
            continue;
        const Vec3& a = model.vertices[face.vertex[0]].position;
        const Vec3& b = model.vertices[face.vertex[1]].position;
        const Vec3& c = model.vertices[face.vertex[2]].position;
        const Vec3 n = Cross(b - a, c - a);
        const float length = Length(n);
        if (length <= 0.0f)
            continue;
        p.normal = n * (1.0f / length);
        p.distance = Dot(p.normal, a);
        p.low = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
        p.high = {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
        planes.push_back(p);
    }
    const bool oneKey = std::all_of(planes.begin(), planes.end(), [&](const Plane& p) {
        return p.key.texture == planes.front().key.texture &&
               p.key.clamp == planes.front().key.clamp;
    });
    if (oneKey)
        return true;
    constexpr float kSlack = 0.01f;
    for (size_t i = 0; i < planes.size(); ++i) {
        for (size_t j = i + 1; j < planes.size(); ++j) {
            const Plane& p = planes[i];
            const Plane& q = planes[j];
            if (p.key.texture == q.key.texture && p.key.clamp == q.key.clamp)
                continue;
            const float cosine = Dot(p.normal, q.normal);
            if (std::fabs(cosine) < 0.99f)
                continue;
            if (std::fabs(p.distance - (cosine > 0 ? q.distance : -q.distance)) > kSlack)
                continue;
            if (p.low.x > q.high.x + kSlack || q.low.x > p.high.x + kSlack ||
                p.low.y > q.high.y + kSlack || q.low.y > p.high.y + kSlack ||
                p.low.z > q.high.z + kSlack || q.low.z > p.high.z + kSlack)
                continue;
            return false;
        }
    }
    return true;
}

const ModelPlan& PlanOf(const Model& model) {
    const auto found = g_b.plans.find(&model);
    if (found != g_b.plans.end())
        return found->second;
    ModelPlan& plan = g_b.plans[&model];
    plan.orderFree = FacesOrderFree(model);
    std::map<BatchKey, size_t> groupOf;
    BatchKey key;
    for (const ModelFace& face : model.faces) {
        if (!KeyOfFace(model, face, key))
            continue;
        const auto [at, fresh] = groupOf.emplace(key, plan.groups.size());
        if (fresh)
            plan.groups.push_back({key, {}});
        std::vector<uint32_t>& v = plan.groups[at->second].vertices;
        v.insert(v.end(), face.vertex, face.vertex + 3);
    }
    return plan;
}

enum class Path { Plain, Static, Stream };

// How the instance is drawn this frame (selection aside): by DrawInstance, from the static
// buffers, or placed this frame (it turns with the camera).
Path PathOf(const Instance& i) {
    const Model* m = i.model;
    if (m == nullptr || !m->listCompiled || m->blend || m->decal || m->animatedTexture ||
        m->hasBump || i.unlit || i.shadowTexture != nullptr ||
        (i.nonVisible && GetViewSettings().wireframeHidden) || !PlanOf(*m).orderFree)
        return Path::Plain;
    return i.alwaysFace ? Path::Stream : Path::Static;
}

bool Bufferable(const Instance& i) {
    return PathOf(i) == Path::Static;
}

void DropPieces(Record& r) {
    for (const Piece& p : r.pieces)
        g_b.batches[p.batch].garbage += p.count;
    r.pieces.clear();
    r.built = false;
}

uint32_t NewRecord(Instance* instance) {
    uint32_t index;
    if (!g_b.freeRecords.empty()) {
        index = g_b.freeRecords.back();
        g_b.freeRecords.pop_back();
        g_b.records[index] = Record{};
    } else {
        index = static_cast<uint32_t>(g_b.records.size());
        g_b.records.emplace_back();
    }
    Record& r = g_b.records[index];
    r.instance = instance;
    KeepPlacement(r, *instance);
    g_b.recordOf[instance] = index;
    return index;
}

// A record per ObjectList entry; those of objects that left the list give their vertices up.
void MatchList() {
    g_b.list = ObjectList;
    for (Record& r : g_b.records)
        r.referenced = false;
    g_b.slots.resize(ObjectList.size());
    for (size_t i = 0; i < ObjectList.size(); ++i) {
        const auto found = g_b.recordOf.find(ObjectList[i]);
        const uint32_t index =
            found != g_b.recordOf.end() ? found->second : NewRecord(ObjectList[i]);
        g_b.records[index].referenced = true;
        g_b.slots[i] = index;
    }
    for (uint32_t index = 0; index < g_b.records.size(); ++index) {
        Record& r = g_b.records[index];
        if (r.referenced || r.instance == nullptr)
            continue;
        DropPieces(r);
        g_b.recordOf.erase(r.instance);
        r = Record{};
        g_b.freeRecords.push_back(index);
    }
    g_b.queue.clear();
    for (Record& r : g_b.records)
        r.queued = false;
}

// ---- buffers ----

GLuint NewBuffer(GLint vertices) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferData(GL_COPY_WRITE_BUFFER, vertices * kVertexBytes, nullptr, GL_STATIC_DRAW);
    return name;
}

// Copies ranges of `from` to `to` (vertex offsets).
void CopyVertices(GLuint from, GLint fromFirst, GLuint to, GLint toFirst, GLint count) {
    glBindBuffer(GL_COPY_READ_BUFFER, from);
    glBindBuffer(GL_COPY_WRITE_BUFFER, to);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, fromFirst * kVertexBytes,
                        toFirst * kVertexBytes, count * kVertexBytes);
}

uint32_t BatchFor(const BatchKey& key) {
    const auto found = g_b.batchOf.find(key);
    if (found != g_b.batchOf.end())
        return found->second;
    const uint32_t index = static_cast<uint32_t>(g_b.batches.size());
    g_b.batches.emplace_back();
    g_b.batches.back().key = key;
    g_b.batchOf[key] = index;
    return index;
}

// Appends vertices to a batch (growing it on the GPU side), returns where they went.
GLint Append(Batch& b, const std::vector<float>& vertices) {
    const GLint count = static_cast<GLint>(vertices.size() / kVertexFloats);
    if (b.used + count > b.capacity) {
        // Doubling, from what the first objects need: a level has hundreds of textures, most
        // on a few small objects, and a large first size for each adds up.
        const GLint capacity = std::max({b.capacity * 2, b.used + count, kFewestVertices});
        const GLuint grown = NewBuffer(capacity);
        if (b.buffer != 0) {
            if (b.used > 0)
                CopyVertices(b.buffer, 0, grown, 0, b.used);
            glDeleteBuffers(1, &b.buffer);
            ForgetModelArrayBuffer();
        }
        b.buffer = grown;
        b.capacity = capacity;
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, b.buffer);
    glBufferSubData(GL_COPY_WRITE_BUFFER, b.used * kVertexBytes, count * kVertexBytes,
                    vertices.data());
    const GLint first = b.used;
    b.used += count;
    return first;
}

void Compact(uint32_t index) {
    Batch& b = g_b.batches[index];
    const GLint live = b.used - b.garbage;
    const GLint capacity = std::max(live + live / 2, kFewestVertices);
    const GLuint compacted = NewBuffer(capacity);
    GLint at = 0;
    for (Record& r : g_b.records) {
        for (Piece& p : r.pieces) {
            if (p.batch != index)
                continue;
            CopyVertices(b.buffer, p.first, compacted, at, p.count);
            p.first = at;
            at += p.count;
        }
    }
    glDeleteBuffers(1, &b.buffer);
    ForgetModelArrayBuffer();
    b.buffer = compacted;
    b.capacity = capacity;
    b.used = at;
    b.garbage = 0;
}

// ---- placing one object ----

struct Placement {
    double m[3][3];  // rotation
    double scale;
    double t[3];
};

// The transform DrawInstance gives a model: translate, turn about z, y, x, scale. The angles
// go through the same float degrees as the glRotatef calls.
Placement PlacementOf(const Instance& i, const Vec3& camera) {
    auto angle = [](double radians) {
        return static_cast<float>(radians * kRadiansToDegrees) * kDegreesToRadians;
    };
    double az = angle(i.rotation.z), ay = angle(i.rotation.y), ax = angle(i.rotation.x);
    if (i.alwaysFace) {
        // Only about z, towards the camera.
        const double dx = camera.x - i.position.x;
        const double dy = camera.y - i.position.y;
        az = angle(std::atan2(-dx, dy));
        ay = ax = 0.0;
    }
    const double cz = std::cos(az), sz = std::sin(az);
    const double cy = std::cos(ay), sy = std::sin(ay);
    const double cx = std::cos(ax), sx = std::sin(ax);
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    double zy[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            zy[r][c] = rz[r][0] * ry[0][c] + rz[r][1] * ry[1][c] + rz[r][2] * ry[2][c];
    Placement p{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.m[r][c] = zy[r][0] * rx[0][c] + zy[r][1] * rx[1][c] + zy[r][2] * rx[2][c];
    p.scale = i.scale;
    p.t[0] = i.position.x;
    p.t[1] = i.position.y;
    p.t[2] = i.position.z;
    return p;
}

// Writes one placed vertex (kVertexFloats floats) at `row`.
void PlaceVertex(const Placement& p, const ModelVertex& v, float* row) {
    const double q[3] = {v.position.x, v.position.y, v.position.z};
    const double n[3] = {v.normal.x, v.normal.y, v.normal.z};
    row[0] = v.u;
    row[1] = v.v;
    // Uniform scale: the normal turns with the rotation alone (GL normalises it, as it does
    // the normals the model-view matrix scales), and a negative scale, a mirror, turns it
    // round as the matrix's inverse transpose does.
    const double side = p.scale < 0.0 ? -1.0 : 1.0;
    for (int r = 0; r < 3; ++r) {
        row[2 + r] =
            static_cast<float>(side * (p.m[r][0] * n[0] + p.m[r][1] * n[1] + p.m[r][2] * n[2]));
        row[5 + r] = static_cast<float>(
            p.t[r] + p.scale * (p.m[r][0] * q[0] + p.m[r][1] * q[1] + p.m[r][2] * q[2]));
    }
}

// Places a group's vertices into `out` from float `at` on, growing it when needed; returns
// the float after the last one written.
size_t PlaceGroup(const Placement& p, const Model& model, const FaceGroup& group,
                  std::vector<float>& out, size_t at) {
    const size_t end = at + group.vertices.size() * kVertexFloats;
    if (out.size() < end)
        out.resize(std::max(end, out.size() * 2));
    float* row = out.data() + at;
    for (uint32_t index : group.vertices) {
        PlaceVertex(p, model.vertices[index], row);
        row += kVertexFloats;
    }
    return end;
}

// The key of a face's triangles, as the model's own passes would draw it; false when neither
// pass draws it.
bool KeyOfFace(const Model& model, const ModelFace& face, BatchKey& key) {
    if (face.material < 0 || static_cast<size_t>(face.material) >= model.materials.size() ||
        FaceFiltered(model, face.material))
        return false;
    const ModelMaterial& material = model.materials[static_cast<size_t>(face.material)];
    key = BatchKey{};
    if (material.textured) {
        if (material.texture == nullptr || material.texture->glName == 0)
            return false;
        key.texture = material.texture->glName;
        key.clamp = material.clamp != 0;
        return true;
    }
    std::memcpy(key.colour, model.materials.front().colour, sizeof key.colour);
    return true;
}

size_t Build(Record& r) {
    const Instance& instance = *r.instance;
    const Model& model = *instance.model;
    const Placement placement = PlacementOf(instance, Vec3{});
    DropPieces(r);
    KeepPlacement(r, instance);
    size_t vertices = 0;
    std::vector<float> floats;
    for (const FaceGroup& group : PlanOf(model).groups) {
        floats.resize(PlaceGroup(placement, model, group, floats, 0));
        const uint32_t batch = BatchFor(group.key);
        const GLint first = Append(g_b.batches[batch], floats);
        r.pieces.push_back({batch, first, static_cast<GLsizei>(group.vertices.size())});
        vertices += group.vertices.size();
    }
    r.built = true;
    ++g_b.builds;
    return vertices;
}

StreamSet& CurrentStreamSet() {
    if (g_b.streamFlush >= g_b.streamSets.size())
        g_b.streamSets.emplace_back();
    return g_b.streamSets[g_b.streamFlush];
}

// A camera-facing object to be drawn at the next flush.
void Stream(const Instance& instance) {
    StreamSet& set = CurrentStreamSet();
    set.instances.push_back(&instance);
    set.wanted.push_back({instance.model, instance.position, instance.scale});
}

// A camera-facing object's triangles, placed for `camera` into the set's batches.
void PlaceStreamed(StreamSet& set, const Instance& instance, const Vec3& camera) {
    const Model& model = *instance.model;
    const Placement placement = PlacementOf(instance, camera);
    for (const FaceGroup& group : PlanOf(model).groups) {
        auto [at, fresh] = set.batchOf.emplace(group.key, set.batches.size());
        if (fresh) {
            set.batches.emplace_back();
            set.batches.back().key = group.key;
        }
        StreamBatch& stream = set.batches[at->second];
        if (stream.used == 0)
            set.order.push_back(static_cast<uint32_t>(at->second));
        stream.used = PlaceGroup(placement, model, group, stream.vertices, stream.used);
    }
}

bool HoldsPlaced(const StreamSet& set, const float camera[2]) {
    return set.valid && std::memcmp(set.camera, camera, sizeof set.camera) == 0 &&
           set.wanted.size() == set.placed.size() &&
           std::memcmp(set.wanted.data(), set.placed.data(),
                       set.wanted.size() * sizeof(StreamedObject)) == 0;
}

// Places the set's objects (unless its buffers hold them already) and uploads them.
void PrepareStreamSet(StreamSet& set) {
    const Vec3 eye = GetCamera().position;
    const float camera[2] = {eye.x, eye.y};
    if (HoldsPlaced(set, camera))
        return;
    for (StreamBatch& stream : set.batches)
        stream.used = 0;
    set.order.clear();
    for (const Instance* instance : set.instances)
        PlaceStreamed(set, *instance, eye);
    // A model draws its untextured faces after its textured ones.
    std::stable_partition(set.order.begin(), set.order.end(),
                          [&](uint32_t index) { return set.batches[index].key.texture != 0; });
    for (uint32_t index : set.order) {
        StreamBatch& stream = set.batches[index];
        if (stream.buffer == 0)
            glGenBuffers(1, &stream.buffer);
        glBindBuffer(GL_COPY_WRITE_BUFFER, stream.buffer);
        const auto bytes = static_cast<GLsizeiptr>(stream.used * sizeof(float));
        if (bytes > stream.bufferBytes) {
            stream.bufferBytes = std::max(bytes, stream.bufferBytes * 2);
            glBufferData(GL_COPY_WRITE_BUFFER, stream.bufferBytes, nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_COPY_WRITE_BUFFER, 0, bytes, stream.vertices.data());
        stream.firsts.clear();
        stream.counts.clear();
        AddRange(stream.firsts, stream.counts, 0, static_cast<GLsizei>(stream.used / kVertexFloats));
    }
    set.placed.swap(set.wanted);
    std::memcpy(set.camera, camera, sizeof set.camera);
    set.valid = true;
}

// The state a key's triangles are drawn with, as a model's own passes set it.
void KeyState(const BatchKey& key) {
    static const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (key.texture != 0) {
        SetCapability(GL_TEXTURE_2D, true);
        SetMaterialAmbientDiffuse(white);
        SetColour(white);
        SetBoundTexture(key.texture);
        const GLint wrap = key.clamp ? GL_CLAMP : GL_REPEAT;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    } else {
        SetCapability(GL_TEXTURE_2D, false);
        SetColour(key.colour);
        SetMaterialAmbientDiffuse(key.colour);
    }
}

// One draw call for a batch's runs of vertices, in its key's state.
void DrawRuns(const BatchKey& key, GLuint buffer, const std::vector<GLint>& firsts,
              const std::vector<GLsizei>& counts) {
    KeyState(key);
    UseModelArrayBuffer(buffer);
    FlushGlState();
    glMultiDrawArrays(GL_TRIANGLES, firsts.data(), counts.data(),
                      static_cast<GLsizei>(firsts.size()));
    ++g_b.drawCalls;
}

void DrawPending() {
    StreamSet* set = g_b.streamFlush < g_b.streamSets.size() ? &g_b.streamSets[g_b.streamFlush]
                                                             : nullptr;
    if (set != nullptr && set->instances.empty())
        set = nullptr;
    if (g_b.pending.empty() && set == nullptr)
        return;
    SetCapability(GL_BLEND, false);
    SetCapability(GL_ALPHA_TEST, true);
    SetAlphaFunc(GL_GREATER, 0.5f);
    // A model draws its untextured faces after its textured ones.
    std::stable_partition(g_b.pending.begin(), g_b.pending.end(),
                          [](uint32_t index) { return g_b.batches[index].key.texture != 0; });
    for (uint32_t index : g_b.pending) {
        Batch& b = g_b.batches[index];
        DrawRuns(b.key, b.buffer, b.firsts, b.counts);
        b.firsts.clear();
        b.counts.clear();
    }
    g_b.pending.clear();
    if (set != nullptr) {
        PrepareStreamSet(*set);
        for (uint32_t index : set->order) {
            const StreamBatch& stream = set->batches[index];
            DrawRuns(stream.key, stream.buffer, stream.firsts, stream.counts);
        }
        set->instances.clear();
        set->wanted.clear();
        ++g_b.streamFlush;
    }
    // As a model's draw leaves it.
    SetCapability(GL_ALPHA_TEST, false);
    SetCapability(GL_TEXTURE_2D, false);
}

void DeleteBuffers() {
    for (Batch& b : g_b.batches) {
        if (b.buffer != 0 && glIsBuffer(b.buffer))
            glDeleteBuffers(1, &b.buffer);
    }
    for (StreamSet& set : g_b.streamSets) {
        for (StreamBatch& stream : set.batches) {
            if (stream.buffer != 0 && glIsBuffer(stream.buffer))
                glDeleteBuffers(1, &stream.buffer);
        }
    }
    ForgetModelArrayBuffer();
}

// Whether the buffers made so far are gone from the current context (a test's or a window's
// new one); one of them tells for all.
bool BuffersLost() {
    GLuint any = 0;
    if (!g_b.batches.empty())
        any = g_b.batches.front().buffer;
    else if (!g_b.streamSets.empty() && !g_b.streamSets.front().batches.empty())
        any = g_b.streamSets.front().batches.front().buffer;
    return any != 0 && !glIsBuffer(any);
}

}  // namespace

void ResetStaticBatches() {
    const bool on = g_b.on;
    g_b = Batches{};
    g_b.on = on;
    g_b.releases = ModelListReleases();
}

void ReleaseStaticBatches() {
    DeleteBuffers();
    ResetStaticBatches();
}

void SetStaticBatching(bool on) {
    g_b.on = on;
}

bool DriverCopiesBuffers(const char* version, const char* extensions) {
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2)
        return false;
    if (major > 3 || (major == 3 && minor >= 1))
        return true;
    // Names in the list are whole words: "GL_ARB_copy_buffer" and not a longer name's start.
    for (const char* at = extensions; at && (at = std::strstr(at, "GL_ARB_copy_buffer")); at += 1) {
        const char end = at[std::strlen("GL_ARB_copy_buffer")];
        if ((at == extensions || at[-1] == ' ') && (end == '\0' || end == ' '))
            return true;
    }
    return false;
}

bool StaticBatchingOn() {
    if (!g_b.on)
        return false;
    // Asked once, of the first context that draws objects (every context of a run comes from
    // the same driver).
    static int copies = -1;
    if (copies < 0) {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (!version)
            return false;  // no context yet
        copies =
            DriverCopiesBuffers(version, reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)))
                ? 1
                : 0;
    }
    return copies == 1;
}

void BeginStaticBatches() {
    ++g_b.frame;
    g_b.drawCalls = 0;
    g_b.objectsDrawn = 0;
    g_b.streamFlush = 0;
    for (StreamSet& set : g_b.streamSets) {
        set.instances.clear();
        set.wanted.clear();
    }
    // A released model may have taken its textures' names with it, and its memory may hold
    // another model now: start over. So does a context that lost the buffers.
    if (g_b.releases != ModelListReleases() || BuffersLost()) {
        DeleteBuffers();
        ResetStaticBatches();
    }
    if (g_b.list != ObjectList)
        MatchList();
    const Selection& selection = GetSelection();
    auto mark = [](const Instance* i) {
        const auto found = g_b.recordOf.find(i);
        if (found != g_b.recordOf.end())
            g_b.records[found->second].selectedFrame = g_b.frame;
    };
    for (const Instance* i : selection.members)
        mark(i);
    if (selection.primary != nullptr)
        mark(selection.primary);
}

bool TakeIntoStaticBatch(size_t listIndex, Instance& instance) {
    if (listIndex >= g_b.slots.size())
        return false;
    const uint32_t index = g_b.slots[listIndex];
    Record& r = g_b.records[index];
    if (r.instance != &instance || r.selectedFrame == g_b.frame)
        return false;
    const Path path = PathOf(instance);
    if (path == Path::Stream) {
        Stream(instance);
        ++g_b.objectsDrawn;
        return true;
    }
    if (path != Path::Static)
        return false;
    if (!SamePlacement(r, instance)) {
        // Edited: drawn the plain way until it keeps still.
        DropPieces(r);
        KeepPlacement(r, instance);
        return false;
    }
    if (!r.built) {
        if (!r.queued) {
            r.queued = true;
            g_b.queue.push_back(index);
        }
        return false;
    }
    for (const Piece& p : r.pieces) {
        Batch& b = g_b.batches[p.batch];
        if (b.firsts.empty())
            g_b.pending.push_back(p.batch);
        AddRange(b.firsts, b.counts, p.first, p.count);
    }
    ++g_b.objectsDrawn;
    return true;
}

void PrefetchStaticBatch(size_t listIndex) {
    if (listIndex < g_b.slots.size()) {
        const Record& r = g_b.records[g_b.slots[listIndex]];
        __builtin_prefetch(&r);
        __builtin_prefetch(reinterpret_cast<const char*>(&r) + 64);
        if (!r.pieces.empty())
            __builtin_prefetch(r.pieces.data());
    }
}

void FlushStaticBatchesBefore(const Instance& instance) {
    // A blended or decal object shows what was drawn before it: that must include the
    // buffered objects ahead of it in the list.
    if (instance.model != nullptr && (instance.model->blend || instance.model->decal))
        DrawPending();
}

void EndStaticBatches() {
    DrawPending();
    size_t vertices = 0;
    size_t taken = 0;
    for (; taken < g_b.queue.size() && vertices < kBuildVerticesPerFrame; ++taken) {
        Record& r = g_b.records[g_b.queue[taken]];
        r.queued = false;
        if (r.instance == nullptr || r.built || !Bufferable(*r.instance) ||
            !SamePlacement(r, *r.instance))
            continue;
        vertices += Build(r);
    }
    g_b.queue.erase(g_b.queue.begin(), g_b.queue.begin() + static_cast<std::ptrdiff_t>(taken));
    for (uint32_t index = 0; index < g_b.batches.size(); ++index) {
        const Batch& b = g_b.batches[index];
        if (b.garbage > kCompactAtGarbage && b.garbage * 2 > b.used)
            Compact(index);
    }
}

StaticBatchStats GetStaticBatchStats() {
    StaticBatchStats s;
    s.buffers = g_b.batches.size();
    for (const Record& r : g_b.records)
        s.objectsBuffered += r.built ? 1 : 0;
    for (const Batch& b : g_b.batches) {
        s.verticesLive += static_cast<size_t>(b.used - b.garbage);
        s.verticesGarbage += static_cast<size_t>(b.garbage);
        s.verticesAllocated += static_cast<size_t>(b.capacity);
    }
    s.objectBuilds = g_b.builds;
    s.drawCalls = g_b.drawCalls;
    s.objectsDrawn = g_b.objectsDrawn;
    return s;
}
