// The selection export to 3D Studio on scenes made from fuzz input (fuzz_level.h): every
// object of the scene is selected and exported with the options the input picks, and the
// written file is read back by lib3ds and by our own chunk reader. Both must read it whole:
// as many meshes as the export wrote, one node per selected object, every face naming
// points of its mesh, every chunk inside its parent.
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "export/export_3ds.h"
#include "export/export_options.h"
#include "export/export_test_util.h"
#include "fuzz_level.h"
#include "fuzz_support.h"
#include "scene/selection.h"

namespace {

const std::string& OutputFolder() {
    static const ScratchFolder folder("grell_fuzz_3ds_");
    return folder.Path();
}

size_t CountMeshes(const Lib3dsFile* file) {
    size_t n = 0;
    for (const Lib3dsMesh* m = file->meshes; m; m = m->next) {
        ++n;
        for (Lib3dsDword f = 0; f < m->faces; ++f)
            for (int k = 0; k < 3; ++k)
                CHECK(m->faceL[f].points[k] < m->points);
    }
    return n;
}

size_t CountNodes(const Lib3dsNode* node) {
    size_t n = 0;
    for (; node; node = node->next)
        n += 1 + CountNodes(node->childs);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPlatform();
    std::unique_ptr<GrfFile> grf = fuzz_level::BuildFuzzLevel(data, size);
    if (grf && !ObjectList.empty()) {
        Selection selection;
        for (Instance* i : ObjectList)
            AddMember(selection, i);
        selection.primary = selection.members.front();
        ExportOptions& options = GetExportOptions();
        options.extractBumpmaps = (data[0] & 0x80) != 0;
        options.originalTextureNames = false;
        options.centerObjects = (data[0] & 0x04) != 0;

        const std::string path = OutputFolder() + "/scene.3ds";
        const Export3dsResult result = Export3ds(path, selection);
        CHECK(result.modelWritten);

        const std::optional<ChunkNode> ours = ParseChunkTree(ReadFileBytes(path));
        CHECK(ours && ours->id == M3DMAGIC);
        const ChunkNode* mdata = ours->Find(MDATA);
        const ChunkNode* kfdata = ours->Find(KFDATA);
        CHECK(mdata && kfdata);
        CHECK(kfdata->Count(OBJECT_NODE_TAG) == selection.members.size());

        Lib3dsFile* theirs = lib3ds_file_load(path.c_str());
        CHECK(theirs != nullptr);
        CHECK(CountMeshes(theirs) == mdata->Count(NAMED_OBJECT));
        CHECK(CountNodes(theirs->nodes) == selection.members.size());
        lib3ds_file_free(theirs);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(OutputFolder(), ec))
            std::filesystem::remove(entry.path(), ec);
    }
    fuzz_level::ResetFuzzLevel();
    return 0;
}
