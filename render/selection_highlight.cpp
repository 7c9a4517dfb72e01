// The wireframe highlight of the selected objects, the picked face of the primary one and
// its axes.
#include <GL/gl.h>

#include "levelfiles/model.h"
#include "render/model/model_draw.h"
#include "render/scene_pass.h"
#include "scene/instance.h"
#include "scene/selection.h"

namespace {

void DrawFace(const Model& model, const ModelFace& face) {
    glBegin(GL_TRIANGLES);
    for (uint32_t index : face.vertex) {
        const Vec3& p = model.vertices[index].position;
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
}

// Red x, green y and blue z, each 0.2 long in model space, so they follow the object's transform.
void DrawAxes() {
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.2f, 0.0f, 0.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.2f, 0.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.2f);
    glEnd();
}

}  // namespace

void DrawSelectionHighlight() {
    const Selection& selection = GetSelection();
    // The pop at the end brings back the fill mode, offsets and enables changed below.
    glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Negative offsets pull the lines towards the viewer, so they do not flicker against the same
    // faces drawn filled.
    glPolygonOffset(-1.1f, -2.0f);
    glEnable(GL_POLYGON_OFFSET_LINE);
    for (Instance* instance : selection.members) {
        if (instance == nullptr || instance->model == nullptr)
            continue;
        const Model& model = *instance->model;
        const bool primary = instance == selection.primary;
        glPushMatrix();
        ApplyInstanceTransform(*instance);
        if (primary) {
            glLineWidth(1.5f);
            glColor3f(1.0f, 0.6f, 0.85f);
        } else {
            glLineWidth(1.0f);
            glColor3f(1.0f, 0.5f, 0.8f);
        }
        for (const ModelFace& face : model.faces)
            DrawFace(model, face);
        if (primary) {
            // This face was already outlined in the loop above; the stronger offset and wider line
            // bring its second outline to the front.
            glPolygonOffset(-2.0f, -4.0f);
            glColor3f(1.0f, 0.8f, 0.8f);
            glLineWidth(2.5f);
            const int32_t picked = selection.pickedTriangle;
            // A negative index draws no face, nor does one past the end: with 12 faces, 0 to 11
            // are accepted.
            if (picked >= 0 && static_cast<size_t>(picked) < model.faces.size())
                DrawFace(model, model.faces[static_cast<size_t>(picked)]);
            // Without the depth test the axes show through the object; it is switched on again at
            // once for the members that follow.
            glDisable(GL_DEPTH_TEST);
            DrawAxes();
            glEnable(GL_DEPTH_TEST);
        }
        glPopMatrix();
    }
    glPopAttrib();
}
