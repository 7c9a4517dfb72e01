#include "render/scene_pass.h"

#include <GL/gl.h>

#include <vector>

#include "render/camera.h"
#include "render/gl_state_cache.h"
#include "render/model/model_draw.h"
#include "render/render_state.h"
#include "render/sky/sky.h"
#include "render/static_batches.h"
#include "render/terrain/terrain_mesh.h"
#include "scene/instance.h"
#include "scene/instance_bounds.h"
#include "scene/level_state.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/view_settings.h"

namespace {

void SetSumLightColours() {
    const float* fog = GetLevelState().fogColour;
    const GLfloat diffuse1[4] = {0.7f * fog[0] + 0.07f, 0.7f * fog[1] + 0.07f, 0.7f * fog[2], 1.0f};
    const GLfloat ambient[4] = {0.25f, 0.25f, 0.32f, 1.0f};
    const GLfloat diffuse2[4] = {diffuse1[0] * 0.3f, diffuse1[1] * 0.3f, diffuse1[2] * 0.3f, 1.0f};
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse2);
    glLightfv(GL_LIGHT2, GL_AMBIENT, ambient);
}

// Each object's position, bounding sphere and category, in ObjectList order, in one array:
// the tests that turn most objects of a large level away read these instead of every
// instance (a cache miss each). Taken again whenever the list or any placement changed (an
// object's category is given when it is made, and stays).
struct CullRecord {
    Vec3 position;
    float radius = 0.0f;
    Vec3 centre;
    uint32_t categoryBit = 0;
};

struct CullCopy {
    std::vector<CullRecord> records;
    std::vector<Instance*> list;  // the ObjectList the records were taken from
    uint32_t boundsSerial = 0;
};

CullCopy g_cull;

const std::vector<CullRecord>& CullRecords() {
    const uint32_t serial = InstanceBoundsSerial();
    if (serial != g_cull.boundsSerial || g_cull.list != ObjectList) {
        g_cull.list = ObjectList;
        g_cull.boundsSerial = serial;
        g_cull.records.resize(ObjectList.size());
        for (size_t i = 0; i < ObjectList.size(); ++i)
            g_cull.records[i] = {ObjectList[i]->position, ObjectList[i]->sphere.radius,
                                 ObjectList[i]->sphere.centre,
                                 CategoryBit(ObjectList[i]->category)};
    }
    return g_cull.records;
}

// The rules of ObjectPassesCulling that read only the distance and the radius: the view
// sphere and the size rules.
bool NearAndLargeEnough(float d, float r, float viewRadius) {
    if (d - r > viewRadius)
        return false;
    if (d > 10.0f && d * 0.02f > r)
        return false;
    if (d > 500.0f && d * 0.07f > r)
        return false;
    if (d > 200.0f && d * 0.04f > r)
        return false;
    if (d * 0.01f > r)
        return false;
    return true;
}

}  // namespace

void DrawScene() {
    const ViewSettings& view = GetViewSettings();
    if (IsSumLevel())
        SetSumLightColours();
    if (view.fog) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_EXP);
        glFogf(GL_FOG_DENSITY, 0.0035f);
        glFogfv(GL_FOG_COLOR, GetLevelState().fogColour);
        glHint(GL_FOG_HINT, GL_DONT_CARE);
    }
    DrawSky();
    if (view.fog) {
        glFogi(GL_FOG_MODE, GL_EXP2);
        glFogf(GL_FOG_DENSITY, 0.0022f);
    }
    if (view.drawTerrainObjects)
        DrawTerrainObjects();
    else
        DrawTerrain();
    glLineWidth(2.0f);
    DrawObjects();
    if (!GetRenderState().pickInProgress && GetSelection().primary && view.hiliteSelection)
        DrawSelectionHighlight();
    if (view.fog)
        glDisable(GL_FOG);
}

void DrawTerrainObjects() {
    const Vec3& camera = GetCamera().position;
    BeginGlStateBatch();
    BeginModelArrays();
    for (auto& [height, group] : TerrainGroups) {
        for (Instance* instance : group) {
            const BoundingSphere& s = instance->sphere;
            if (!FrustumContains(ViewFrustum(), s.centre, s.radius))
                continue;
            if (Length(instance->position - camera) * 0.04f > s.radius)
                continue;
            DrawInstance(*instance);
        }
    }
    EndModelArrays();
    EndGlStateBatch();
}

bool ObjectPassesCulling(const Instance& instance) {
    const float d = Length(instance.position - GetCamera().position);
    const float r = instance.sphere.radius;
    return NearAndLargeEnough(d, r, ViewFrustum().SphereRadius()) &&
           FrustumContains(ViewFrustum(), instance.sphere.centre, r);
}

void DrawObjects() {
    const uint32_t mask = GetViewSettings().categoryMask;
    glEnable(GL_CULL_FACE);
    // One object's closing state and the next one's opening state mostly cancel out: only
    // what differs is sent (the state every triangle meets stays the same).
    BeginGlStateBatch();
    BeginModelArrays();
    const std::vector<CullRecord>& records = CullRecords();
    const Vec3 camera = GetCamera().position;
    const float viewRadius = ViewFrustum().SphereRadius();
    // Picking needs each object's own names: no pre-placed buffers there.
    const bool buffered = StaticBatchingOn() && !GetRenderState().pickInProgress;
    if (buffered)
        BeginStaticBatches();
    const Frustum& frustum = ViewFrustum();
    // The objects that pass, first (the category and ObjectPassesCulling's rules, on the
    // copy); then drawn in list order, each one's memory asked for a few objects ahead, as
    // they lie scattered over a large level's list.
    std::vector<uint32_t> passed;
    for (size_t i = 0; i < records.size(); ++i) {
        const CullRecord& c = records[i];
        if ((c.categoryBit & mask) != 0 &&
            NearAndLargeEnough(Length(c.position - camera), c.radius, viewRadius) &&
            FrustumContains(frustum, c.centre, c.radius))
            passed.push_back(static_cast<uint32_t>(i));
    }
    constexpr size_t kAhead = 4;
    for (size_t k = 0; k < passed.size(); ++k) {
        if (k + kAhead < passed.size()) {
            const Instance* ahead = ObjectList[passed[k + kAhead]];
            const char* bytes = reinterpret_cast<const char*>(ahead);
            for (size_t line = 0; line < sizeof(Instance); line += 64)
                __builtin_prefetch(bytes + line);
            if (buffered)
                PrefetchStaticBatch(passed[k + kAhead]);
        }
        const size_t i = passed[k];
        Instance* instance = ObjectList[i];
        if (buffered) {
            if (TakeIntoStaticBatch(i, *instance))
                continue;
            FlushStaticBatchesBefore(*instance);
        }
        DrawInstance(*instance);
    }
    if (buffered)
        EndStaticBatches();
    EndModelArrays();
    EndGlStateBatch();
    glDisable(GL_CULL_FACE);
    if (GetViewSettings().showPositions)
        DrawPositions();
}

void DrawPositions() {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_POINT_SMOOTH);
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    for (const auto& instance : Instances) {
        const BoundingSphere& s = instance->sphere;
        if (!FrustumContains(FarFrustum(), s.centre, s.radius))
            continue;
        if (instance->nonVisible)
            glColor3f(0.0f, 1.0f, 0.0f);
        else
            glColor3f(1.0f, 0.0f, 0.0f);
        const Vec3& p = instance->position;
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
    glPopAttrib();
    glEnable(GL_DEPTH_TEST);
}
