// A list of pattern files by folder, base name and extension, in the order added.
#pragma once

#include <cstdint>

#include "foundation/file_path.h"
#include "foundation/record_array.h"

namespace filigra {

// Entries are added this many at a time.
inline constexpr std::int32_t kCatalogueGrowthStep = 10;

class PatternCatalogue : public RecordArray {
public:
    PatternCatalogue();
    ~PatternCatalogue();
    PatternCatalogue(const PatternCatalogue&) = delete;
    PatternCatalogue& operator=(const PatternCatalogue&) = delete;

    // Appends folder and the file name split at its last "." (the extension keeps the
    // dot; without one it is empty). 1; 0 when the list cannot grow, or when a part
    // does not fit its field: a cut part would name another file.
    int AddFile(const char* folder, const char* fileName);
    // Empties out.baseName, then copies entry index. 1, or 0 when out of range.
    int GetEntry(std::int32_t index, PathParts& out);
    // Copies entry index's base name into out (kPathSize bytes). 1, or 0 when out of
    // range (out unchanged).
    int GetEntryName(std::int32_t index, char* out);
    // The first entry whose base name equals name, ASCII letters of either case; or -1.
    std::int32_t FindEntry(const char* name);
    // The base name, or twelve asterisks when it is empty, into out (kPathSize bytes).
    static void EntryLabel(const PathParts& parts, char* out);

    FilePath& Path() { return path_; }

private:
    FilePath path_;
};

}  // namespace filigra
