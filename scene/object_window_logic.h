// What the object window does with script values: printing an object's values, applying the
// edited text back to its group, and moving the camera to look at an object (the jump buttons
// are in object_jump).
//
// The window's edit box, its message-box owner and the camera belong to the layers above;
// they are reached through ObjectWindowHooks, which the shell installs. Until it does, the
// text reads as empty, nothing is highlighted and the camera does not move.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/vec3.h"

struct Instance;

struct ObjectWindowHooks {
    // The edit box's whole text and its selected part, both with "\r\n" line ends.
    std::function<std::string()> windowText;
    std::function<std::string()> selectedText;
    // Selects characters [from, to) of the edit box (positions as in windowText).
    std::function<void(size_t from, size_t to)> selectText;
    // The camera's forward direction, and moving the camera (its angles stay).
    std::function<Vec3()> cameraForward;
    std::function<void(const Vec3& position)> setCameraPosition;
};
void SetObjectWindowHooks(ObjectWindowHooks hooks);

// Appends the instance's script values to the object window ("No valuetable entry ..." when
// it has none) and scrolls to the top. One print holds at most 4095 characters, so a very
// long group is shown cut; ApplyValues then refuses to apply it.
void PrintValueTable(const Instance& instance);

// Parses the object window's text and, when it is a group of the instance's group name,
// replaces the instance's group with it and prints the new values. Any failure reports in a
// message box, highlights where a parse failed, and changes nothing.
void ApplyValues(Instance& instance);

// Where the camera goes to look at `instance` along `forward`: three bounding radii before
// its position.
Vec3 JumpPosition(const Instance& instance, const Vec3& forward);
// Moves the camera to JumpPosition along its own forward direction.
void JumpTo(const Instance& instance);

// The edit box's selected text (empty until the shell installs its hooks).
std::string SelectedObjectWindowText();

// Forgets the installed hooks and what the last print was.
void ResetObjectWindowLogic();
