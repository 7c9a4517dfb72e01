/*
 * Writes a selection's meshes and placements to one 3DS file, then the images its materials name.
 * Export3ds drives it in a fixed order: each distinct model's materials and mesh pieces, then the
 * key-frame nodes that refer to those pieces by name, then the textures. The session carries what
 * later steps need, namely the piece count per model and the texture entries met while writing
 * materials. Nodes, material groups and image files are tied together by name alone, so both sides
 * must use the same naming functions. The batch is committed last, and its failures can still turn
 * a written model or image into a failed one.
 */
#include "export/export_3ds.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "export/export_options.h"
#include "export/export_title.h"
#include "export/mesh_parts.h"
#include "export/output_batch.h"
#include "export/output_target.h"
#include "export/texture_images.h"
#include "levelfiles/model.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/texture.h"
#include "platform/log.h"
#include "scene/instance.h"
#include "scene/selection.h"

// `format` must hold exactly one conversion, and it must take a long; callers cast to match.
static std::string Format(const char* format, long value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string MeshObjectName(const Model& model) {
    return Format("o%04lx", static_cast<long>(ModelBlockNumber(model)));
}

std::string MeshPartName(const Model& model, size_t part) {
    std::string name = MeshObjectName(model);
    if (part > 0)
        name += "_" + std::to_string(part);
    return name;
}

// Block number 0x12a with material 3 turns "o012a" into "m012a-03".
std::string MaterialName(const Model& model, size_t materialIndex) {
    std::string name = MeshObjectName(model);
    name[0] = 'm';
    return name + Format("-%02lx", static_cast<long>(materialIndex));
}

std::string NodeInstanceName(int32_t index) {
    // "%04x" of the index as the 32-bit value it is.
    return Format("i%04lx", static_cast<long>(static_cast<uint32_t>(index)));
}

std::string ColourImageName(int32_t k) {
    return Format("%05ldt2.bmp", k);
}
std::string OpacityImageName(int32_t k) {
    return Format("%05ldo8.bmp", k);
}
std::string BumpImageName(int32_t k) {
    return Format("%05ldb8.bmp", k);
}

// If entries 10, 11 and 12 share an identifier and 10 has size tag 0, then 12 steps back to 11 and
// 10 and stops there. A change of identifier or the start of the index also ends the walk.
int32_t FullSizeTextureEntry(const PidFile& pid, int32_t pidIndex) {
    if (pidIndex < 0 || static_cast<size_t>(pidIndex) >= pid.entries.size())
        return pidIndex;
    int32_t k = pidIndex;
    while (k > 0 && pid.entries[k].sizeTag != 0 &&
           pid.entries[k - 1].textureId == pid.entries[k].textureId) {
        --k;
    }
    return k;
}

// Must run before the model's faces are written, as the material groups refer to these names.
static void ExportMaterials(Export3dsSession& session, const Model& model) {
    Writer3ds& w = session.writer;
    const PidFile& pid = GetPidFile();
    for (size_t j = 0; j < model.materials.size(); ++j) {
        const ModelMaterial& m = model.materials[j];
        w.BeginMaterial(MaterialName(model, j));
        w.WriteMaterialColour(MaterialColourKind::Ambient, 255, 255, 255);
        w.WriteMaterialColour(MaterialColourKind::Diffuse, 255, 255, 255);
        w.WriteMaterialColour(MaterialColourKind::Specular, 0, 0, 0);
        if (m.textured) {
            int32_t k = FullSizeTextureEntry(pid, m.pidIndex);
            // Recorded even when the index lies outside the texture index; Export3ds then reports
            // it as not found.
            session.usedTextures.insert(k);
            w.WriteMap(MapKind::Texture, ColourImageName(k));
            if (m.texture && m.texture->alpha)
                w.WriteMap(MapKind::Opacity, OpacityImageName(k));
            if (session.extractBumpmaps && m.bumped)
                w.WriteMap(MapKind::Bump, BumpImageName(k));
        }
        w.EndMaterial();
    }
}

size_t ExportModel3ds(Export3dsSession& session, const Model& model) {
    Writer3ds& w = session.writer;
    ExportMaterials(session, model);
    std::vector<MeshPart> parts = SplitIntoMeshParts(model);
    for (size_t p = 0; p < parts.size(); ++p) {
        const MeshPart& part = parts[p];
        w.BeginObject(MeshPartName(model, p));
        w.BeginTriMesh();
        w.WritePoints(part.points);
        w.WriteTexCoords(part.texCoords);
        w.BeginFaces(part.faces);
        // One group per material, found by scanning the piece's faces again. Face numbers count
        // from 0 within the piece, not the model, and fit 16 bits because a piece is limited to
        // 65535 faces. A material without faces here still gets a group, with an empty list.
        for (size_t j = 0; j < model.materials.size(); ++j) {
            std::vector<uint16_t> faceNumbers;
            for (size_t f = 0; f < part.faceMaterials.size(); ++f) {
                if (part.faceMaterials[f] == static_cast<int32_t>(j)) {
                    faceNumbers.push_back(static_cast<uint16_t>(f));
                }
            }
            w.WriteMaterialGroup(MaterialName(model, j), faceNumbers);
        }
        w.EndFaces();
        // The mesh stays at the origin in its own coordinates; the key-frame nodes place it.
        w.WriteMeshMatrix({0, 0, 0});
        w.EndTriMesh();
        w.EndObject();
    }
    return parts.size();
}

Export3dsResult Export3ds(const std::string& path, const Selection& selection) {
    Export3dsResult result;
    const ExportOptions& options = GetExportOptions();
    const std::string folder = FolderOf(path);

    // Members without a model are dropped here, so they get no node and do not shift the centre
    // either.
    std::vector<const Instance*> members;
    for (const Instance* member : selection.members) {
        if (member && member->model)
            members.push_back(member);
    }
    Vec3 offset{0, 0, 0};
    if (options.centerObjects) {
        // Summed as doubles to keep precision over many objects. Objects at x = 10 and x = 30 give
        // an offset of -20 and end up at -10 and 10. With no members, n is 1 to avoid dividing 0
        // by 0.
        double sx = 0, sy = 0, sz = 0;
        for (const Instance* m : members) {
            sx += m->position.x;
            sy += m->position.y;
            sz += m->position.z;
        }
        double n = members.empty() ? 1.0 : static_cast<double>(members.size());
        offset = {static_cast<float>(-sx / n), static_cast<float>(-sy / n),
                  static_cast<float>(-sz / n)};
    }

    // Every file of the export is made durable together at the end (see output_batch.h): a
    // target only ever names complete contents, and an export that stops early leaves
    // every target as it was.
    OutputBatch batch;
    // Locals are destroyed in reverse order, so the session and its writer, declared later, go
    // first, then this scope, then the batch.
    ScopedOutputBatch batchScope(batch);

    Export3dsSession session;
    session.extractBumpmaps = options.extractBumpmaps;
    ShowExportTitle("Exporting 3DS file '" + path + "'");
    std::string why;
    if (!CanCreateOutputFile(path, &why) || !session.writer.Open3dsFile(path)) {
        result.error = "Could not create the 3DS file '" + path + "': " + why;
        RestoreExportTitle();
        return result;
    }

    Writer3ds& w = session.writer;
    w.BeginMeshData();
    for (const Instance* m : members) {
        // Five objects sharing a model write its mesh once and get five sets of nodes.
        if (session.writtenModels.count(m->model))
            continue;
        session.writtenModels[m->model] = ExportModel3ds(session, *m->model);
    }
    w.EndMeshData();

    w.BeginKeyframes();
    for (const Instance* m : members) {
        // The loop above has stored a count for each member's model, so this lookup does not
        // insert a zero.
        size_t parts = session.writtenModels[m->model];
        // A model written as several mesh objects gets one node per piece, all placed alike.
        for (size_t p = 0; p < parts; ++p) {
            w.BeginNode(NodeInstanceName(m->index), MeshPartName(*m->model, p));
            w.WritePositionKey(m->position.x + offset.x, m->position.y + offset.y,
                               m->position.z + offset.z);
            w.WriteScaleKey(m->scale, m->scale, m->scale);
            w.WriteRotationKey(-m->rotation.z, {0, 0, 1});
            w.EndNode();
        }
    }
    w.EndKeyframes();
    // Returning here skips the commit, so the targets keep their old contents.
    if (!w.Close3dsFile(&why)) {
        result.error = "Could not write the 3DS file '" + path + "': " + why;
        RestoreExportTitle();
        return result;
    }
    // Provisional: a failed commit of the model file resets it below.
    result.modelWritten = true;

    const PidFile& pid = GetPidFile();
    // The images staged for each entry, to count an entry as failed when one of them cannot
    // be moved into place at the end.
    std::map<std::string, int32_t> entryOfImage;
    // A set, because one entry can fail through several images yet counts once: two lost images of
    // entry 7 and a missing entry 9 make 2 failures.
    std::set<int32_t> failedEntries;
    for (int32_t k : session.usedTextures) {
        if (k < 0 || static_cast<size_t>(k) >= pid.entries.size()) {
            LogMessage("Write3ds: texture %d not found", k);
            result.problems.push_back("Write3ds: texture " + std::to_string(k) + " not found");
            failedEntries.insert(k);
            continue;
        }
        const std::string colourPath = folder + ColourImageName(k);
        ShowExportTitle("Exporting image '" + colourPath + "'");
        std::optional<std::string> bumpPath;
        if (options.extractBumpmaps)
            bumpPath = folder + BumpImageName(k);
        // Without bump maps the third path is empty and gets skipped.
        for (const std::string& image :
             {colourPath, folder + OpacityImageName(k), bumpPath.value_or(std::string())}) {
            if (!image.empty())
                entryOfImage[image] = k;
        }
        std::string problem;
        if (!ExportTextureImages(k, colourPath, folder + OpacityImageName(k), bumpPath, &problem)) {
            failedEntries.insert(k);
            result.problems.push_back(problem);
        }
    }

    std::vector<std::string> failed;
    if (!batch.Commit(&failed)) {
        for (const std::string& line : failed) {
            LogMessage("\nWrite3ds: could not write %s", line.c_str());
            // Each line reads as the target, ": " and a reason, so "out/00012t2.bmp: disk full"
            // yields the path that leads back to entry 12. A drive colon is not followed by a
            // space and does not cut the path short.
            const std::string target = line.substr(0, line.find(": "));
            if (target == path) {
                result.modelWritten = false;
                result.error = "Could not write the 3DS file " + line;
                continue;
            }
            result.problems.push_back("Write3ds: could not write " + line);
            auto entry = entryOfImage.find(target);
            if (entry != entryOfImage.end())
                failedEntries.insert(entry->second);
        }
    }
    result.imagesFailed = static_cast<int>(failedEntries.size());
    // Failed entries are all taken from usedTextures, so this unsigned subtraction cannot wrap.
    result.imagesWritten = static_cast<int>(session.usedTextures.size() - failedEntries.size());
    RestoreExportTitle();
    return result;
}
