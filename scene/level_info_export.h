// "Extract level info as text": five plain text files that describe the open level.
//
// <level>_region.txt.csv   every region entry and what became of it
// <level>_models.txt.csv   every model block with the number of entries that use it
// <level>_pid.txt.csv      every full-size texture index entry and who uses it
// <level>_other.txt        texture names the block file mentions but no loaded model uses
// <level>_values.txt       the script value table as indented text
//
// The files go into the start directory (level_state.h), "\n" line ends, numbers in the C
// locale. Each is written whole or not at all; one that cannot be created is skipped
// without a message. The texts are built by the functions below so they can be checked
// without touching the disk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class GrfFile;
class PidFile;
struct ValueTable;

// What the loaded models say about one full-size texture index entry; the last instance
// that uses the entry decides.
struct TextureUse {
    bool usedByVisibleObject = false;
    std::string textureName;
    std::string bumpName;
    std::string opacityName;
};
using TextureUses = std::map<int32_t, TextureUse>;

// Writes the five files for CurrentLevelFiles().levelName from the model cache's block
// file, the level's texture index, the scene and the flat value table.
void ExportLevelInfo();
// The same into `directory`. Each file that could not be written adds why to `failures`.
void ExportLevelInfoTo(const std::string& directory, std::vector<std::string>* failures = nullptr);

std::string RegionInfoText(const GrfFile& grf);

// CSV fields as RFC 4180 has them, so spreadsheets read every row whatever a name holds:
// CsvQuoted always quotes (the fields the files have always quoted), doubling an embedded
// quote; CsvField quotes only a text with a comma, quote or line end in it, so every other
// name keeps its bare bytes.
std::string CsvQuoted(std::string_view text);
std::string CsvField(std::string_view text);
std::string ModelsInfoText(const GrfFile& grf);
TextureUses GatherTextureUses(const PidFile& pid);
std::string PidInfoText(const PidFile& pid, const TextureUses& uses);
std::string OtherInfoText(const GrfFile& grf, const TextureUses& uses);
std::string ValuesInfoText(const ValueTable& table);
