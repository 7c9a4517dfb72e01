// The two text descriptions of a placed object: the object window's (key B) and the
// debugger output's (when a click selects it).
#pragma once

struct Instance;

// Appends the instance's number, name, placement and its model's description to the object
// window.
void DescribeInstance(const Instance& instance);

// Sends the instance's number, name, model and placement to the debugger output.
void LogInstance(const Instance& instance);
