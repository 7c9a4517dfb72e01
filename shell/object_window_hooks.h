// Connects the object window (its edit box, its buttons and the V report) and the camera
// to the script-value and jump logic below the window.
#pragma once

// Sets the FrameHooks for the V report and the window's three buttons, and installs what
// the logic asks of the window and the camera. Call once at start-up, after
// ConnectDefaultHooks.
void ConnectObjectWindowHooks();
