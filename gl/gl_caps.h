// What the GL driver offers, found once a rendering context exists (all false until then).
// Texture upload, model drawing and the bump-map key read it; the window's GL start-up
// fills it.
#pragma once

struct GlCaps {
    bool hasTexCompression = false;
    bool useTexCompression = false;
    bool autoMipmaps = false;
    bool hasDot3 = false;
    bool hasMultitexCombine = false;
    bool canBumpmap = false;
};

GlCaps& GetGlCaps();
void ResetGlCaps();
