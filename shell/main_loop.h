// Start-up, the main loop and shutdown of the window program.
#pragma once

#include <string>

// Steps of start-up after the log is open: start directory, the first window, flying mode
// off, the frustums. False when the first window cannot be created.
bool StartUp();
// One pass of the loop with no event waiting: frame, swap, keyboard flying, Alt+F4,
// Alt+Enter and the display-mode switch.
void IdlePass();
// Runs the loop until the quit message: events first, then a frame whenever none is waiting
// and the window can be seen; while it is minimised or hidden the loop waits for events.
void RunMainLoop();
// True when a frame drawn now would be seen: the window is not minimised and is on screen.
bool WindowShowsFrames();
// The shutdown order; returns the quit message's exit code.
int ShutDown();
// Numbers are printed the C way whatever the desktop's locale (call after QApplication,
// which takes the locale from the environment).
void ResetNumericLocale();
// The whole program from the log's banner to shutdown (the entry point's body). A level
// named by `levelSwp` is opened once the window is up; `useDefaults` skips its Level Load
// Options dialog.
int RunGrellView(const std::string& levelSwp = std::string(), bool useDefaults = false);
