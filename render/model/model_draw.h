// Drawing one placed object: its placement on the model-view matrix, then its model with
// materials, textures, transparency, lighting choice and bump-map passes, either straight
// from the model's arrays or through a display list compiled on the first cached draw.
//
// Everything is OpenGL 1.1 immediate mode; the bump-map passes use the multitexture,
// combine, dot3 and blend-colour entry points the extension loader found. Every function
// here needs a current GL context. Nothing is reported: indices are trusted as decoded.
#pragma once

#include <cstdint>

struct Instance;
struct Model;
struct ModelMaterial;

enum BlendMode : int32_t {
    StandardBlend = 0,
    ShadowBlend = 1,  // destination-alpha blending, for the second pass of a shadowed object
};

// Multiplies the current model-view matrix by the instance's placement (no push or pop).
void ApplyInstanceTransform(const Instance& instance);

// Pushes the model-view matrix, draws the instance (as its pick names in the picking pass,
// as a wireframe when it is a hidden object shown as one, unlit when asked), pops it.
void DrawInstance(Instance& instance);

// Draws through the model's display lists, compiling them on the first call (textures are
// uploaded first so the lists hold only binds; the enables, blending and colours around the
// faces are set outside them, through the state cache). Animated models are drawn directly.
void DrawModelCached(Model& model);

// The object passes bracket their objects with these: inside, DrawModelCached draws a
// model's textured faces from a vertex buffer shared by the models, with the arrays set up
// once (the same triangles, binds and wrap modes as its list, in the same order). Outside,
// and for a model without a buffer, the list is called. End leaves the arrays as they were
// found (disabled, no buffer bound). Brackets may nest; the outermost End counts.
void BeginModelArrays();
void EndModelArrays();
// Inside those brackets: points the arrays at `buffer`, whose vertices are laid out as the
// model buffers' (texture coordinate, normal, position: 8 floats), for other drawing from
// buffers of that layout between the objects.
void UseModelArrayBuffer(uint32_t buffer);
// After deleting a buffer the arrays may point into: the next draw points them again.
void ForgetModelArrayBuffer();

// The immediate-mode draw. `instance` is needed only by the bump-map passes (for its
// rotation); null skips them.
void DrawModel(Model& model, const Instance* instance, BlendMode mode);

// The reduced draw of terrain shadows and shadow textures: textured faces added (one, one)
// with their textures, then the untextured faces as plain triangles. No normals; the current
// colour is the caller's.
//
// `alphaOnly`: the caller writes nothing but alpha, from a current colour whose alpha is 1,
// with one of the fixed texture environments. A material whose texture is kept without alpha
// (TextureReadsOpaque) then writes alpha 1 wherever it lies, whatever its texels, as the
// untextured faces do: its faces are drawn with those, its texture neither uploaded nor
// bound, and a display list compiled from this draw does not depend on it.
void DrawModelAdditive(Model& model, bool alphaOnly = false);

// Whether the material's texture is, or once uploaded will be, kept as RGB alone, so that
// every texel reads alpha 1 (false for an untextured material).
bool TextureReadsOpaque(const ModelMaterial& material);

// Deletes the model's display lists if they were compiled (model release at level unload):
// `displayList` and the one after it (the textured and the untextured faces).
void ReleaseModelList(Model& model);
// Counts the compiled models released so far: whatever holds a model's triangles (or its
// textures' names) beyond the model itself is stale once this moves.
uint32_t ModelListReleases();
// Makes the model cache call ReleaseModelList for each model it releases. Done by the first
// compiled list; callers may do it earlier.
void InstallModelReleaseHook();

// The shadowed draw of an instance that has a shadow texture (model-view already holds its
// transform). Until the shadows install one, such an instance is drawn the plain way.
using ShadowedInstanceDraw = void (*)(Instance& instance);
void SetShadowedInstanceDraw(ShadowedInstanceDraw draw);

// Face filter of every pass but the bump pass: occlusion faces are skipped unless the model
// is an occlusion model (exactly one material, and that one marks occlusion).
bool FaceFiltered(const Model& model, int32_t materialIndex);

// Binds a material's colour texture (uploading it first when needed) with its wrap modes.
// False when the material turned out untextured (its texels could not be decoded).
bool BindMaterialTexture(ModelMaterial& material);
