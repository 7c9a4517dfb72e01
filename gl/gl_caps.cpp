/*
 * Keeps one capability record for the whole program; resetting makes every flag false.
 */
#include "gl/gl_caps.h"

namespace {
GlCaps g_glCaps;
}

GlCaps& GetGlCaps() {
    return g_glCaps;
}
void ResetGlCaps() {
    g_glCaps = GlCaps{};
}
