// The per-model and per-material flags the renderer reads, derived once a model is decoded.
#pragma once

struct Model;

// Sets hasAlphaTexture, hasBump and each material's clamp (every texture coordinate of the
// material's faces within [-0.01, 1.01]).
void PrepareModelDrawFlags(Model& model);
