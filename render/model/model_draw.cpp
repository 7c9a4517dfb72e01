#define GL_GLEXT_PROTOTYPES 1
#include "render/model/model_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <unordered_map>
#include <vector>

#include "gl/texture_upload.h"
#include "levelfiles/model.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/texture.h"
#include "levelfiles/texture_cache.h"
#include "render/camera.h"
#include "render/gl_state_cache.h"
#include "render/model/model_bump.h"
#include "render/render_state.h"
#include "scene/instance.h"
#include "scene/view_settings.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;

ShadowedInstanceDraw g_shadowedDraw = nullptr;
bool g_releaseHookInstalled = false;
uint32_t g_listReleases = 0;

// One batch of the textured pass as it sits in a model buffer: the material whose texture
// is bound and the triangles' vertices.
struct TexturedRun {
    ModelMaterial* material = nullptr;
    GLint first = 0;
    GLsizei count = 0;
};

// A compiled model holds two lists, displayList (the textured pass: binds, wrap modes and
// triangles) and displayList + 1 (the untextured triangles). The state around them (2D
// texturing, blending, colours, polygon offset) is set outside the lists through the state
// cache, so that objects drawn one after another send only what changes. Which of the two
// lists draws anything is kept here, by the first list's name.
//
// The textured pass is also kept in a vertex buffer shared by many models, as runs of the
// same vertices in the same order: inside the object passes (ModelArrays) it is drawn from
// there, with the arrays set up once for all the objects. A glCallList of a small list costs
// the driver far more than a draw from arrays that are already in place, and the objects
// are thousands of small draws.
struct CompiledLists {
    bool textured = false;
    bool untextured = false;
    GLuint buffer = 0;  // the model buffer holding `runs`, 0 when it has none
    std::vector<TexturedRun> runs;
};
std::unordered_map<GLuint, CompiledLists> g_lists;

// Vertices of the buffers: texture coordinate, normal, position (8 floats), as the textured
// pass sends them.
constexpr size_t kRunVertexFloats = 8;
// Each buffer holds up to this many vertices (4 MiB), so a level's models fit in a few.
constexpr GLint kModelBufferVertices = 131072;

struct ModelBuffer {
    GLuint name = 0;
    GLint used = 0;  // vertices written
};
ModelBuffer g_modelBuffer;

// The object passes' array state: whether the arrays are set up, and from which buffer.
struct ArrayScope {
    int depth = 0;
    GLuint bound = 0;  // the buffer the arrays point into, 0 before the first draw
    bool stale = false;  // `bound` may name a buffer deleted since (and its name reused)
};
ArrayScope g_arrays;

void SetWrap(bool clamp) {
    const GLint wrap = clamp ? GL_CLAMP : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// The material of a face, or null when the index is out of range.
ModelMaterial* MaterialOf(Model& model, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= model.materials.size())
        return nullptr;
    return &model.materials[static_cast<size_t>(index)];
}

void SendPosition(const ModelVertex& v) {
    glVertex3f(v.position.x, v.position.y, v.position.z);
}

void DrawPickFaces(const Model& model) {
    for (size_t i = 0; i < model.faces.size(); ++i) {
        glPushName(static_cast<GLuint>(i));
        glBegin(GL_TRIANGLES);
        for (uint32_t index : model.faces[i].vertex)
            SendPosition(model.vertices[index]);
        glEnd();
        glPopName();
    }
}

void ChooseBlending(const Model& model, BlendMode mode) {
    if (mode == ShadowBlend) {
        SetCapability(GL_ALPHA_TEST, false);
        SetCapability(GL_BLEND, true);
        SetBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
    } else if (model.blend) {
        SetCapability(GL_ALPHA_TEST, false);
        SetCapability(GL_BLEND, true);
        SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        SetCapability(GL_BLEND, false);
        SetCapability(GL_ALPHA_TEST, true);
        SetAlphaFunc(GL_GREATER, 0.5f);
    }
}

// Steps 1, 3 and 4 of a model's draw: polygon offset for decals, texturing, the blending
// choice and white.
void BeginModelState(const Model& model, BlendMode mode, bool picking) {
    if (model.decal) {
        if (!picking)
            SetDepthMask(false);
        SetPolygonOffset(-2.0f, -3.0f);
        SetCapability(GL_POLYGON_OFFSET_FILL, true);
    }
    if (picking)
        return;
    SetCapability(GL_TEXTURE_2D, true);
    ChooseBlending(model, mode);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetMaterialAmbientDiffuse(white);
    SetColour(white);
}

// The untextured pass's state: no texturing, the first material's colour.
void UntexturedState(const Model& model) {
    SetCapability(GL_TEXTURE_2D, false);
    if (model.materials.empty())
        return;
    const float* colour = model.materials.front().colour;
    SetColour(colour);
    SetMaterialAmbientDiffuse(colour);
}

// The end of a model's draw: decal state back, then alpha testing, blending and texturing off.
void EndModelState(const Model& model, bool picking) {
    if (model.decal) {
        SetCapability(GL_POLYGON_OFFSET_FILL, false);
        if (!picking)
            SetDepthMask(true);
    }
    SetCapability(GL_ALPHA_TEST, false);
    SetCapability(GL_BLEND, false);
    SetCapability(GL_TEXTURE_2D, false);
}

bool DrawsUntextured(const Model& model, const ModelFace& face) {
    if (face.material < 0 || static_cast<size_t>(face.material) >= model.materials.size())
        return false;
    return !model.materials[static_cast<size_t>(face.material)].textured &&
           !FaceFiltered(model, face.material);
}

void DrawTexturedPass(Model& model) {
    const bool animated = model.animatedTexture != 0;
    const float t = static_cast<float>(GetRenderState().frameClock);
    const float du = animated ? model.scrollSpeedU * t : 0.0f;
    const float dv = animated ? model.scrollSpeedV * t : 0.0f;
    int32_t batchMaterial = -1;  // the material bound for the open batch, -1 when none is open
    for (const ModelFace& face : model.faces) {
        ModelMaterial* material = MaterialOf(model, face.material);
        if (material == nullptr || !material->textured || FaceFiltered(model, face.material))
            continue;
        // Consecutive faces of one material share a batch and a bind. The batch's own
        // material is compared (not just the face before): a skipped face in between must not
        // leave the next one drawn with the wrong texture.
        if (face.material != batchMaterial) {
            if (batchMaterial >= 0)
                glEnd();
            batchMaterial = -1;
            if (!BindMaterialTexture(*material))
                continue;  // its texels failed to decode: the untextured pass draws it
            FlushGlState();
            glBegin(GL_TRIANGLES);
            batchMaterial = face.material;
        }
        for (uint32_t index : face.vertex) {
            const ModelVertex& v = model.vertices[index];
            glTexCoord2f(v.u + du, v.v + dv);
            glNormal3f(v.normal.x, v.normal.y, v.normal.z);
            SendPosition(v);
        }
    }
    if (batchMaterial >= 0)
        glEnd();
}

// The untextured faces in one batch (the state is the caller's). A model without any sends
// nothing, not even an empty batch, so its colour need not reach GL.
void DrawUntexturedFaces(const Model& model) {
    bool open = false;
    for (const ModelFace& face : model.faces) {
        if (!DrawsUntextured(model, face))
            continue;
        if (!open) {
            FlushGlState();
            glBegin(GL_TRIANGLES);
            open = true;
        }
        for (uint32_t index : face.vertex) {
            const ModelVertex& v = model.vertices[index];
            glNormal3f(v.normal.x, v.normal.y, v.normal.z);
            SendPosition(v);
        }
    }
    if (open)
        glEnd();
}

void DrawUntexturedPass(Model& model) {
    UntexturedState(model);
    if (!model.materials.empty())
        DrawUntexturedFaces(model);
}

// The textured pass of a model (textures already uploaded, not animated) as vertices and
// runs, batched exactly as DrawTexturedPass batches it.
void CollectTexturedRuns(Model& model, std::vector<float>& vertices,
                         std::vector<TexturedRun>& runs) {
    int32_t batchMaterial = -1;
    for (const ModelFace& face : model.faces) {
        ModelMaterial* material = MaterialOf(model, face.material);
        if (material == nullptr || !material->textured || FaceFiltered(model, face.material))
            continue;
        if (face.material != batchMaterial) {
            batchMaterial = -1;
            if (material->texture == nullptr || material->texture->glName == 0)
                continue;  // not uploaded: the pass skips it too
            runs.push_back({material, static_cast<GLint>(vertices.size() / kRunVertexFloats), 0});
            batchMaterial = face.material;
        }
        for (uint32_t index : face.vertex) {
            const ModelVertex& v = model.vertices[index];
            const float row[kRunVertexFloats] = {v.u,          v.v,         v.normal.x,
                                                 v.normal.y,   v.normal.z,  v.position.x,
                                                 v.position.y, v.position.z};
            vertices.insert(vertices.end(), row, row + kRunVertexFloats);
        }
        runs.back().count += 3;
    }
}

// Puts a model's textured pass into the current model buffer (a new one when it is full or
// belongs to a context that is gone). False when the driver has no buffers: the list serves.
bool StoreTexturedRuns(Model& model, CompiledLists& compiled) {
    std::vector<float> vertices;
    std::vector<TexturedRun> runs;
    CollectTexturedRuns(model, vertices, runs);
    const GLint count = static_cast<GLint>(vertices.size() / kRunVertexFloats);
    if (runs.empty() || count > kModelBufferVertices)
        return false;
    if (g_modelBuffer.name == 0 || !glIsBuffer(g_modelBuffer.name) ||
        g_modelBuffer.used + count > kModelBufferVertices) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        if (name == 0)
            return false;
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferData(
            GL_ARRAY_BUFFER,
            static_cast<GLsizeiptr>(kModelBufferVertices * kRunVertexFloats * sizeof(float)),
            nullptr, GL_STATIC_DRAW);
        g_modelBuffer = {name, 0};
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, g_modelBuffer.name);
    }
    glBufferSubData(GL_ARRAY_BUFFER,
                    static_cast<GLintptr>(g_modelBuffer.used * kRunVertexFloats * sizeof(float)),
                    static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, g_arrays.bound);
    for (TexturedRun& run : runs)
        run.first += g_modelBuffer.used;
    g_modelBuffer.used += count;
    compiled.buffer = g_modelBuffer.name;
    compiled.runs = std::move(runs);
    return true;
}

void PointArraysAt(GLuint buffer) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLsizei stride = static_cast<GLsizei>(kRunVertexFloats * sizeof(float));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(0));
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(2 * sizeof(float)));
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(5 * sizeof(float)));
    if (g_arrays.bound == 0) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
    }
    g_arrays.bound = buffer;
    g_arrays.stale = false;
}

// The textured pass from the model buffer: the same binds, wrap modes and triangles, in the
// same order, as the list.
void DrawTexturedRuns(const CompiledLists& compiled) {
    if (g_arrays.bound != compiled.buffer || g_arrays.stale)
        PointArraysAt(compiled.buffer);
    for (const TexturedRun& run : compiled.runs) {
        SetBoundTexture(run.material->texture->glName);
        SetWrap(run.material->clamp != 0);
        FlushGlState();
        glDrawArrays(GL_TRIANGLES, run.first, run.count);
    }
}

}  // namespace

void UseModelArrayBuffer(uint32_t buffer) {
    if (g_arrays.bound != buffer || g_arrays.stale)
        PointArraysAt(buffer);
}

void ForgetModelArrayBuffer() {
    g_arrays.stale = g_arrays.bound != 0;
}

void BeginModelArrays() {
    ++g_arrays.depth;
}

void EndModelArrays() {
    if (g_arrays.depth == 0 || --g_arrays.depth > 0)
        return;
    if (g_arrays.bound != 0) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_arrays.bound = 0;
        g_arrays.stale = false;
    }
}

bool FaceFiltered(const Model& model, int32_t materialIndex) {
    if (materialIndex < 0 || static_cast<size_t>(materialIndex) >= model.materials.size())
        return true;
    if (!model.materials[static_cast<size_t>(materialIndex)].occlusion)
        return false;
    return model.materials.size() != 1;  // an occlusion model is drawn whole
}

bool BindMaterialTexture(ModelMaterial& material) {
    if (material.texture == nullptr)
        return false;
    if (material.texture->glName == 0) {
        LoadMaterialTextures(material);
        ForgetBoundTexture();  // the upload bound its textures
    }
    if (!material.textured || material.texture == nullptr || material.texture->glName == 0)
        return false;
    SetBoundTexture(material.texture->glName);
    SetWrap(material.clamp != 0);
    return true;
}

void ApplyInstanceTransform(const Instance& instance) {
    const Vec3& p = instance.position;
    glTranslatef(p.x, p.y, p.z);
    if (instance.alwaysFace) {
        const Vec3& camera = GetCamera().position;
        const double dx = camera.x - p.x;
        const double dy = camera.y - p.y;
        glRotatef(static_cast<float>(std::atan2(-dx, dy) * kRadiansToDegrees), 0.0f, 0.0f, 1.0f);
    } else {
        const Vec3& r = instance.rotation;
        glRotatef(static_cast<float>(r.z * kRadiansToDegrees), 0.0f, 0.0f, 1.0f);
        glRotatef(static_cast<float>(r.y * kRadiansToDegrees), 0.0f, 1.0f, 0.0f);
        glRotatef(static_cast<float>(r.x * kRadiansToDegrees), 1.0f, 0.0f, 0.0f);
    }
    glScalef(instance.scale, instance.scale, instance.scale);
}

void DrawInstance(Instance& instance) {
    if (instance.model == nullptr)
        return;
    Model& model = *instance.model;
    glPushMatrix();
    ApplyInstanceTransform(instance);
    const bool wire = GetViewSettings().wireframeHidden && instance.nonVisible &&
                      instance.category != Category::Terrain;

    if (GetRenderState().pickInProgress) {
        glPushName(PickNameFor(&instance));
        if (wire)
            glDisable(GL_CULL_FACE);
        DrawModel(model, nullptr, StandardBlend);  // each face carries its own name
        if (wire)
            glEnable(GL_CULL_FACE);
        glPopName();
        glPopMatrix();
        return;
    }

    bool unlit = instance.unlit && glIsEnabled(GL_LIGHTING);
    if (wire) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glDisable(GL_CULL_FACE);
        unlit = glIsEnabled(GL_LIGHTING);  // wireframes are always drawn unlit
    }
    if (unlit)
        glDisable(GL_LIGHTING);
    if (instance.shadowTexture == nullptr || unlit || g_shadowedDraw == nullptr) {
        if (model.hasBump)
            DrawModel(model, &instance, StandardBlend);
        else
            DrawModelCached(model);
        if (unlit)
            glEnable(GL_LIGHTING);
    } else {
        SuspendGlStateBatch();  // the shadowed draw sets this state with its own calls too
        g_shadowedDraw(instance);
        ResumeGlStateBatch();
    }
    if (wire) {
        glEnable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    glPopMatrix();
}

void DrawModelCached(Model& model) {
    if (model.animatedTexture) {
        DrawModel(model, nullptr, StandardBlend);
        return;
    }
    if (!model.listCompiled) {
        // Uploads stay out of the lists: they must hold binds only.
        SuspendGlStateBatch();
        for (ModelMaterial& material : model.materials) {
            if (material.textured && material.texture != nullptr) {
                BindMaterialTexture(material);
            }
            if (material.bumped && material.bumpTexture != nullptr) {
                if (material.bumpTexture->glName == 0)
                    LoadMaterialTextures(material);
                if (material.bumped && material.bumpTexture != nullptr &&
                    material.bumpTexture->glName != 0) {
                    glBindTexture(GL_TEXTURE_2D, material.bumpTexture->glName);
                    SetWrap(material.clamp != 0);
                }
            }
        }
        if (!g_releaseHookInstalled)
            InstallModelReleaseHook();
        const GLuint lists = glGenLists(2);
        if (lists == 0) {  // out of list names: draw directly rather than not at all
            ResumeGlStateBatch();
            DrawModel(model, nullptr, StandardBlend);
            return;
        }
        CompiledLists compiled;
        for (const ModelFace& face : model.faces) {
            const ModelMaterial* material = MaterialOf(model, face.material);
            if (material != nullptr && material->textured && !FaceFiltered(model, face.material))
                compiled.textured = true;
            if (DrawsUntextured(model, face))
                compiled.untextured = true;
        }
        glNewList(lists, GL_COMPILE);
        DrawTexturedPass(model);
        glEndList();
        glNewList(lists + 1, GL_COMPILE);
        DrawUntexturedFaces(model);
        glEndList();
        if (compiled.textured)
            StoreTexturedRuns(model, compiled);
        ResumeGlStateBatch();
        model.displayList = lists;
        model.listCompiled = 1;
        g_lists[lists] = std::move(compiled);
    }
    // The same calls, in the same order, as DrawModel, with the faces from the lists.
    const GLuint lists = model.displayList;
    const auto found = g_lists.find(lists);
    static const CompiledLists kUnknown{true, true, 0, {}};
    const CompiledLists& compiled = found != g_lists.end() ? found->second : kUnknown;
    BeginModelState(model, StandardBlend, false);
    if (compiled.textured) {
        if (g_arrays.depth > 0 && compiled.buffer != 0) {
            DrawTexturedRuns(compiled);
        } else {
            FlushGlState();
            glCallList(lists);
            ForgetBoundTexture();  // the list bound its textures
        }
    }
    UntexturedState(model);
    if (compiled.untextured) {
        FlushGlState();
        glCallList(lists + 1);
    }
    EndModelState(model, false);
}

void DrawModel(Model& model, const Instance* instance, BlendMode mode) {
    const bool picking = GetRenderState().pickInProgress;
    BeginModelState(model, mode, picking);
    if (picking) {
        FlushGlState();
        DrawPickFaces(model);
    } else {
        DrawTexturedPass(model);
        DrawUntexturedPass(model);
        const int bumpMode = GetViewSettings().bumpMode;
        if (model.hasBump && bumpMode > 0 && instance != nullptr) {
            SuspendGlStateBatch();  // the bump passes drive two texture units themselves
            DrawBumpPasses(model, *instance, bumpMode);
            ResumeGlStateBatch();
        }
    }
    EndModelState(model, picking);
}

bool TextureReadsOpaque(const ModelMaterial& material) {
    if (!material.textured || material.texture == nullptr)
        return false;
    const PidFile& pid = GetPidFile();
    if (material.pidIndex < 0 || static_cast<size_t>(material.pidIndex) >= pid.entries.size())
        return false;
    const PidEntry& entry = pid.entries[static_cast<size_t>(material.pidIndex)];
    return UploadKeepsNoAlpha(material.texture->alpha != 0, entry.width, entry.height);
}

void DrawModelAdditive(Model& model, bool alphaOnly) {
    SuspendGlStateBatch();  // only ever drawn outside the object passes; plain calls
    // Drawn with the untextured faces: added, its alpha of 1 would saturate the target's just
    // as the plain faces' 1 does, whatever was there and whatever comes after.
    auto plain = [alphaOnly](const ModelMaterial& material) {
        return !material.textured || (alphaOnly && TextureReadsOpaque(material));
    };
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    int32_t batchMaterial = -1;
    for (const ModelFace& face : model.faces) {
        ModelMaterial* material = MaterialOf(model, face.material);
        if (material == nullptr || material->occlusion || plain(*material))
            continue;
        if (face.material != batchMaterial) {
            if (batchMaterial >= 0)
                glEnd();
            batchMaterial = -1;
            if (!BindMaterialTexture(*material))
                continue;
            glBegin(GL_TRIANGLES);
            batchMaterial = face.material;
        }
        for (uint32_t index : face.vertex) {
            const ModelVertex& v = model.vertices[index];
            glTexCoord2f(v.u, v.v);
            SendPosition(v);
        }
    }
    if (batchMaterial >= 0)
        glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    for (const ModelFace& face : model.faces) {
        const ModelMaterial* material = MaterialOf(model, face.material);
        if (material == nullptr || material->occlusion || !plain(*material))
            continue;
        glBegin(GL_TRIANGLES);
        for (uint32_t index : face.vertex)
            SendPosition(model.vertices[index]);
        glEnd();
    }
    ResumeGlStateBatch();
}

void ReleaseModelList(Model& model) {
    if (model.listCompiled) {
        g_lists.erase(model.displayList);
        ++g_listReleases;
        glDeleteLists(model.displayList, 2);
        model.listCompiled = 0;
        model.displayList = 0;
    }
}

uint32_t ModelListReleases() {
    return g_listReleases;
}

void InstallModelReleaseHook() {
    SetModelReleaseHook([](Model& model) { ReleaseModelList(model); });
    g_releaseHookInstalled = true;
}

void SetShadowedInstanceDraw(ShadowedInstanceDraw draw) {
    g_shadowedDraw = draw;
}
