// The text form of script values, as the object window shows them.
//
// A node is printed as its type keyword, its name, " = " and its value, each node on a new
// line indented by four spaces per nesting depth; a group's members follow its "{" and its
// closing "}" stands on its own line at the group's indentation:
//
//     group ObjectName = {
//         string Class = "CInstance"
//         float Diffuse = 0.500000
//     }
//
// Floats have six decimals and a "." whatever the process locale, unless six decimals would
// not read back as the same float: then the shortest text that does ("0.12345679",
// "3e-07"). value_text_parse.h reads both back.
#pragma once

#include <cstddef>
#include <string>

struct ValueNode;

// Appends the text form of `node` and all its members to `out`, starting with "\n". With
// `showIndex` every line carries the node's entryIndex as "%6d" before the indentation.
// `depth` is the nesting depth of `node` itself. Printing stops once `out` holds `limit`
// characters (it may then end mid-line), so the caller can bound a deep tree's text, whose
// size grows with the square of its depth. Any depth prints without deep recursion.
void PrintNode(const ValueNode& node, std::string& out, bool showIndex, int depth,
               size_t limit = std::string::npos);

// The text of a float value: "%f" in the C locale when that reads back as the same 32-bit
// value, else the shortest text that does. (A NaN reads back as the quiet NaN of its sign.)
std::string FormatValueFloat(float value);
