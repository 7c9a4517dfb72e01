// The headless GL context now lives in the renderer; this name is kept for the GL tests
// that still include it.
#pragma once

#include "gl/headless_gl.h"
