// The off-screen render target that terrain and shadow textures are drawn into, and the
// switch back to the window afterwards.
//
// It is a framebuffer object (RGBA8 colour and a depth buffer) inside the window's own GL
// context, so textures and display lists are shared by construction. Because the context
// is the same, MakeCurrent() saves the window's GL state (attributes and the projection,
// model-view and texture matrices) and MakeWindowCurrent() restores it, so drawing into
// the target leaves the window's state as a separate context would. Every creation
// failure ends the process after its log line, as does a failed switch.
#pragma once

#include <GL/gl.h>

#include <cstdint>

class PBuffer {
public:
    static constexpr uint32_t kDepth = 0x10;  // `mode` flag: with a depth buffer

    PBuffer(int32_t width, int32_t height, uint32_t mode)
        : width(width), height(height), mode(mode) {}

    // Creates the target (the window's context must be current). Fatal on any failure.
    void Initialize(bool shareLists);
    // Directs drawing into the target; fatal when it does not exist or cannot be bound.
    void MakeCurrent();
    // Deletes the target if it exists.
    void Destroy();

    bool Exists() const { return framebuffer != 0; }
    bool IsCurrent() const { return current; }

    int32_t width;  // requested before Initialize, actual after
    int32_t height;
    uint32_t mode;
    GLuint framebuffer = 0;
    GLuint colourBuffer = 0;
    GLuint depthBuffer = 0;
    bool current = false;
};

// The program's one target: 512 x 512 with a depth buffer.
PBuffer& GetPBuffer();

// The window makes its context current on its surface through this hook (the shell
// installs it; without one only the framebuffer binding is restored). Returns false on
// failure.
using WindowContextHook = bool (*)();
void SetWindowContextHook(WindowContextHook hook);

// Back to drawing into the window after off-screen work. If that fails, prints
// "PBuffer::MakeCurrent() failed.\n" to stderr and ends the process with exit code -1.
void MakeWindowCurrent();
