// The 3D part of one frame without the window: what the headless tool, the benchmarks and
// the GL tests draw. It runs the window's order: terrain update, clear to the fog colour,
// projection, camera and frustums, the two lights, the scene pass.
#pragma once

#include <cstdint>

// The fixed GL state and the capability flags of GL start-up (perspective hint, light
// colours, normal renormalisation, GlCaps), asked of the driver in the window's order. The
// window's InitGL runs it between its banner and its log lines; the headless tool, the
// benchmarks and the GL tests call it for their own context. Needs a current context.
void InitRenderContext();
// The same, also saying whether the blend-colour extension was found (GlCaps keeps only
// its share in canBumpmap).
void InitRenderContext(bool& blendColour);

// One frame of `width` x `height` pixels, at the render state's frameClock, into the
// framebuffer object `framebuffer` (0: the window's own framebuffer). The terrain update
// runs first, with its own off-screen target; the picture's target is bound after it.
// Leaves lighting and depth testing off, as the window does before its 2D overlay.
void DrawLevelFrame(int32_t width, int32_t height, uint32_t framebuffer = 0);

// After the frame's clear: the projection, camera (and frustums) and lights of the frame,
// then the scene pass, into the bound framebuffer; lighting and depth testing are left off.
void DrawSceneFromCamera();
// The same after the projection: for a caller that sets a projection of its own.
void DrawSceneInProjection();

// The projection of the window (60 degrees, near 0.1, far 1050, the viewport's aspect), with
// the model-view matrix selected and reset afterwards.
void SetScenePerspective();
// Lights 1 and 2 towards the level's light (its reverse direction, at infinity).
void PlaceSceneLights();

// After a level load, before its first frame: the ground refined and every texture the view
// shows baked (the terrain's "Generating terrain..." title shows meanwhile), then the scene
// drawn into the current buffer (which the first frame clears) so that the first frame's
// uploads, display lists and pre-placed object buffers are made too (drawn again while the
// buffers still take objects, a few times at most). The textures behind the camera are baked
// in the frames after, within the frames' bake time, uploads included, from the second
// frame on (the first still costs more than the others). With `onlyInView` nothing is drawn
// (the headless picture, which draws its one frame next). Uses the viewport's size for the
// view. Nothing without a level or a GL context.
void PrepareFirstView(bool onlyInView = false);
