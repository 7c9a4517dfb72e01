#include "export/export_gltf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "export/export_3ds.h"
#include "export/export_title.h"
#include "export/gltf_container.h"
#include "export/gltf_images.h"
#include "export/output_batch.h"
#include "export/output_target.h"
#include "export/png_encode.h"
#include "levelfiles/model.h"
#include "levelfiles/pid_file.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/scene_build.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"
#include "support/ascii_case.h"

namespace {

// Keys in the order written (glTF readers do not care, people reading the file do), and
// numbers as 32-bit floats: the data are floats, and their shortest form is half as long.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, int64_t,
                                  uint64_t, float>;

constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kLinear = 9729;
constexpr int kLinearMipmapNearest = 9985;
constexpr int kClampToEdge = 33071;
constexpr int kRepeat = 10497;

float Finite(float v, float otherwise) {
    return std::isfinite(v) ? v : otherwise;
}

// The level's +Z up as glTF's +Y up: a turn of -90 degrees about x.
std::array<float, 3> ToGltf(const Vec3& v) {
    return {v.x, v.z, -v.y};
}

// The renderer's placement: rotation about z, then y, then x (each applied to what follows),
// as a unit quaternion (x, y, z, w) in glTF's frame. The turn about x that takes +Z up to
// +Y up carries the quaternion's axis along: (x, y, z) -> (x, z, -y), w unchanged.
std::array<double, 4> PlacementRotation(double rx, double ry, double rz) {
    const double cx = std::cos(rx / 2), sx = std::sin(rx / 2);
    const double cy = std::cos(ry / 2), sy = std::sin(ry / 2);
    const double cz = std::cos(rz / 2), sz = std::sin(rz / 2);
    // qz * qy * qx
    const double w = cz * cy * cx + sz * sy * sx;
    const double x = cz * cy * sx - sz * sy * cx;
    const double y = cz * sy * cx + sz * cy * sx;
    const double z = sz * cy * cx - cz * sy * sx;
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    return {x / n, z / n, -y / n, w / n};
}

// glTF colour factors are linear; the renderer's colours are what the screen shows.
double SrgbToLinear(float c) {
    const double v = std::clamp(static_cast<double>(Finite(c, 1.0f)), 0.0, 1.0);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

const char* CategoryWord(Category category) {
    static constexpr std::pair<Category, const char*> kWords[] = {
        {Category::Normal, "normal"},       {Category::Dollar, "dollar"},
        {Category::Class, "class"},         {Category::Invisible, "invisible"},
        {Category::Occlusion, "occlusion"}, {Category::Terrain, "terrain"}};
    for (const auto& [c, word] : kWords) {
        if (c == category)
            return word;
    }
    return "other";
}

// Whether the window draws the object with its first display settings: ordinary objects,
// and terrain objects, which paint the ground.
bool DrawnByDefault(const Instance& i) {
    return i.category == Category::Normal || i.category == Category::Terrain;
}

// The faces the renderer draws: those of materials without the occlusion mark, unless the
// model is an occlusion model, which is drawn whole.
bool FaceDrawn(const Model& model, const ModelFace& face, bool occlusionModel) {
    if (face.material < 0 || static_cast<size_t>(face.material) >= model.materials.size())
        return false;
    for (uint32_t v : face.vertex) {
        if (v >= model.vertices.size())
            return false;
    }
    return occlusionModel || !model.materials[static_cast<size_t>(face.material)].occlusion;
}

std::string FormatHex(const char* format, unsigned long value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Per vertex, in glTF's frame: the direction in which u grows, made perpendicular to the
// normal, and as w the sign that makes cross(normal, tangent) * w point where v shrinks, the
// top of the image, which is where a glTF normal map's +Y points (see gltf_images.h).
std::vector<float> VertexTangents(const Model& model,
                                  const std::vector<std::vector<uint32_t>>& faceIndices,
                                  const std::vector<float>& gltfNormals) {
    const size_t n = model.vertices.size();
    std::vector<Vec3> alongU(n), alongV(n);
    for (const std::vector<uint32_t>& indices : faceIndices) {
        for (size_t f = 0; f + 2 < indices.size(); f += 3) {
            const ModelVertex& a = model.vertices[indices[f]];
            const ModelVertex& b = model.vertices[indices[f + 1]];
            const ModelVertex& c = model.vertices[indices[f + 2]];
            const Vec3 e1 = b.position - a.position, e2 = c.position - a.position;
            const float du1 = b.u - a.u, dv1 = b.v - a.v, du2 = c.u - a.u, dv2 = c.v - a.v;
            const float det = du1 * dv2 - du2 * dv1;
            if (!std::isfinite(det) || std::fabs(det) < 1e-12f)
                continue;
            const Vec3 u = (e1 * dv2 - e2 * dv1) * (1.0f / det);
            const Vec3 v = (e2 * du1 - e1 * du2) * (1.0f / det);
            for (size_t k = 0; k < 3; ++k) {
                alongU[indices[f + k]] = alongU[indices[f + k]] + u;
                alongV[indices[f + k]] = alongV[indices[f + k]] + v;
            }
        }
    }
    std::vector<float> out(4 * n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3 normal{gltfNormals[3 * i], gltfNormals[3 * i + 1], gltfNormals[3 * i + 2]};
        const std::array<float, 3> u = ToGltf(alongU[i]), v = ToGltf(alongV[i]);
        Vec3 t{u[0], u[1], u[2]};
        t = Normalised(t - normal * Dot(normal, t));
        if (!std::isfinite(t.x) || Length(t) < 0.5f) {
            // No usable mapping: any direction across the normal.
            const Vec3 axis = std::fabs(normal.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
            t = Normalised(Cross(axis, normal));
        }
        const float w = Dot(Cross(normal, t), Vec3{v[0], v[1], v[2]}) > 0 ? -1.0f : 1.0f;
        out[4 * i] = t.x;
        out[4 * i + 1] = t.y;
        out[4 * i + 2] = t.z;
        out[4 * i + 3] = w;
    }
    return out;
}

// Nodes, accessors and buffer views are written as text straight away (strings escaped by the
// JSON library, numbers in their shortest form that reads back as the same float): a level
// has tens of thousands of each, and a document tree of them cost more than the rest of the
// export together.
void AppendFloat(std::string& out, float v) {
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendFloats(std::string& out, const char* key, std::initializer_list<float> values) {
    out += ",\"";
    out += key;
    out += "\":[";
    bool first = true;
    for (float v : values) {
        if (!first)
            out += ',';
        first = false;
        AppendFloat(out, v);
    }
    out += ']';
}

void AppendString(std::string& out, const std::string& text) {
    out += Json(TextAsUtf8(text)).dump();
}

// A top-level array of the document kept as text: each element is serialised as soon as it
// is complete, so a level's tens of thousands of nodes never stand as one tree of small
// allocations (building and freeing that tree cost more than the rest of the export).
class JsonList {
public:
    int Add(const Json& element) {
        if (count_ > 0)
            text_ += ',';
        text_ += element.dump();
        return static_cast<int>(count_++);
    }
    // An element already serialised.
    int AddText(const std::string& element) {
        if (count_ > 0)
            text_ += ',';
        text_ += element;
        return static_cast<int>(count_++);
    }
    size_t Size() const { return count_; }
    size_t TextSize() const { return text_.size(); }
    void Reserve(size_t bytes) { text_.reserve(bytes); }
    // `"key":[...]` for the document, nothing for an empty list (glTF forbids empty arrays).
    void AppendTo(std::string& doc, const char* key) const {
        if (count_ == 0)
            return;
        doc += ",\"";
        doc += key;
        doc += "\":[";
        doc += text_;
        doc += ']';
    }

private:
    std::string text_;
    size_t count_ = 0;
};

struct TextureEntryImages {
    int colourImage = -1;  // glTF image index, -1 when the entry could not be made
    int normalImage = -1;
    bool hasAlpha = false;
    bool normalTried = false;  // read with its normal map (there may be none)
    bool failed = false;       // could not be read
};

class GltfSceneBuilder {
public:
    GltfSceneBuilder(bool binary, std::string stem) : binary_(binary), stem_(std::move(stem)) {}

    // Room for the nodes' text of `objects` objects (a few hundred bytes each).
    void Expect(size_t objects) { nodes_.Reserve(objects * 256); }
    void AddObject(const Instance& object, const Vec3& offset);
    // Encodes the images the objects use; after the last AddObject, before Finish.
    void EncodeImages();
    // The finished JSON document; `binaryUri` names the .bin file of a .gltf.
    std::string Finish(const std::string& binaryUri) const;

    const GltfBinary& Binary() const { return bin_; }
    // The PNGs of a .gltf: file name and bytes.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& ImageFiles() const {
        return imageFiles_;
    }
    const std::vector<std::string>& Problems() const { return problems_; }
    size_t NodeCount() const { return nodes_.Size(); }
    size_t MeshCount() const { return meshes_.Size(); }
    size_t MaterialCount() const { return materials_.Size(); }
    size_t ImageCount() const { return images_.Size() + pendingImages_.size(); }

private:
    int Mesh(const Model& model, bool unlit);
    int Material(const Model& model, size_t j, bool unlit);
    const TextureEntryImages& Entry(int32_t k, bool withNormalMap, const std::string& name);
    // Images are numbered as they are met and encoded together by EncodeImages.
    int Image(GltfImagePixels pixels, const std::string& name, const std::string& fileName);
    int Texture(int image, bool clamp);
    int View(std::span<const uint8_t> bytes, int target);
    template <typename T>
    int Accessor(const std::vector<T>& values, int componentType, const char* type, size_t count,
                 int target, const std::array<float, 3>* bounds = nullptr);

    bool binary_;
    std::string stem_;
    GltfBinary bin_;
    JsonList nodes_, meshes_, materials_, textures_, images_, samplers_, accessors_, views_;
    std::vector<bool> materialHasNormalMap_;
    bool usesUnlit_ = false;
    std::map<std::pair<const Model*, bool>, int> meshOf_;
    std::map<std::tuple<const Model*, size_t, bool>, int> materialOf_;
    std::map<int32_t, TextureEntryImages> entries_;
    std::map<std::pair<int, bool>, int> textureOf_;
    std::map<bool, int> samplerOf_;
    struct PendingImage {
        GltfImagePixels pixels;
        std::string name;
        std::string fileName;
    };
    std::vector<PendingImage> pendingImages_;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> imageFiles_;
    std::vector<std::string> problems_;
};

int GltfSceneBuilder::View(std::span<const uint8_t> bytes, int target) {
    std::string view = "{\"buffer\":0,\"byteOffset\":" + std::to_string(bin_.Append(bytes)) +
                       ",\"byteLength\":" + std::to_string(bytes.size());
    if (target)
        view += ",\"target\":" + std::to_string(target);
    view += '}';
    return views_.AddText(view);
}

template <typename T>
int GltfSceneBuilder::Accessor(const std::vector<T>& values, int componentType, const char* type,
                               size_t count, int target, const std::array<float, 3>* bounds) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    const int view = View({bytes, values.size() * sizeof(T)}, target);
    std::string accessor = "{\"bufferView\":" + std::to_string(view) +
                           ",\"componentType\":" + std::to_string(componentType) +
                           ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + '"';
    if (bounds) {
        AppendFloats(accessor, "min", {bounds[0][0], bounds[0][1], bounds[0][2]});
        AppendFloats(accessor, "max", {bounds[1][0], bounds[1][1], bounds[1][2]});
    }
    accessor += '}';
    return accessors_.AddText(accessor);
}

int GltfSceneBuilder::Image(GltfImagePixels pixels, const std::string& name,
                            const std::string& fileName) {
    pendingImages_.push_back({std::move(pixels), name, fileName});
    return static_cast<int>(pendingImages_.size() - 1);
}

void GltfSceneBuilder::EncodeImages() {
    std::vector<const GltfImagePixels*> all;
    for (const PendingImage& p : pendingImages_)
        all.push_back(&p.pixels);
    std::vector<std::optional<std::vector<uint8_t>>> pngs = EncodeGltfImages(all);
    for (size_t i = 0; i < pngs.size(); ++i) {
        const PendingImage& p = pendingImages_[i];
        if (!pngs[i]) {
            // Only running out of memory gets here; the image stays a valid 1 x 1 white one.
            problems_.push_back("image " + p.fileName + " could not be encoded as PNG");
            const uint8_t white[3] = {255, 255, 255};
            pngs[i] = EncodePng(1, 1, 3, white);
        }
        Json image = {{"name", TextAsUtf8(p.name)}};
        if (binary_) {
            image["bufferView"] = View(pngs[i].value_or(std::vector<uint8_t>{}), 0);
            image["mimeType"] = "image/png";
        } else {
            image["uri"] = FileNameUri(p.fileName);
            imageFiles_.emplace_back(p.fileName,
                                     std::move(pngs[i]).value_or(std::vector<uint8_t>{}));
        }
        images_.Add(image);
    }
    pendingImages_.clear();
}

const TextureEntryImages& GltfSceneBuilder::Entry(int32_t k, bool withNormalMap,
                                                  const std::string& name) {
    auto found = entries_.find(k);
    // A texture first met without its normal map is read again when a bumped material
    // needs one (the colour image is kept).
    if (found != entries_.end() &&
        (!withNormalMap || found->second.normalTried || found->second.failed))
        return found->second;
    TextureEntryImages& entry = entries_[k];
    entry.normalTried = withNormalMap;
    std::string problem;
    std::optional<GltfTextureImages> made =
        DecodeGltfTextureImages(GetPidFile(), k, withNormalMap, &problem);
    if (!made) {
        entry.failed = true;
        entry.normalTried = true;
        problems_.push_back(problem);
        return entry;
    }
    const std::string number = FormatHex("%05lu", static_cast<unsigned long>(k));
    if (entry.colourImage < 0) {
        entry.colourImage = Image(std::move(made->colour), name, stem_ + "-" + number + ".png");
        entry.hasAlpha = made->hasAlpha;
    }
    if (made->normal) {
        entry.normalImage = Image(std::move(*made->normal), name + " normal map",
                                  stem_ + "-" + number + "-normal.png");
    }
    return entry;
}

int GltfSceneBuilder::Texture(int image, bool clamp) {
    auto found = textureOf_.find({image, clamp});
    if (found != textureOf_.end())
        return found->second;
    auto sampler = samplerOf_.find(clamp);
    if (sampler == samplerOf_.end()) {
        const int wrap = clamp ? kClampToEdge : kRepeat;
        const int added = samplers_.Add({{"magFilter", kLinear},
                                         {"minFilter", kLinearMipmapNearest},
                                         {"wrapS", wrap},
                                         {"wrapT", wrap}});
        sampler = samplerOf_.emplace(clamp, added).first;
    }
    const int index = textures_.Add({{"source", image}, {"sampler", sampler->second}});
    textureOf_[{image, clamp}] = index;
    return index;
}

int GltfSceneBuilder::Material(const Model& model, size_t j, bool unlit) {
    auto key = std::make_tuple(&model, j, unlit);
    auto found = materialOf_.find(key);
    if (found != materialOf_.end())
        return found->second;

    const ModelMaterial& m = model.materials[j];
    Json pbr = {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}};
    bool seeThrough = false;
    Json material = {{"name", TextAsUtf8(MaterialName(model, j) + (unlit ? "-unlit" : ""))}};
    std::optional<TextureEntryImages> images;
    if (m.textured) {
        const int32_t k = FullSizeTextureEntry(GetPidFile(), m.pidIndex);
        images = Entry(k, m.bumped != 0, m.textureName);
    }
    if (images && images->colourImage >= 0) {
        // Textured faces are drawn in white, so the texture shows as it is.
        pbr["baseColorTexture"] = {{"index", Texture(images->colourImage, m.clamp != 0)}};
        seeThrough = images->hasAlpha;
        if (images->normalImage >= 0)
            material["normalTexture"] = {{"index", Texture(images->normalImage, m.clamp != 0)}};
    } else if (!m.textured) {
        // Every untextured face of a model is drawn in its first material's colour.
        const float* c = model.materials.front().colour;
        const double alpha = std::clamp(static_cast<double>(Finite(c[3], 1.0f)), 0.0, 1.0);
        pbr["baseColorFactor"] = {SrgbToLinear(c[0]), SrgbToLinear(c[1]), SrgbToLinear(c[2]),
                                  alpha};
        seeThrough = alpha < 1.0;
    }
    material["pbrMetallicRoughness"] = std::move(pbr);
    if (seeThrough) {
        if (model.blend) {
            material["alphaMode"] = "BLEND";
        } else {
            // The renderer keeps fragments whose alpha is greater than 0.5.
            material["alphaMode"] = "MASK";
            material["alphaCutoff"] = 0.5;
        }
    }
    if (unlit) {
        material["extensions"] = {{"KHR_materials_unlit", Json::object()}};
        usesUnlit_ = true;
    }
    materialHasNormalMap_.push_back(material.contains("normalTexture"));
    const int index = materials_.Add(material);
    materialOf_[key] = index;
    return index;
}

int GltfSceneBuilder::Mesh(const Model& model, bool unlit) {
    auto found = meshOf_.find({&model, unlit});
    if (found != meshOf_.end())
        return found->second;
    int& index = meshOf_[{&model, unlit}];
    index = -1;

    // One primitive per material, its faces in model order.
    const bool occlusionModel = IsOcclusionModel(model);
    std::vector<std::vector<uint32_t>> faceIndices(model.materials.size());
    const size_t n = model.vertices.size();
    std::vector<Vec3> faceNormalSums(n);
    bool anyFace = false;
    for (const ModelFace& face : model.faces) {
        if (!FaceDrawn(model, face, occlusionModel))
            continue;
        anyFace = true;
        std::vector<uint32_t>& indices = faceIndices[static_cast<size_t>(face.material)];
        indices.insert(indices.end(), face.vertex, face.vertex + 3);
        const Vec3& p0 = model.vertices[face.vertex[0]].position;
        const Vec3 area = Cross(model.vertices[face.vertex[1]].position - p0,
                                model.vertices[face.vertex[2]].position - p0);
        for (uint32_t v : face.vertex)
            faceNormalSums[v] = faceNormalSums[v] + area;
    }
    if (!anyFace)
        return index;

    std::vector<float> positions(3 * n), normals(3 * n), texCoords(2 * n);
    std::array<float, 3> lo{}, hi{};
    for (size_t i = 0; i < n; ++i) {
        const ModelVertex& v = model.vertices[i];
        const Vec3 p{Finite(v.position.x, 0), Finite(v.position.y, 0), Finite(v.position.z, 0)};
        // The model's own normals; where one is missing, the normal of the faces around it.
        Vec3 normal = v.normal;
        const float length = Length(normal);
        if (!std::isfinite(length) || length < 1e-6f)
            normal = faceNormalSums[i];
        normal = Normalised(normal);
        if (!std::isfinite(normal.x) || Length(normal) < 0.5f)
            normal = {0, 0, 1};
        const std::array<float, 3> gp = ToGltf(p), gn = ToGltf(normal);
        for (int c = 0; c < 3; ++c) {
            positions[3 * i + c] = gp[c];
            normals[3 * i + c] = gn[c];
            lo[c] = i == 0 ? gp[c] : std::min(lo[c], gp[c]);
            hi[c] = i == 0 ? gp[c] : std::max(hi[c], gp[c]);
        }
        texCoords[2 * i] = Finite(v.u, 0);
        texCoords[2 * i + 1] = Finite(v.v, 0);
    }
    Json attributes;
    const std::array<float, 3> bounds[2] = {lo, hi};
    attributes["POSITION"] = Accessor(positions, kFloat, "VEC3", n, kArrayBuffer, bounds);
    attributes["NORMAL"] = Accessor(normals, kFloat, "VEC3", n, kArrayBuffer);
    bool textured = false;
    for (const ModelMaterial& m : model.materials)
        textured = textured || m.textured;
    if (textured)
        attributes["TEXCOORD_0"] = Accessor(texCoords, kFloat, "VEC2", n, kArrayBuffer);

    // 16-bit indices while every index fits below 65535 (the primitive-restart value).
    const bool wide = n > 65535;
    Json primitives = Json::array();
    int tangents = -1;
    for (size_t j = 0; j < faceIndices.size(); ++j) {
        const std::vector<uint32_t>& indices = faceIndices[j];
        if (indices.empty())
            continue;
        const int material = Material(model, j, unlit);
        Json primitiveAttributes = attributes;
        if (materialHasNormalMap_[static_cast<size_t>(material)]) {
            if (tangents < 0) {
                std::vector<float> t = VertexTangents(model, faceIndices, normals);
                tangents = Accessor(t, kFloat, "VEC4", n, kArrayBuffer);
            }
            primitiveAttributes["TANGENT"] = tangents;
        }
        int accessor;
        if (wide) {
            accessor =
                Accessor(indices, kUnsignedInt, "SCALAR", indices.size(), kElementArrayBuffer);
        } else {
            std::vector<uint16_t> narrow(indices.begin(), indices.end());
            accessor =
                Accessor(narrow, kUnsignedShort, "SCALAR", indices.size(), kElementArrayBuffer);
        }
        primitives.push_back({{"attributes", std::move(primitiveAttributes)},
                              {"indices", accessor},
                              {"material", material}});
    }
    std::string name = model.name.empty() ? MeshObjectName(model) : model.name;
    index = meshes_.Add({{"name", TextAsUtf8(unlit ? name + "-unlit" : name)},
                         {"primitives", std::move(primitives)}});
    return index;
}

void GltfSceneBuilder::AddObject(const Instance& object, const Vec3& offset) {
    std::string node = "{\"name\":";
    AppendString(node, object.name.empty() ? NodeInstanceName(object.index) : object.name);
    if (DrawnByDefault(object)) {
        const int mesh = Mesh(*object.model, object.unlit != 0);
        if (mesh >= 0)
            node += ",\"mesh\":" + std::to_string(mesh);
    }
    const Vec3 p = object.position + offset;
    const std::array<float, 3> t = ToGltf({Finite(p.x, 0), Finite(p.y, 0), Finite(p.z, 0)});
    AppendFloats(node, "translation", {t[0], t[1], t[2]});

    double rx = Finite(object.rotation.x, 0), ry = Finite(object.rotation.y, 0),
           rz = Finite(object.rotation.z, 0);
    if (object.alwaysFace) {
        // The window turns it about z towards the viewer; a file has one viewer to face: the
        // player start.
        const Vec3& camera = GetLevelState().cameraPosition;
        const double dx = camera.x - object.position.x, dy = camera.y - object.position.y;
        rx = ry = 0;
        rz = std::atan2(-dx, dy);
    }
    if (rx != 0 || ry != 0 || rz != 0) {
        const std::array<double, 4> q = PlacementRotation(rx, ry, rz);
        AppendFloats(node, "rotation", {float(q[0]), float(q[1]), float(q[2]), float(q[3])});
    }
    const float s = Finite(object.scale, 1);
    if (s != 1)
        AppendFloats(node, "scale", {s, s, s});

    std::string cls = "CInstance";
    if (object.valueIndex >= 0)
        cls = GetString(object.valueIndex, "Class");
    node += ",\"extras\":{\"class\":";
    AppendString(node, cls);
    node += ",\"group\":";
    AppendString(node, object.values ? object.values->name : "");
    node += ",\"category\":\"";
    node += CategoryWord(object.category);
    node += "\"}}";
    nodes_.AddText(node);
}

std::string GltfSceneBuilder::Finish(const std::string& binaryUri) const {
    Json head = {{"asset", {{"version", "2.0"}, {"generator", "GrellView"}}}, {"scene", 0}};
    if (usesUnlit_)
        head["extensionsUsed"] = {"KHR_materials_unlit"};
    Json scene = {{"name", TextAsUtf8(stem_)}};
    if (nodes_.Size() > 0) {
        Json list = Json::array();
        for (size_t i = 0; i < nodes_.Size(); ++i)
            list.push_back(i);
        scene["nodes"] = std::move(list);
    }
    head["scenes"] = Json::array({std::move(scene)});
    if (bin_.Size() > 0) {
        Json buffer = {{"byteLength", bin_.Size()}};
        if (!binary_)
            buffer["uri"] = FileNameUri(binaryUri);
        head["buffers"] = Json::array({std::move(buffer)});
    }
    std::string doc = head.dump();
    doc.pop_back();  // the closing brace: the lists follow
    size_t total = doc.size() + 256;
    for (const JsonList* list :
         {&nodes_, &meshes_, &materials_, &textures_, &images_, &samplers_, &accessors_, &views_})
        total += list->TextSize();
    doc.reserve(total);
    nodes_.AppendTo(doc, "nodes");
    meshes_.AppendTo(doc, "meshes");
    materials_.AppendTo(doc, "materials");
    textures_.AppendTo(doc, "textures");
    images_.AppendTo(doc, "images");
    samplers_.AppendTo(doc, "samplers");
    accessors_.AppendTo(doc, "accessors");
    views_.AppendTo(doc, "bufferViews");
    doc += '}';
    return doc;
}

std::string FileNameOf(const std::string& path) {
    return path.substr(FolderOf(path).size());
}

std::string StemOf(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace

bool IsGlbPath(const std::string& path) {
    return EndsWithIgnoringCase(path, ".glb");
}

GltfExportResult ExportGltf(const std::string& path, const std::vector<const Instance*>& objects,
                            const GltfExportOptions& options) {
    GltfExportResult result;
    std::vector<const Instance*> members;
    for (const Instance* i : objects) {
        if (i && i->model)
            members.push_back(i);
    }
    Vec3 offset{0, 0, 0};
    if (options.centerObjects && !members.empty()) {
        double sx = 0, sy = 0, sz = 0;
        for (const Instance* m : members) {
            sx += m->position.x;
            sy += m->position.y;
            sz += m->position.z;
        }
        const double count = static_cast<double>(members.size());
        offset = {static_cast<float>(-sx / count), static_cast<float>(-sy / count),
                  static_cast<float>(-sz / count)};
    }

    std::string why;
    if (!CanCreateOutputFile(path, &why)) {
        result.error = "Could not create the glTF file '" + path + "': " + why;
        return result;
    }
    ShowExportTitle("Exporting glTF file '" + path + "'");
    const bool binary = IsGlbPath(path);
    const std::string folder = FolderOf(path);
    const std::string stem = StemOf(FileNameOf(path));
    GltfSceneBuilder builder(binary, stem);
    builder.Expect(members.size());
    for (const Instance* m : members)
        builder.AddObject(*m, offset);
    builder.EncodeImages();
    result.nodes = builder.NodeCount();
    result.meshes = builder.MeshCount();
    result.materials = builder.MaterialCount();
    result.images = builder.ImageCount();
    const std::string binName = stem + ".bin";
    const std::string json = builder.Finish(binName);

    OutputBatch batch;
    std::vector<std::string> failed;
    bool staged = true;
    std::string error;
    if (binary) {
        staged = batch.Write(path, PackGlb(json, builder.Binary().Bytes()), &error);
    } else {
        staged =
            batch.Write(path, {reinterpret_cast<const uint8_t*>(json.data()), json.size()}, &error);
        if (staged && builder.Binary().Size() > 0)
            staged = batch.Write(folder + binName, builder.Binary().Bytes(), &error);
    }
    if (!staged) {
        result.error = "Could not write the glTF file '" + path + "': " + error;
        RestoreExportTitle();
        return result;
    }
    result.problems = builder.Problems();
    if (!binary) {
        for (const auto& [name, png] : builder.ImageFiles()) {
            std::string imageError;
            if (!batch.Write(folder + name, png, &imageError))
                result.problems.push_back("image " + folder + name + ": " + imageError);
        }
    }
    if (!batch.Commit(&failed)) {
        for (const std::string& line : failed) {
            if (line.compare(0, path.size() + 1, path + ":") == 0 ||
                line.compare(0, folder.size() + binName.size() + 1, folder + binName + ":") == 0) {
                result.error = "Could not write the glTF file " + line;
            } else {
                result.problems.push_back("could not write " + line);
            }
        }
    }
    RestoreExportTitle();
    if (!result.error.empty())
        return result;
    result.written = true;
    return result;
}
