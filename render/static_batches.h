// Objects that stay where they are, drawn from vertex buffers that already hold them placed:
// one buffer per texture and wrap mode (and one per colour for the untextured faces), each
// object's faces transformed to world coordinates once. The object pass then draws all the
// visible objects of one texture with a single call instead of one model-view change and one
// draw per object and material; the culling stays per object and per frame (a frame draws
// the ranges of exactly the objects the culling lets through).
//
// Only objects whose draw does not depend on the order go in: an opaque (alpha-tested), lit,
// non-decal, non-bump, non-animated model whose faces of different textures never lie on one
// another, without a shadow texture, not selected and not shown as a wireframe. Objects that
// turn to face the camera are placed the same way into buffers of their own, afresh in each
// frame whose camera stands elsewhere on the ground (or where one of them changed); a still
// view draws them as they were placed. The rest is drawn by DrawInstance as before. Since the
// buffered objects are opaque, drawing them later than their place in the list changes
// nothing but exact depth ties; the pass still draws every buffered object that comes before
// a blended or decal object ahead of it.
//
// Nothing needs to tell the buffers about an edit: each frame, every visible buffered
// object's model and placement are compared with those it was buffered with. A changed
// object is drawn the plain way at once and buffered again (only its own ranges are
// replaced) once it has kept still for a frame; a model released (level unload) drops all
// buffers. Objects enter the buffers after their first plain draw, which uploads their
// textures, within a budget of vertices per frame.
#pragma once

#include <cstddef>
#include <cstdint>

struct Instance;

// Called by the object pass (outside picking), in this order each frame: Begin, then for
// every object that passed the culling, in list order, Take (true: a buffer draws it, do not
// draw it), FlushBefore (before drawing one itself), and End, which draws what is pending
// and buffers the objects that are due. Inside BeginModelArrays .. EndModelArrays and a GL
// state batch.
void BeginStaticBatches();
bool TakeIntoStaticBatch(size_t listIndex, Instance& instance);
void FlushStaticBatchesBefore(const Instance& instance);
void EndStaticBatches();
// Asks for the memory Take will read for that list entry (a hint; nothing changes).
void PrefetchStaticBatch(size_t listIndex);

// On by default; off draws every object the plain way (kept for comparing the pictures).
void SetStaticBatching(bool on);
bool StaticBatchingOn();
// Whether a driver of this version and these extensions can pack the buffers (they are copied
// within the GPU with glCopyBufferSubData: GL 3.1, or GL_ARB_copy_buffer before it). Without
// it every object is drawn on its own, as the plain path does.
bool DriverCopiesBuffers(const char* version, const char* extensions);

// Drops every buffer (a new GL context, or a test's fresh start).
void ResetStaticBatches();
// Deletes the buffers' GL storage and forgets them (the level is let go; its context must be
// current).
void ReleaseStaticBatches();

struct StaticBatchStats {
    size_t buffers = 0;          // texture / colour buffers
    size_t objectsBuffered = 0;  // objects currently held
    size_t objectBuilds = 0;     // objects placed into the buffers so far (rebuilds count again)
    size_t verticesLive = 0;
    size_t verticesGarbage = 0;  // vertices of replaced or removed objects not yet compacted
    size_t verticesAllocated = 0;  // what the buffers' storage could hold
    size_t drawCalls = 0;        // draws of the last frame
    size_t objectsDrawn = 0;     // buffered objects drawn in the last frame
};
StaticBatchStats GetStaticBatchStats();
