// A shadow of the fixed-function state the object passes change for every object: the
// enables of 2D texturing, blending, alpha testing and polygon offset for filled polygons,
// the blend and alpha functions, depth writes, the polygon offset, the current colour, the
// front-and-back ambient-and-diffuse material and the 2D texture bound on the active unit.
//
// Outside a batch every setter goes straight to GL, so callers that mix these calls with
// their own GL see exactly the calls they made. Inside a batch (BeginGlStateBatch ..
// EndGlStateBatch) a setter only records the wanted value; FlushGlState, called right
// before anything is drawn, sends just the values that differ from what GL holds. Every
// primitive therefore meets the same state as with the plain calls, while a disable at the
// end of one object and the enable at the start of the next cancel out, and a colour set
// for faces that a model does not have is never sent.
//
// Code that changes any of this state behind the cache's back (a display list that binds
// textures, another module's drawing) flushes first and calls ForgetGlState afterwards.
#pragma once

#include <GL/gl.h>

// Starts a batch: everything GL holds is taken as unknown, so the first flush sends all
// that was asked for. Batches do not nest; a second Begin only forgets the state.
void BeginGlStateBatch();
// Sends what is still pending and leaves batch mode.
void EndGlStateBatch();
bool InGlStateBatch();

// Sends the pending values that differ from GL's. Nothing to do outside a batch.
void FlushGlState();
// GL's copy is no longer known (it was changed behind the cache): the next flush sends
// every wanted value again. Call after flushing.
void ForgetGlState();
// Only the bound texture is unknown (a display list that binds textures ran).
void ForgetBoundTexture();

// For code that sets this state with its own GL calls in the middle of a batch (another
// module's drawing, the multitexture bump passes): Suspend sends what is pending and lets
// every setter through to GL; Resume takes GL's copy as unknown and batches again. No-ops
// when no batch is running.
void SuspendGlStateBatch();
void ResumeGlStateBatch();

// Back to the start-up condition: no batch, nothing known.
void ResetGlStateCache();

// Only GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST and GL_POLYGON_OFFSET_FILL are tracked; any
// other capability goes straight to GL.
void SetCapability(GLenum capability, bool enabled);
void SetBlendFunc(GLenum source, GLenum destination);
void SetAlphaFunc(GLenum function, GLclampf reference);
void SetDepthMask(bool writes);
void SetPolygonOffset(GLfloat factor, GLfloat units);
void SetColour(const GLfloat rgba[4]);
void SetMaterialAmbientDiffuse(const GLfloat rgba[4]);
void SetBoundTexture(GLuint name);
