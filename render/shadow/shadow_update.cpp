// The per-frame shadow step: who is a candidate, who holds a texture, which textures are
// rendered again.
#include <GL/gl.h>

#include <algorithm>

#include "render/camera.h"
#include "render/offscreen.h"
#include "render/render_state.h"
#include "render/shadow/shadow.h"
#include "render/shadow/shadow_texture.h"
#include "scene/instance.h"
#include "scene/scene_lists.h"
#include "scene/view_settings.h"

namespace {

float CameraDistance(const Instance& instance) {
    return Length(instance.position - GetCamera().position);
}

void TakeTexture(Instance& instance) {
    if (instance.shadowTexture == nullptr)
        return;
    GetShadowTexturePool().Release(instance.shadowTexture);
    instance.shadowTexture = nullptr;
}

// Big enough on screen to be worth a texture, and meant to take part in shadows at all.
bool Qualifies(const Instance& instance, float distance) {
    return kShadowMinRadiusPerDistance * distance <= instance.sphere.radius &&
           instance.castsShadow != 0;
}

// First pass: textures go back from receivers that no longer qualify, are too far, or fall
// beyond the nearest 30.
void ReleaseLostReceivers(const std::vector<float>& distances) {
    int32_t counted = 0;
    for (size_t k = 0; k < ShadowCandidates.size(); ++k) {
        Instance& c = *ShadowCandidates[k];
        const float d = distances[k];
        const bool qualifies = Qualifies(c, d);
        if (qualifies)
            ++counted;
        if (c.shadowTexture != nullptr &&
            (!qualifies || d > kShadowReceiverDistance || counted > kMaxShadowReceivers))
            TakeTexture(c);
    }
}

// Second pass: the nearest qualifying receivers get a texture, and dirty ones are rendered.
void RenderReceivers(const std::vector<float>& distances) {
    ShadowState& state = GetShadowState();
    int32_t counted = 0;
    for (size_t k = 0; k < ShadowCandidates.size() && counted < kMaxShadowReceivers; ++k) {
        Instance& c = *ShadowCandidates[k];
        const float d = distances[k];
        if (!Qualifies(c, d))
            continue;
        if (d > kShadowReceiverDistance)
            break;
        if (c.shadowTexture == nullptr) {
            c.shadowTexture = GetShadowTexturePool().Acquire();
            c.shadowDirty = 1;
        }
        ++counted;
        if (c.shadowDirty) {
            RenderShadowTexture(c);
            c.shadowDirty = 0;
            ++state.texturesRendered;
        }
    }
}

}  // namespace

void RebuildShadowCandidates() {
    ShadowCandidates.clear();
    std::vector<std::pair<float, Instance*>> near;
    for (Instance* instance : ObjectList) {
        const float d = CameraDistance(*instance);
        if (!instance->nonVisible && d < kShadowCandidateDistance) {
            near.emplace_back(d, instance);
        } else if (instance->shadowTexture != nullptr) {
            // A receiver that left the candidates (a jump of the camera, or an object made
            // non-visible) would otherwise keep its texture, and be drawn shadowed, for as
            // long as it stays away.
            TakeTexture(*instance);
        }
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ShadowCandidates.reserve(near.size());
    for (const auto& [d, instance] : near)
        ShadowCandidates.push_back(instance);
}

void RenderObjectShadows() {
    ShadowState& state = GetShadowState();
    if (!GetViewSettings().objectShadows) {
        if (state.shadowsRendered) {
            for (Instance* c : ShadowCandidates)
                TakeTexture(*c);
            state.shadowsRendered = false;
        }
        return;
    }
    state.shadowsRendered = true;

    std::vector<float> distances;
    distances.reserve(ShadowCandidates.size());
    for (const Instance* c : ShadowCandidates)
        distances.push_back(CameraDistance(*c));

    BeginOffscreen();
    // The target keeps its own state between uses, as a context of its own would: the
    // terrain update left back-face culling on there, so casters' faces turned away from the
    // light add nothing. Switching to the target starts from the window's state here, where
    // the scene pass has just turned culling off, so it is set again.
    glEnable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -200.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    ReleaseLostReceivers(distances);
    RenderReceivers(distances);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    EndOffscreen();
}

void UpdateShadows() {
    GetShadowState().texturesRendered = 0;
    if (GetRenderState().pickInProgress)
        return;
    RebuildShadowCandidates();
    if (GetOffscreenState().shadowsPossible)
        RenderObjectShadows();
}
