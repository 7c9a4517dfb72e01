// The extension loader: which optional GL features the driver offers, and their entry
// points.
//
// A name is supported when it occurs in the combined extension text (the GL extension
// string, a blank, the window-system extension string, a blank) followed by a blank, and
// every entry point the loader lists for it can be resolved. A name the loader does not
// know is unsupported. No Qt here: the renderer links this library too.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

// Where the loader asks the driver. The real one reads the current GL context (GLX or EGL);
// tests install a fake one.
struct GlhDriver {
    const char* (*glExtensions)() = nullptr;            // GL_EXTENSIONS
    const char* (*windowSystemExtensions)() = nullptr;  // GLX/EGL string, or null
    const char* (*glVersion)() = nullptr;               // GL_VERSION
    void* (*getProcAddress)(const char* name) = nullptr;
};

// Installs `driver` (not owned; nullptr restores the real one) and forgets all loader state.
void GlhSetDriver(const GlhDriver* driver);
// Forgets the combined text, the unsupported-names text and every loaded entry point.
void GlhReset();

// `names`: extension names separated by blanks, tabs or line feeds. True when every name is
// supported (loading its entry points); false otherwise, with the failures listed by
// UnsupportedExtensions(). A null text only builds the combined extension text.
bool HasExtensions(const char* names);
// Each name the last HasExtensions call found unsupported, followed by one blank.
const std::string& UnsupportedExtensions();
// The combined extension text ("" before the first HasExtensions call).
const std::string& CombinedExtensionText();

// The entry points the program calls; null until their extension has been found.
struct GlhEntryPoints {
    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
    PFNGLMULTITEXCOORD2FVARBPROC glMultiTexCoord2fvARB = nullptr;
    PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB = nullptr;
    PFNGLBLENDCOLOREXTPROC glBlendColorEXT = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DARBPROC glCompressedTexImage2DARB = nullptr;
    // The off-screen target.
    PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT = nullptr;
    PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT = nullptr;
    PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC glGetRenderbufferParameterivEXT = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT = nullptr;
};
const GlhEntryPoints& Glh();
// Any entry point the loader resolved, by its published name; null when not loaded.
void* GlhProc(const char* name);
