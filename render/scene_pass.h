// One frame of the level in 3D: light colours for the "sum" level, fog, the sky, the
// terrain (or the terrain objects), every visible object of the enabled categories with
// distance and size culling, the position markers and the selection highlight.
//
// The caller has set the projection, the camera, both frustums and the light positions,
// with depth testing on. The picking pass calls the same pass with the pick flag set, so
// it considers exactly the objects that the picture shows.
#pragma once

struct Instance;

void DrawScene();

// Its steps (only DrawScene calls them; tests call them one by one).
void DrawTerrainObjects();
void DrawObjects();
void DrawPositions();
void DrawSelectionHighlight();

// The culling rules of DrawObjects for one instance (category mask aside): distance to the
// view sphere, the size rules and the view frustum, in that order.
bool ObjectPassesCulling(const Instance& instance);
