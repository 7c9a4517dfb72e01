// Exports a selection as a 3D Studio file with its textures as 8-bit BMP images.
//
// Every distinct model of the selection becomes one mesh object ("o%04x" of its block
// number) with its materials ("m%04x-%02x"); every selected object becomes a key-frame node
// ("i%04x" of its index) that places that mesh with one position, scale and rotation key
// (rotation about z only). Every texture the materials use is written as numbered images
// beside the .3ds file: "%05dt2.bmp" (colour), "%05do8.bmp" (opacity) and "%05db8.bmp"
// (bump heights), numbered by the texture's full-size entry in the level's texture index.
// Reads GetExportOptions() and GetPidFile(); changes nothing in the level.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "export/writer_3ds.h"

struct Model;
struct Selection;
class PidFile;

// What one export did. The export shows no message of its own: the window and grelltool
// report the result.
struct Export3dsResult {
    bool modelWritten = false;          // the .3ds file was written
    int imagesWritten = 0;              // texture entries whose images were all written
    int imagesFailed = 0;               // texture entries missing or not (fully) written
    std::string error;                  // why the .3ds file was not written
    std::vector<std::string> problems;  // one line per image not written, naming it and why
};

// The state of one export: the writer, the models already written (with the number of mesh
// objects each became) and the texture entries used, in ascending order.
struct Export3dsSession {
    Writer3ds writer;
    std::map<const Model*, size_t> writtenModels;
    std::set<int32_t> usedTextures;
    bool extractBumpmaps = false;
};

Export3dsResult Export3ds(const std::string& path, const Selection& selection);

// One model's materials and mesh object(s), into `session`'s open MDATA chunk. A model past
// 65535 points or faces becomes several mesh objects: the first keeps the model's name, the
// others add "_1", "_2", ... (see mesh_parts.h). Returns the number of mesh objects written.
size_t ExportModel3ds(Export3dsSession& session, const Model& model);

// "o%04x" of the model's block number (handle AND 0xFFFFFF).
std::string MeshObjectName(const Model& model);
// The name of the mesh object `part` of a model (part 0 is MeshObjectName).
std::string MeshPartName(const Model& model, size_t part);
// The mesh object name with its "o" replaced by "m", then "-%02x" of `materialIndex`.
std::string MaterialName(const Model& model, size_t materialIndex);
// "i%04x" of an instance index.
std::string NodeInstanceName(int32_t index);
// "%05dt2.bmp", "%05do8.bmp" and "%05db8.bmp" of texture entry k.
std::string ColourImageName(int32_t k);
std::string OpacityImageName(int32_t k);
std::string BumpImageName(int32_t k);

// The full-size entry of the texture whose (possibly reduced) entry is `pidIndex`: steps back
// over the reduced copies before it that carry the same texture identifier. An index outside
// the texture index is returned as it is.
int32_t FullSizeTextureEntry(const PidFile& pid, int32_t pidIndex);
