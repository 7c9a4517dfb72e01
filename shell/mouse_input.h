// The mouse messages of the GL surface (client device pixels, y down) and flying mode:
// mouse look, the left button's selection, the right button's drag of the selection, and the
// cursor's capture, hiding and re-centring that go with them. The window procedure routes
// Qt's mouse events here.
#pragma once

void SetFlyingMode(bool on);

void OnMouseMove(int x, int y, bool left, bool right, bool middle, bool shift, bool ctrl);
void OnLeftButtonDown(int x, int y);
void OnLeftButtonUp(int x, int y, bool ctrl);
void OnRightButton(bool down);
void OnMiddleButton(bool down);
