// Setting up and tearing down the level's terrain during the level load and unload.
#pragma once

// Level load, after the scene build: sets up the off-screen target, allocates the height
// field and, unless "Freeze Update" is on, centres it on the camera and builds it (the
// window title says so); then makes the quadtree root.
void InitTerrain();
// Level unload: logs its banner, deletes the quadtree, empties the terrain groups and frees
// the height field.
void KillTerrain();
