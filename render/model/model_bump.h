// The bump-map passes drawn over a model's faces already in the depth buffer (inside
// DrawModel, after the untextured pass). Internal to the model drawing.
#pragma once

struct Instance;
struct Model;

// Runs the passes for `bumpMode` 1 (normal map), 2 (dot3 bump) or 3 (bump combined with a
// quarter of the plain texture). Does nothing when the multitexture entry points are missing.
void DrawBumpPasses(Model& model, const Instance& instance, int bumpMode);
