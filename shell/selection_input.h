// What the mouse does to the selection: the left button's click or drag rectangle, the
// right button's drag that moves or turns the selection, and the keypad's scaling.
//
// The mouse messages and the keypad's commands call these; they have already checked the
// conditions of each message (outside flying mode, a primary for the right drag, the
// skipped move after a cursor jump) and wrap the cursor after a right drag themselves.
#pragma once

// Left button released at the current cursor: a drag rectangle when the cursor left the
// drag start, else a click (sphere pick with "Alternate selection", else a GL pick).
void FinishSelection(bool ctrl);

// Right-button drag by (dx, dy) client pixels. With Shift the primary turns (only while one
// object is selected): dx about z, dy about y, or about x with Ctrl. Without Shift every
// member moves in the view: sideways with dx, away from the eye with -dy (up with Ctrl).
// The whole drag, from its first move to EndRightDrag, is one step of the edit history.
void RightDrag(float dx, float dy, bool shift, bool ctrl);
// The right button went up (or the focus went away): the drag's step closes.
void EndRightDrag();

// The one selected object's scale times `factor` (nothing unless exactly one is selected).
void ScaleSelected(double factor);
