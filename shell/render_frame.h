// One frame, by the level state: the "Loading..." frame, the load itself, then the 3D
// picture with its 2D overlay.
#pragma once

// Always true; the main loop would end on false.
bool RenderFrame();
// The overlay drawn over the picture: drag rectangle, HUD labels, help (2D projection set).
void DrawOverlay();
// The level load the loading frame's next frame runs: the real one (InitModels), unless a
// test puts its own in; nullptr puts the real one back.
void SetLevelLoader(void (*load)());
// Where each frame reads its clock (the clouds' drift, scrolling textures): Seconds(), unless
// a test that compares pictures puts in a clock that stands still; nullptr puts Seconds() back.
void SetFrameClock(double (*clock)());
