// What the window calls in the parts of the program that draw and edit the level. Each hook
// is empty until the code behind it is connected (ConnectDefaultHooks does it for the parts
// that exist); an empty hook does nothing and an empty query answers "nothing there".
#pragma once

#include <functional>
#include <string>

struct FrameHooks {
    // The level state machine's load step (the level load reports its own failures).
    std::function<void()> initModels;
    // Shutdown: frees the level.
    std::function<void()> killModels;
    // Per frame, while a level is running.
    std::function<void()> terrainUpdate;
    std::function<void()> shadowUpdate;
    std::function<void()> drawScene;

    // Commands.
    std::function<void()> saveLevel;
    std::function<void(const std::string& path)> exportSelection3ds;
    std::function<void()> exportLevelInfo;
    std::function<void()> deleteSelection;
    std::function<void()> duplicateSelection;
    std::function<void()> warpSelection;
    std::function<void(double factor)> scaleSelection;  // only with exactly one member
    // The object window's reports of the primary selection (B and V keys).
    std::function<void()> printObjectReport;
    std::function<void()> printValueReport;

    // Mouse: finishing a click or drag selection, and the right-button drag.
    std::function<void(bool ctrl)> finishSelection;
    std::function<void(float dx, float dy, bool shift, bool ctrl)> rightDrag;

    // The object window's buttons.
    std::function<void()> jumpToNamedObject;
    std::function<void()> jumpToPrevious;
    std::function<void()> applyValues;
};

FrameHooks& GetFrameHooks();
void ResetFrameHooks();
// Connects the hooks to the parts of the program that are built (level load and unload,
// the object reports, the 3DS export).
void ConnectDefaultHooks();
