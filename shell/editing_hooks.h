// Connects the Edit commands (delete, duplicate, warp) and "Save Level" to the window's
// command hooks, and gives the editing code what it needs from above the scene: the
// level's block file, the terrain height and the viewer.
#pragma once

void ConnectEditingHooks();
