// The off-screen target that terrain and shadow textures are rendered into: the program's
// PBuffer (a framebuffer object) when the driver offers one, otherwise the window's back
// buffer before the frame is cleared. Set up once per level load by InitTerrain.
#pragma once

#include <cstdint>

struct OffscreenState {
    bool usePBuffer = false;
    bool shadowsPossible = false;  // the window's framebuffer has 8 alpha bits
    int32_t savedViewport[4] = {0, 0, 0, 0};
};

OffscreenState& GetOffscreenState();
void ResetOffscreenState();

// Logs its banner, creates the PBuffer when framebuffer objects exist (creation failures end
// the process), else logs why the back buffer is used; logs the window's framebuffer bit
// counts and shows the "NOTE" box when it lacks 8 alpha bits. Without a current GL context
// (a headless load) only the banner and one line are logged and both flags stay clear.
void InitPBuffer();

// Bracket off-screen drawing: switch to the target and save the viewport; restore both.
void BeginOffscreen();
void EndOffscreen();
