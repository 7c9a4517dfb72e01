/*
 * Remembers the state GL is known to hold and holds back changes to it until something is drawn.
 * Each tracked value has a record in one global cache; the setters either pass through to GL or
 * mark their record pending, and the flush compares the records with GL's copy and sends the
 * differences. The bound texture goes its own way and is sent at once. Suspending a batch flushes
 * it and lets the setters through, and a depth counter makes sure that only the outermost resume
 * starts it again, so the two calls must be paired.
 */
#include "render/gl_state_cache.h"

#include <cstring>

namespace {

enum CapabilityIndex { kTexture2D, kBlend, kAlphaTest, kPolygonOffsetFill, kCapabilityCount };

// Entries stand in the order of CapabilityIndex, because the same index picks the GL name here and
// the record in Cache::capability.
constexpr GLenum kCapabilities[kCapabilityCount] = {GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST,
                                                    GL_POLYGON_OFFSET_FILL};

struct Colour {
    GLfloat rgba[4] = {};
    bool operator==(const Colour& other) const {
        // A bitwise compare: 0.0 and -0.0 count as different, which costs at most one extra send.
        return std::memcmp(rgba, other.rgba, sizeof rgba) == 0;  // exact values, as sent
    }
};

struct Pair {
    GLenum first = 0;
    GLenum second = 0;
    bool operator==(const Pair&) const = default;
};

struct AlphaFunc {
    GLenum function = GL_ALWAYS;
    GLclampf reference = 0.0f;
    bool operator==(const AlphaFunc&) const = default;
};

struct Offset {
    GLfloat factor = 0.0f;
    GLfloat units = 0.0f;
    bool operator==(const Offset&) const = default;
};

// One piece of state: what the drawing asked for and what GL holds, when that is known.
template <typename T>
struct Tracked {
    T wanted{};
    T actual{};
    bool pending = false;  // wanted was set since the last flush
    bool known = false;    // actual is what GL holds

    // True when GL must be told.
    bool NeedsSending() const { return pending && (!known || !(wanted == actual)); }
    // Call right after the value has gone to GL; it makes that value the one later requests are
    // compared with.
    void Sent() {
        actual = wanted;
        known = true;
        pending = false;
    }
};

struct Cache {
    bool batch = false;
    Tracked<bool> capability[kCapabilityCount];
    Tracked<Pair> blendFunc;
    Tracked<AlphaFunc> alphaFunc;
    Tracked<bool> depthMask;
    Tracked<Offset> polygonOffset;
    Tracked<Colour> colour;
    Tracked<Colour> material;
    GLuint boundTexture = 0;
    bool boundKnown = false;
};

Cache g_cache;
int g_suspendDepth = 0;  // suspensions of a suspended batch (nested ones only count)

int IndexOf(GLenum capability) {
    for (int i = 0; i < kCapabilityCount; ++i)
        if (kCapabilities[i] == capability)
            return i;
    // -1 marks a capability that has no record; SetCapability then bypasses the cache.
    return -1;
}

template <typename T>
void Forget(Tracked<T>& t) {
    // Only GL's side is forgotten. A wanted value that is still pending stays so, and the next
    // flush sends it even if it equals the old copy.
    t.known = false;
}

void ForgetAll() {
    for (auto& c : g_cache.capability)
        Forget(c);
    Forget(g_cache.blendFunc);
    Forget(g_cache.alphaFunc);
    Forget(g_cache.depthMask);
    Forget(g_cache.polygonOffset);
    Forget(g_cache.colour);
    Forget(g_cache.material);
    g_cache.boundKnown = false;
}

void SendCapability(int i, bool enabled) {
    if (enabled)
        glEnable(kCapabilities[i]);
    else
        glDisable(kCapabilities[i]);
}

void SendMaterial(const Colour& c) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c.rgba);
}

}  // namespace

void BeginGlStateBatch() {
    ForgetAll();
    // Requests recorded earlier and not yet flushed are dropped, so the new batch starts with
    // nothing to send.
    for (auto& c : g_cache.capability)
        c.pending = false;
    g_cache.blendFunc.pending = g_cache.alphaFunc.pending = g_cache.depthMask.pending = false;
    g_cache.polygonOffset.pending = g_cache.colour.pending = g_cache.material.pending = false;
    g_cache.batch = true;
}

void EndGlStateBatch() {
    // Must come before the batch flag is cleared, since the flush returns at once outside a batch.
    FlushGlState();
    g_cache.batch = false;
    // A Resume that arrives after the end finds depth 0 and cannot start the batch again.
    g_suspendDepth = 0;
    ForgetAll();
}

bool InGlStateBatch() {
    return g_cache.batch;
}

void FlushGlState() {
    if (!g_cache.batch)
        return;
    // The order among these does not matter to GL: none of them draws, and none reads
    // another.
    for (int i = 0; i < kCapabilityCount; ++i) {
        Tracked<bool>& c = g_cache.capability[i];
        if (c.NeedsSending()) {
            SendCapability(i, c.wanted);
            c.Sent();
        }
        // Cleared also when nothing was sent because the value already matched.
        c.pending = false;
    }
    // The loop's steps for records of other types; `send` makes the GL call for one value.
    auto flush = [](auto& t, auto send) {
        if (t.NeedsSending()) {
            send(t.wanted);
            t.Sent();
        }
        t.pending = false;
    };
    flush(g_cache.blendFunc, [](const Pair& p) { glBlendFunc(p.first, p.second); });
    flush(g_cache.alphaFunc, [](const AlphaFunc& a) { glAlphaFunc(a.function, a.reference); });
    flush(g_cache.depthMask, [](bool w) { glDepthMask(w ? GL_TRUE : GL_FALSE); });
    flush(g_cache.polygonOffset, [](const Offset& o) { glPolygonOffset(o.factor, o.units); });
    flush(g_cache.colour, [](const Colour& c) { glColor4fv(c.rgba); });
    flush(g_cache.material, SendMaterial);
}

void SuspendGlStateBatch() {
    if (g_cache.batch) {
        // Flushed while the batch still runs, so the code that follows finds the requested state
        // in GL.
        FlushGlState();
        g_cache.batch = false;
        g_suspendDepth = 1;
    } else if (g_suspendDepth > 0) {
        ++g_suspendDepth;
    }
}

void ResumeGlStateBatch() {
    // At depth 0 the test stops before the decrement, so the count never goes below 0. Two nested
    // pairs take it through 1, 2, 1, 0, and batching returns only at 0.
    if (g_suspendDepth == 0 || --g_suspendDepth > 0)
        return;
    g_cache.batch = true;
    ForgetAll();
}

void ForgetGlState() {
    ForgetAll();
}

void ForgetBoundTexture() {
    g_cache.boundKnown = false;
}

void ResetGlStateCache() {
    g_cache = Cache{};
    g_suspendDepth = 0;
}

namespace {

template <typename T, typename Send>
void Set(Tracked<T>& t, const T& value, Send send) {
    // A direct send leaves the record untouched, which is why starting or resuming a batch has to
    // forget GL's copy.
    if (!g_cache.batch) {
        send(value);
        return;
    }
    // A later request overwrites an earlier one. If GL holds blending on, and one object turns it
    // off and the next turns it on before a flush, wanted ends equal to actual and no call is
    // made.
    t.wanted = value;
    t.pending = true;
}

}  // namespace

void SetCapability(GLenum capability, bool enabled) {
    const int i = IndexOf(capability);
    if (i < 0) {
        if (enabled)
            glEnable(capability);
        else
            glDisable(capability);
        return;
    }
    Set(g_cache.capability[i], enabled, [i](bool on) { SendCapability(i, on); });
}

void SetBlendFunc(GLenum source, GLenum destination) {
    Set(g_cache.blendFunc, Pair{source, destination},
        [](const Pair& p) { glBlendFunc(p.first, p.second); });
}

void SetAlphaFunc(GLenum function, GLclampf reference) {
    Set(g_cache.alphaFunc, AlphaFunc{function, reference},
        [](const AlphaFunc& a) { glAlphaFunc(a.function, a.reference); });
}

void SetDepthMask(bool writes) {
    Set(g_cache.depthMask, writes, [](bool w) { glDepthMask(w ? GL_TRUE : GL_FALSE); });
}

void SetPolygonOffset(GLfloat factor, GLfloat units) {
    Set(g_cache.polygonOffset, Offset{factor, units},
        [](const Offset& o) { glPolygonOffset(o.factor, o.units); });
}

void SetColour(const GLfloat rgba[4]) {
    Colour c;
    // Copied because the flush may come after the caller's array is gone.
    std::memcpy(c.rgba, rgba, sizeof c.rgba);
    Set(g_cache.colour, c, [](const Colour& v) { glColor4fv(v.rgba); });
}

void SetMaterialAmbientDiffuse(const GLfloat rgba[4]) {
    Colour c;
    std::memcpy(c.rgba, rgba, sizeof c.rgba);
    Set(g_cache.material, c, SendMaterial);
}

void SetBoundTexture(GLuint name) {
    // Sent at once, not at the flush: the wrap modes that follow apply to the bound texture.
    if (g_cache.batch && g_cache.boundKnown && g_cache.boundTexture == name)
        return;
    glBindTexture(GL_TEXTURE_2D, name);
    g_cache.boundTexture = name;
    // Outside a batch the name is not marked as known, since direct GL calls may bind something
    // else before the next batch.
    g_cache.boundKnown = g_cache.batch;
}
