#include "shell/picking.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/log.h"
#include "render/camera.h"
#include "render/render_state.h"
#include "render/scene_pass.h"
#include "scene/instance.h"
#include "scene/scene_lists.h"
#include "scene/view_settings.h"
#include "shell/shell_state.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A hit record: name count, minimum and maximum depth, then the names.
constexpr size_t kHitHeader = 3;

void SetPickInProgress(bool on) {
    GetShellState().pickInProgress = on;
    GetRenderState().pickInProgress = on;
}

}  // namespace

bool FindNearestHit(const uint32_t* buffer, size_t entries, int32_t hitCount, int32_t maxNames,
                    uint32_t* out) {
    if (!buffer || hitCount == 0)
        return false;
    // After an overflow GL reports -1 and the buffer is full: walk what is complete in it.
    const size_t limit = hitCount < 0 ? entries : static_cast<size_t>(hitCount);
    size_t offset = 0;
    bool found = false;
    size_t winner = 0;  // offset of the winning record
    uint32_t winnerDepth = 0;
    for (size_t record = 0; record < limit; ++record) {
        if (entries - offset < kHitHeader)
            break;
        const uint32_t names = buffer[offset];
        if (names > entries - offset - kHitHeader)
            break;  // cut off by the end of the buffer
        const uint32_t minDepth = buffer[offset + 1];
        // Later records win ties: they were drawn later, over the earlier ones.
        if (names == 2 && (!found || minDepth <= winnerDepth)) {
            found = true;
            winner = offset;
            winnerDepth = minDepth;
        }
        offset += kHitHeader + names;
    }
    if (!found)
        return false;
    const uint32_t names = buffer[winner];
    const int32_t copy = out ? std::min<int32_t>(maxNames, static_cast<int32_t>(names)) : 0;
    for (int32_t k = 0; k < copy; ++k) {
        const size_t at = winner + kHitHeader + static_cast<size_t>(k);
        if (at >= entries) {
            // Only complete records compete, so this cannot happen while the walk above
            // keeps to them; should it ever, no name is read from outside the buffer.
            LogMessage("\nERROR: Bad pick offset: %d, from pickbuffer %d %d %d",
                       static_cast<int>(at), static_cast<int>(names),
                       static_cast<int>(buffer[winner + 1]),
                       static_cast<int>(buffer[winner + kHitHeader]));
            out[k] = 0;
        } else {
            out[k] = buffer[at];
        }
    }
    return true;
}

bool PickGL(int32_t x, int32_t y, int32_t maxNames, uint32_t* out) {
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Zeroed first, so a driver that writes less than it reports leaves no old names behind.
    static std::array<GLuint, kPickBufferEntries> buffer;
    buffer.fill(0);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(x, viewport[3] - y, 1.0, 1.0, viewport);
    const double aspect = viewport[3] > 0 ? static_cast<double>(viewport[2]) / viewport[3] : 1.0;
    gluPerspective(kFieldOfViewY, aspect, kNearPlane, kFarPlane);
    ApplyCamera();  // the look-at goes onto the projection; the frustums follow the camera

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    BeginPickNames();
    SetPickInProgress(true);
    glInitNames();
    DrawScene();
    SetPickInProgress(false);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint hits = glRenderMode(GL_RENDER);
    return FindNearestHit(buffer.data(), buffer.size(), hits, maxNames, out);
}

void BoxSelect(float x1, float y1, float x2, float y2, std::vector<Instance*>& hits) {
    const Viewport& v = GetViewport();
    const float width = static_cast<float>(v.width);
    const float height = static_cast<float>(v.height);
    const float tv = static_cast<float>(std::tan(30.0 * kPi / 180.0));
    const float th = static_cast<float>(std::tan(v.aspect * 30.0 * kPi / 180.0));
    const float xa = 2.0f * x1 / width - 1.0f;
    const float xb = 2.0f * x2 / width - 1.0f;
    const float ya = 2.0f * (height - y1) / height - 1.0f;
    const float yb = 2.0f * (height - y2) / height - 1.0f;

    // The view frustum's planes, narrowed to the rectangle; for the whole window they are
    // exactly the view frustum's.
    const Vec3 normals[5] = {
        {-1.0f, std::min(xa, xb) * th, 0.0f},  // left
        {1.0f, -std::max(xa, xb) * th, 0.0f},  // right
        {0.0f, std::min(ya, yb) * tv, -1.0f},  // bottom
        {0.0f, -std::max(ya, yb) * tv, 1.0f},  // top
        {0.0f, -1.0f, 0.0f},                   // back
    };
    const Camera& camera = GetCamera();
    Frustum volume(750.0f);
    for (int i = 0; i < 5; ++i) {
        const Vec3 n = Normalised(CameraRotate(normals[i]));
        volume.planes[i].normal = n;
        volume.planes[i].d = -Dot(n, camera.position);
    }
    volume.sphere.centre = camera.position;
    volume.sphere.radius = volume.SphereRadius();

    const Vec3 forward = CameraRotate(Vec3{0.0f, 1.0f, 0.0f});
    const uint32_t mask = GetViewSettings().categoryMask;
    for (Instance* instance : ObjectList) {
        if ((CategoryBit(instance->category) & mask) == 0)
            continue;
        if (!FrustumContains(volume, instance->sphere.centre, instance->sphere.radius))
            continue;
        // The eye's own object (or one just beside it) is never caught.
        if (Dot(instance->position - camera.position, forward) < 0.5f)
            continue;
        hits.push_back(instance);
    }
}

bool PickSpheres(int32_t x, int32_t y, uint32_t* out) {
    std::vector<Instance*> hits;
    BoxSelect(static_cast<float>(x - 1), static_cast<float>(y - 1), static_cast<float>(x),
              static_cast<float>(y), hits);
    if (hits.empty())
        return false;
    const Vec3& eye = GetCamera().position;
    const Vec3 forward = CameraRotate(Vec3{0.0f, 1.0f, 0.0f});
    Instance* best = nullptr;
    float bestDistance = 1e10f;
    for (Instance* hit : hits) {
        const Vec3 v = hit->position - eye;
        const float e = Length(v) - hit->sphere.radius;
        if (e < bestDistance && Dot(v, forward) > 0.5f) {
            best = hit;
            bestDistance = e;
        }
    }
    if (!best)
        return false;
    // The same kind of name a selection-mode pick gives, so the caller maps both alike.
    BeginPickNames();
    out[0] = PickNameFor(best);
    out[1] = 0;
    return true;
}
