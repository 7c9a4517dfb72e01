// Exports objects of the level as a glTF 2.0 scene that today's tools open as the window
// shows the level.
//
// One node per object, named after the object, with its placement as the renderer applies
// it (position, rotation about z, then y, then x, uniform scale; an always-facing object is
// turned towards the player start, as the window turns it towards the viewer). glTF is +Y
// up and the level +Z up: every position, direction and rotation is turned about x by -90
// degrees, (x, y, z) -> (x, z, -y), which glTF readers turn back (Blender shows the level's
// own coordinates). Every object of a model shares one mesh (one primitive per material,
// 16- or 32-bit indices, never split); every material of a model is one glTF material with
// its texture as a PNG (full-size entry, see-through texels as alpha; MASK with cutoff 0.5
// when the model is alpha-tested, BLEND when it blends), the wrap mode the renderer uses,
// the untextured colour as base colour, and for bump-mapped materials a normal map. Objects
// the window does not draw by default (script classes, invisible, "$", occlusion and other
// objects) are nodes without a mesh, so they can still be found by name. Each node's extras
// carry the object's class, its value group's name, its category and its region entry.
//
// ".glb" embeds everything; any other name writes the JSON there and "<stem>.bin" and the
// PNGs ("<stem>-NNNNN.png", "<stem>-NNNNN-normal.png") beside it. All files are made
// durable together (output_batch.h): an export that fails leaves every target as it was.
#pragma once

#include <string>
#include <vector>

struct Instance;

struct GltfExportOptions {
    bool centerObjects = true;  // move the objects so that their mean position is the origin
};

struct GltfExportResult {
    bool written = false;               // the glTF file (and its .bin) were written
    std::string error;                  // why not
    std::vector<std::string> problems;  // one line per image that could not be made or written
    size_t nodes = 0;
    size_t meshes = 0;
    size_t materials = 0;
    size_t images = 0;
};

// Writes `objects` (in order; null entries and objects without a model are left out) to
// `path`. Reads the texture index (GetPidFile()) and the player start (GetLevelState());
// changes nothing in the level. Reports nothing itself: the caller shows the result.
GltfExportResult ExportGltf(const std::string& path, const std::vector<const Instance*>& objects,
                            const GltfExportOptions& options);

// True for a path that gets one binary file (".glb", any letter case).
bool IsGlbPath(const std::string& path);
