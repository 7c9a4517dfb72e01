// What the frame hands down to the drawing code: the frame's clock, whether the scene is
// being drawn for picking, and the pick names handed out during that pass.
//
// The window (or the headless tool) writes the clock and the pick flag before each pass;
// the model, scene and terrain drawing only read them. Pick names identify the instance a
// hit belongs to: DrawInstance asks for one per drawn instance while picking, and the
// picking code maps a hit's name back with PickedInstance.
#pragma once

#include <cstdint>
#include <vector>

struct Instance;

struct RenderState {
    double frameClock = 0.0;      // seconds at the start of the frame (scrolling, clouds)
    bool pickInProgress = false;  // the scene is being drawn in selection mode
    // Instances named in the current picking pass; name n is pickNames[n - 1] (0 is never
    // handed out, so a zero in a hit record cannot be mistaken for an instance).
    std::vector<Instance*> pickNames;
};

RenderState& GetRenderState();
void ResetRenderState();

// Forgets the names of the last picking pass (call before drawing one).
void BeginPickNames();
// The pick name of `instance` in this pass (a new one per call).
uint32_t PickNameFor(Instance* instance);
// The instance a pick name was handed out for in this pass, or null.
Instance* PickedInstance(uint32_t name);
