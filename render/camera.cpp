/*
 * Holds the one camera, its viewport and two culling frustums, moves the camera from mouse and
 * keyboard input, and hands its view to OpenGL. Input steps change position, angles and speed;
 * ApplyCamera then sets the view and rebuilds both frustums from that state and the viewport's
 * aspect. Culling tests therefore reflect the camera as of the last rebuild, not later moves. With
 * both angles at zero the viewer looks along +Y, with +Z up and +X to the right.
 */
#include "render/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "scene/view_settings.h"
#include "support/matrix3.h"

namespace {

Camera g_camera;
Viewport g_viewport;
Frustum g_viewFrustum(750.0f);
Frustum g_farFrustum(1050.0f);

constexpr double kPi = 3.14159265358979323846;

void AddScaled(Vec3& p, const Vec3& dir, float s) {
    p.x += dir.x * s;
    p.y += dir.y * s;
    p.z += dir.z * s;
}

// Virtual-key codes the keyboard flying reads.
constexpr int kVkSpace = 0x20;

}  // namespace

Camera& GetCamera() {
    return g_camera;
}
void ResetCamera() {
    g_camera = Camera{};
}

Viewport& GetViewport() {
    return g_viewport;
}
void ResetViewport() {
    g_viewport = Viewport{};
}

void StoreViewportSize(int32_t width, int32_t height) {
    // A height of zero would make the aspect a division by zero. 640 by 480 gives about 1.33.
    if (height == 0)
        height = 1;
    g_viewport.width = width;
    g_viewport.height = height;
    g_viewport.aspect = static_cast<float>(width) / static_cast<float>(height);
}

// Pitch must be applied before yaw: the tilt is about the viewer's own X axis, and the turn about
// the vertical then carries it along.
Vec3 CameraRotate(const Vec3& v) {
    Vec3 out = v;
    Matrix3 m;
    SetRotationX(m, g_camera.pitch);
    Transform(m, out);
    SetRotationZ(m, g_camera.yaw);
    Transform(m, out);
    return out;
}

void CameraBasis(Vec3& forward, Vec3& up, Vec3& right) {
    forward = CameraRotate(Vec3{0.0f, 1.0f, 0.0f});
    up = CameraRotate(Vec3{0.0f, 0.0f, 1.0f});
    right = CameraRotate(Vec3{1.0f, 0.0f, 0.0f});
}

bool CullPlane::Touches(const Vec3& c, float r) const {
    // Normals point out of the view, so the sum is the distance outside the plane. A sphere is
    // rejected only when that exceeds its radius, which requires a unit normal.
    return Dot(normal, c) + d <= r;
}

bool CullSphere::Touches(const Vec3& c, float r) const {
    // In double: the unset sphere sits at 1e20, whose square does not fit a float.
    const double dx = static_cast<double>(c.x) - centre.x;
    const double dy = static_cast<double>(c.y) - centre.y;
    const double dz = static_cast<double>(c.z) - centre.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= static_cast<double>(r) + radius;
}

// One shape that the object does not touch is enough to reject it. Merely touching all six counts
// as inside, so objects crossing an edge are kept.
bool FrustumContains(const Frustum& frustum, const Vec3& centre, float radius) {
    const CullShape* shapes[6] = {&frustum.sphere,    &frustum.planes[0], &frustum.planes[1],
                                  &frustum.planes[2], &frustum.planes[3], &frustum.planes[4]};
    for (const CullShape* shape : shapes) {
        if (!shape->Touches(centre, radius))
            return false;
    }
    return true;
}

Frustum& ViewFrustum() {
    return g_viewFrustum;
}
Frustum& FarFrustum() {
    return g_farFrustum;
}

void ResetFrustums() {
    // The ranges repeat those of the definitions at the top and must change with them.
    g_viewFrustum = Frustum(750.0f);
    g_farFrustum = Frustum(1050.0f);
}

void RebuildFrustum(Frustum& frustum) {
    const float tv = static_cast<float>(std::tan(30.0 * kPi / 180.0));
    const float th = static_cast<float>(std::tan(g_viewport.aspect * 30.0 * kPi / 180.0));
    const Vec3 normals[5] = {
        {1.0f, -th, 0.0f},   // right
        {-1.0f, -th, 0.0f},  // left
        {0.0f, -tv, 1.0f},   // top
        {0.0f, -tv, -1.0f},  // bottom
        {0.0f, -1.0f, 0.0f}  // back: nothing behind the viewer
    };
    for (int i = 0; i < 5; ++i) {
        // The normals are built in view space, turned with the camera and scaled to unit length,
        // since the slopes make them longer than 1.
        const Vec3 n = Normalised(CameraRotate(normals[i]));
        frustum.planes[i].normal = n;
        // This puts the plane through the camera. Unrotated at y = 5, the back plane has normal
        // (0, -1, 0) and d = 5; a point at y = 3 gives -3 + 5 = 2, two units behind.
        frustum.planes[i].d = -Dot(n, g_camera.position);
    }
    frustum.sphere.centre = g_camera.position;
    frustum.sphere.radius = frustum.SphereRadius();
}

void RebuildFrustums() {
    RebuildFrustum(g_viewFrustum);
    RebuildFrustum(g_farFrustum);
}

void ApplyCamera() {
    const Vec3 forward = CameraRotate(Vec3{0.0f, 1.0f, 0.0f});
    const Vec3& p = g_camera.position;
    gluLookAt(p.x, p.y, p.z, p.x + forward.x, p.y + forward.y, p.z + forward.z, 0.0, 0.0, 1.0);
    // While frozen, the frustums keep their last planes although the view itself goes on moving.
    if (!GetViewSettings().freezeFrustum)
        RebuildFrustums();
}

void MouseLookStep(float dx, float dy, bool shift) {
    Vec3 forward, up, right;
    CameraBasis(forward, up, right);
    if (shift) {
        // With shift the mouse moves the camera instead of turning it, by an amount that grows
        // with the flying speed.
        AddScaled(g_camera.position, forward, -(g_camera.speed * 0.005f * dy));
        AddScaled(g_camera.position, right, g_camera.speed * 0.005f * dx);
        return;
    }
    g_camera.yaw += 0.4f * dx;
    // The limit stops just short of vertical, where the view direction would be parallel to the
    // fixed up vector given to gluLookAt and leave the view undefined.
    g_camera.pitch = std::clamp(g_camera.pitch + 0.4f * dy, -89.9f, 89.9f);
}

void ApplyKeyboardMovement(const uint8_t keyDown[256], bool ctrlDown, bool helpVisible,
                           float frameTime) {
    Vec3 forward, up, right;
    CameraBasis(forward, up, right);
    // Long frames count as 0.1 at most, so a stall does not throw the camera far: at speed 10 one
    // call moves forward by at most 1.
    const float step = std::min(frameTime, 0.1f) * g_camera.speed;
    // The keys add up: W and S cancel out, while Space and Q together climb twice as fast.
    if (!ctrlDown) {
        Vec3& p = g_camera.position;
        if (keyDown['W'])
            AddScaled(p, forward, step);
        if (keyDown['S'])
            AddScaled(p, forward, -step);
        if (keyDown['X'])
            AddScaled(p, forward, -step);
        if (keyDown['A'])
            AddScaled(p, right, -(step * 0.6f));
        if (keyDown['D'])
            AddScaled(p, right, step * 0.6f);
        if (keyDown[kVkSpace])
            AddScaled(p, up, step);
        if (keyDown['Q'])
            AddScaled(p, up, step);
        if (keyDown['Z'])
            AddScaled(p, up, -step);
    }
    if (!helpVisible) {
        static const float kSpeeds[6] = {0.33f, 1.0f, 3.3f, 10.0f, 33.0f, 200.0f};
        for (int i = 0; i < 6; ++i) {
            // Keys '1' to '6' select the entries in order; with several held, the highest wins.
            // The step above is already computed, so a new speed takes effect from the next call.
            if (keyDown['1' + i])
                g_camera.speed = kSpeeds[i];
        }
    }
}
