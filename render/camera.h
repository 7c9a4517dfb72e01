// The viewer's eye: position, heading (yaw) and pitch in a Z-up world, the flying speed,
// the per-frame view transform, and the two culling volumes rebuilt from it each frame.
//
// Angles are degrees. In camera space x points right, y forward and z up; at yaw 0 and
// pitch 0 the camera looks along world +Y. A positive pitch looks down, a positive yaw
// turns towards +X. The window's mouse and key handling steer it; the scene, terrain and
// shadow drawing read the culling volumes.
#pragma once

#include <cstdint>

#include "support/vec3.h"

struct Camera {
    Vec3 position{9.0f, -3.0f, 5.0f};
    float yaw = 0.0f;    // unbounded; the trigonometric tables wrap it
    float pitch = 0.0f;  // kept within -89.9 ... 89.9 by mouse look
    float speed = 3.3f;
    bool flying = false;  // flying mode: the mouse turns the camera without a button
};

Camera& GetCamera();
void ResetCamera();

// Projection constants (vertical field of view in degrees, near and far planes).
constexpr float kFieldOfViewY = 60.0f;
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 1050.0f;

// The GL picture's size in pixels. The window sets it on every resize; the culling volumes,
// the HUD and picking read it. The height is never 0.
struct Viewport {
    int32_t width = 1;
    int32_t height = 1;
    float aspect = 1.0f;  // width / height
};

Viewport& GetViewport();
void ResetViewport();
// Stores a new size: a height of 0 becomes 1, aspect = width / height. No GL call.
void StoreViewportSize(int32_t width, int32_t height);

// The camera's unit axes in world space: (0,1,0), (0,0,1) and (1,0,0) through CameraRotate.
void CameraBasis(Vec3& forward, Vec3& up, Vec3& right);
// Rotates `v` by the pitch about X, then by the yaw about Z (table-driven).
Vec3 CameraRotate(const Vec3& v);

// A culling shape answers whether a bounding sphere (centre, radius) touches it.
class CullShape {
public:
    virtual ~CullShape() = default;
    virtual bool Touches(const Vec3& centre, float radius) const = 0;
};

// normal . p + d = 0 on the plane; the normal points out of the volume.
class CullPlane : public CullShape {
public:
    Vec3 normal{0.0f, 0.0f, 0.0f};
    float d = 0.0f;
    bool Touches(const Vec3& centre, float radius) const override;
};

class CullSphere : public CullShape {
public:
    Vec3 centre{1e20f, 1e20f, 1e20f};
    float radius = 0.0f;
    bool Touches(const Vec3& centre, float radius) const override;
};

// Five planes through the camera (right, left, top, bottom, back) and a distance sphere.
// Before its first rebuild nothing is inside it.
class Frustum {
public:
    explicit Frustum(float sphereRadius) : sphereRadius_(sphereRadius) {}
    float SphereRadius() const { return sphereRadius_; }

    CullSphere sphere;
    CullPlane planes[5];

private:
    float sphereRadius_;
};

// The sphere first, then planes 0 to 4; the first failing test gives false.
bool FrustumContains(const Frustum& frustum, const Vec3& centre, float radius);

// viewFrustum (sphere radius 750): objects and terrain objects.
Frustum& ViewFrustum();
// farFrustum (sphere radius 1050): the terrain mesh, terrain texture residency, the scene.
Frustum& FarFrustum();
// Both back to the state before their first rebuild (nothing inside).
void ResetFrustums();

// Rebuilds `frustum` from the current camera and the viewport's aspect. The horizontal
// half-angle is taken as aspect x 30 degrees (a slightly wider volume than the picture).
void RebuildFrustum(Frustum& frustum);
// Rebuilds both frustums.
void RebuildFrustums();

// With the model-view matrix selected and reset: the look-at from the camera (target =
// position + forward, up = +Z), then the frustums unless "Freeze Frustrum" is on.
void ApplyCamera();

// Mouse steering by a cursor movement (client pixels, y down): with Shift the camera pans
// (up flies forward, right slides right), otherwise it turns by 0.4 degree per pixel with
// the pitch clamped. The caller handles the skipped first move and the cursor re-centring.
void MouseLookStep(float dx, float dy, bool shift);

// Keyboard flying for one idle pass. `keyDown` holds 256 flags by virtual-key code. The
// step is min(frameTime, 0.1) x speed; W forward, S and X back, A and D sideways at 0.6 of
// the step, Space and Q up, Z down, each held key separately; nothing moves while Ctrl is
// held. With the help overlay hidden, the number keys 1-6 set the speed (highest wins).
void ApplyKeyboardMovement(const uint8_t keyDown[256], bool ctrlDown, bool helpVisible,
                           float frameTime);
