/*
 * Decides which named extensions can be used and resolves their entry points through a replaceable
 * driver table. HasExtensions builds the combined text once, splits the request into names, checks
 * each name against that text and the table of known names, and stores resolved pointers by name
 * in one shared state. It then copies them into the typed struct that Glh returns. The combined
 * text stays cached until GlhReset, so after a change of context the old strings are used until a
 * reset.
 */
#include "gl/glh_extensions.h"

#include <EGL/egl.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {

// The entry points each known name needs. Names with an empty list are supported as soon
// as they are listed; names missing from this table are never supported.
struct KnownExtension {
    const char* name;
    std::vector<const char*> entryPoints;
};

// The returned pointers refer into the static storage, so they stay valid after the function
// returns. Storage is filled completely before the first c_str is taken, because a growing vector
// moves its strings. Four coordinate counts times eight suffixes give 32 names, for example n = 2
// with "fv" gives glMultiTexCoord2fvARB; the two unit selectors make 34.
std::vector<const char*> MultitextureEntryPoints() {
    static const char* const kSuffix[] = {"d", "dv", "f", "fv", "i", "iv", "s", "sv"};
    std::vector<const char*> names;
    static std::vector<std::string> storage;
    if (storage.empty()) {
        for (int n = 1; n <= 4; ++n) {
            for (const char* s : kSuffix) {
                storage.push_back("glMultiTexCoord" + std::to_string(n) + s + "ARB");
            }
        }
    }
    for (const std::string& s : storage)
        names.push_back(s.c_str());
    names.push_back("glActiveTextureARB");
    names.push_back("glClientActiveTextureARB");
    return names;
}

const std::vector<KnownExtension>& KnownExtensions() {
    static const std::vector<KnownExtension> table = {
        {"GL_ARB_multitexture", MultitextureEntryPoints()},
        {"GL_ARB_texture_compression",
         {"glCompressedTexImage3DARB", "glCompressedTexImage2DARB", "glCompressedTexImage1DARB",
          "glCompressedTexSubImage3DARB", "glCompressedTexSubImage2DARB",
          "glCompressedTexSubImage1DARB", "glGetCompressedTexImageARB"}},
        {"GL_EXT_blend_color", {"glBlendColorEXT"}},
        {"WGL_ARB_pbuffer",
         {"wglCreatePbufferARB", "wglGetPbufferDCARB", "wglReleasePbufferDCARB",
          "wglDestroyPbufferARB", "wglQueryPbufferARB"}},
        {"WGL_ARB_pixel_format",
         {"wglGetPixelFormatAttribivARB", "wglGetPixelFormatAttribfvARB",
          "wglChoosePixelFormatARB"}},
        {"GL_EXT_framebuffer_object",
         {"glIsRenderbufferEXT", "glBindRenderbufferEXT", "glDeleteRenderbuffersEXT",
          "glGenRenderbuffersEXT", "glRenderbufferStorageEXT", "glGetRenderbufferParameterivEXT",
          "glIsFramebufferEXT", "glBindFramebufferEXT", "glDeleteFramebuffersEXT",
          "glGenFramebuffersEXT", "glCheckFramebufferStatusEXT", "glFramebufferTexture1DEXT",
          "glFramebufferTexture2DEXT", "glFramebufferTexture3DEXT", "glFramebufferRenderbufferEXT",
          "glGetFramebufferAttachmentParameterivEXT", "glGenerateMipmapEXT"}},
        {"GL_ARB_texture_env_dot3", {}},
        {"GL_EXT_texture_env_dot3", {}},
        {"GL_EXT_texture_env_combine", {}},
        {"GL_SGIS_generate_mipmap", {}},
    };
    return table;
}

// OpenGL 1.2's own entry points, for the version pseudo-name.
const std::vector<const char*> kVersion12EntryPoints = {"glDrawRangeElements", "glTexImage3D",
                                                        "glTexSubImage3D", "glCopyTexSubImage3D"};

const char* RealGlExtensions() {
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}
const char* RealGlVersion() {
    return reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

// Asks the window system that owns the current context, GLX before EGL. With no current context
// the result is null, which BuildCombinedText treats as empty text.
const char* RealWindowSystemExtensions() {
    if (glXGetCurrentContext() != nullptr) {
        Display* display = glXGetCurrentDisplay();
        if (display == nullptr)
            return nullptr;
        return glXQueryExtensionsString(display, DefaultScreen(display));
    }
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        EGLDisplay display = eglGetCurrentDisplay();
        if (display == EGL_NO_DISPLAY)
            return nullptr;
        return eglQueryString(display, EGL_EXTENSIONS);
    }
    return nullptr;
}

// A non-null address does not prove support, since GLX may return one for a function the driver
// lacks. IsSupported therefore checks the extension text or the version before it resolves
// anything.
void* RealGetProcAddress(const char* name) {
    if (glXGetCurrentContext() != nullptr) {
        return reinterpret_cast<void*>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
    }
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        return reinterpret_cast<void*>(eglGetProcAddress(name));
    }
    return nullptr;
}

const GlhDriver kRealDriver{RealGlExtensions, RealWindowSystemExtensions, RealGlVersion,
                            RealGetProcAddress};

struct LoaderState {
    // Borrowed, so an installed driver must outlive its use here.
    const GlhDriver* driver = &kRealDriver;
    bool combinedBuilt = false;
    std::string combined;
    std::string unsupported;
    std::map<std::string, void*> loaded;
    GlhEntryPoints entryPoints;
};

LoaderState& State() {
    static LoaderState state;
    return state;
}

[[noreturn]] void OutOfMemory(int line) {
    std::printf("Error allocating memory in file %s, line %d\n", "glh_extensions", line);
    std::fflush(stdout);
    std::exit(-1);
}

// The blank added after each part lets the last name of that part match the search for a name plus
// a blank in IsSupported. With "GL_A GL_B" and no window-system text the result is "GL_A GL_B"
// followed by two blanks.
void BuildCombinedText() {
    LoaderState& s = State();
    const char* gl = s.driver->glExtensions ? s.driver->glExtensions() : nullptr;
    s.combined = gl ? gl : "";
    s.combined += ' ';
    const char* ws =
        s.driver->windowSystemExtensions ? s.driver->windowSystemExtensions() : nullptr;
    if (ws != nullptr)
        s.combined += ws;
    s.combined += ' ';
    s.combinedBuilt = true;
}

// All or nothing: the name's entry points are stored only when every one resolved.
bool LoadEntryPoints(const std::vector<const char*>& names) {
    LoaderState& s = State();
    std::vector<void*> found;
    for (const char* name : names) {
        void* p = s.driver->getProcAddress ? s.driver->getProcAddress(name) : nullptr;
        if (p == nullptr)
            return false;
        found.push_back(p);
    }
    // The pointers were collected in the order of the names, so the same index pairs them. An
    // empty list stores nothing and still counts as supported.
    for (size_t i = 0; i < names.size(); ++i)
        s.loaded[names[i]] = found[i];
    return true;
}

// The slot's own type selects the cast. A name that is not loaded gives null, so the slot is
// cleared rather than left with an old pointer.
template <typename T>
void Take(T& slot, const char* name) {
    slot = reinterpret_cast<T>(GlhProc(name));
}

// Rewrites every typed slot from the map, which also holds names loaded by earlier calls. A new
// member of GlhEntryPoints needs a line here, and its name must be in an entry-point list that
// gets loaded, or it stays null.
void RefreshTypedEntryPoints() {
    GlhEntryPoints& e = State().entryPoints;
    Take(e.glActiveTextureARB, "glActiveTextureARB");
    Take(e.glClientActiveTextureARB, "glClientActiveTextureARB");
    Take(e.glMultiTexCoord2fvARB, "glMultiTexCoord2fvARB");
    Take(e.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    Take(e.glBlendColorEXT, "glBlendColorEXT");
    Take(e.glCompressedTexImage2DARB, "glCompressedTexImage2DARB");
    Take(e.glGenFramebuffersEXT, "glGenFramebuffersEXT");
    Take(e.glDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    Take(e.glBindFramebufferEXT, "glBindFramebufferEXT");
    Take(e.glCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    Take(e.glGenRenderbuffersEXT, "glGenRenderbuffersEXT");
    Take(e.glDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
    Take(e.glBindRenderbufferEXT, "glBindRenderbufferEXT");
    Take(e.glRenderbufferStorageEXT, "glRenderbufferStorageEXT");
    Take(e.glGetRenderbufferParameterivEXT, "glGetRenderbufferParameterivEXT");
    Take(e.glFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    Take(e.glFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
}

bool IsSupported(const std::string& name) {
    LoaderState& s = State();
    // This name is judged by the version text instead of the extension text. "1.1.0" is refused by
    // its first three characters, while "2.1 Mesa" goes on to resolve the four 1.2 functions.
    if (name == "GL_VERSION_1_2") {
        const char* version = s.driver->glVersion ? s.driver->glVersion() : nullptr;
        if (version == nullptr)
            return false;
        if (std::strncmp(version, "1.0", 3) == 0 || std::strncmp(version, "1.1", 3) == 0) {
            return false;
        }
        return LoadEntryPoints(kVersion12EntryPoints);
    }
    // The blank after the name keeps a prefix of a longer name from matching.
    if (s.combined.find(name + ' ') == std::string::npos)
        return false;
    // The search above does not look at what precedes the name, but this comparison is exact.
    // "multitexture" is found at the end of GL_ARB_multitexture and still ends as unsupported.
    for (const KnownExtension& known : KnownExtensions()) {
        if (name == known.name)
            return LoadEntryPoints(known.entryPoints);
    }
    return false;
}

bool HasExtensionsUnguarded(const char* names) {
    LoaderState& s = State();
    if (!s.combinedBuilt)
        BuildCombinedText();
    // Returns before the list of failures is cleared, so a null request keeps the result of the
    // previous call.
    if (names == nullptr)
        return true;
    s.unsupported.clear();
    bool all = true;
    const char* p = names;
    // The loop goes on after a failure, so every supported name is loaded and every failing one is
    // listed. An empty or blank text asks for nothing and gives true.
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            ++p;
        // Reached when only separators were left, as after the last name in "
        // GL_EXT_framebuffer_object "; the outer loop then stops at the terminator.
        if (p == start)
            continue;
        const std::string name(start, p);
        if (!IsSupported(name)) {
            s.unsupported += name;
            s.unsupported += ' ';
            all = false;
        }
    }
    // Needed even when some name failed, because others in the same request may have loaded.
    RefreshTypedEntryPoints();
    return all;
}

}  // namespace

void GlhSetDriver(const GlhDriver* driver) {
    // The state points to the caller's table, and the reset that follows drops strings and
    // pointers obtained from the previous driver.
    State().driver = driver ? driver : &kRealDriver;
    GlhReset();
}

void GlhReset() {
    LoaderState& s = State();
    s.combinedBuilt = false;
    s.combined.clear();
    s.unsupported.clear();
    s.loaded.clear();
    // Assigned in place, so references handed out by Glh stay valid but show null pointers until
    // the next successful load. The installed driver is kept.
    s.entryPoints = GlhEntryPoints{};
}

// Running out of memory ends the process with a message, so callers never see std::bad_alloc. The
// printed line is that of the handler, not of the allocation that failed.
bool HasExtensions(const char* names) {
    try {
        return HasExtensionsUnguarded(names);
    } catch (const std::bad_alloc&) {
        OutOfMemory(__LINE__);
    }
}

// Refers to live state: the next call with a non-null request replaces the text, so copy it if it
// must last.
const std::string& UnsupportedExtensions() {
    return State().unsupported;
}
const std::string& CombinedExtensionText() {
    return State().combined;
}
const GlhEntryPoints& Glh() {
    return State().entryPoints;
}

// The name must not be null, because the lookup builds a string key from it.
void* GlhProc(const char* name) {
    const auto& loaded = State().loaded;
    const auto it = loaded.find(name);
    return it == loaded.end() ? nullptr : it->second;
}
