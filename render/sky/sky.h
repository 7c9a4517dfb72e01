// The sky: a dome fan around the camera, a drifting cloud layer over it and the sun point.
#pragma once

// Only when the level has a sky texture; ignores and leaves the depth buffer alone.
void DrawSky();

// True when the level's name is exactly "sum" (same letter case): that level gets a tinted
// dome and its own light colours.
bool IsSumLevel();
