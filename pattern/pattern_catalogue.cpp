/*
 * Keeps a growing array of fixed-size path records, each split into folder, base name and
 * extension. Adding fills a zeroed record on the stack and appends it only once every part has
 * fitted, so a refused file leaves the list untouched. Reading copies a record out by index, and
 * the name lookup is a linear scan through such copies.
 */
#include "pattern/pattern_catalogue.h"

#include <cstring>

#include "foundation/toolbox.h"

namespace filigra {

namespace {

constexpr std::int32_t kEntrySize = static_cast<std::int32_t>(sizeof(PathParts));
// The label of an entry without a base name.
constexpr const char kEmptyLabel[] = "************";

// Copies `length` bytes of text into a field of `size` bytes; false when they do not fit.
bool CopyPart(char* field, std::size_t size, const char* text, std::size_t length) {
    // A length equal to size is refused too, because the terminator needs a byte: a field of 4
    // bytes takes at most 3 bytes of text.
    if (length >= size) {
        return false;
    }
    std::memcpy(field, text, length);
    field[length] = '\0';
    return true;
}

}  // namespace

PatternCatalogue::PatternCatalogue() {
    SetElementSize(kEntrySize).SetGrowthStep(kCatalogueGrowthStep);
    Allocate();
}

PatternCatalogue::~PatternCatalogue() { Free(); }

int PatternCatalogue::AddFile(const char* folder, const char* fileName) {
    if (folder == nullptr) {
        folder = "";
    }
    if (fileName == nullptr) {
        fileName = "";
    }
    PathParts entry;
    std::memset(&entry, 0, sizeof(entry));
    // The last dot decides: "a.b.ksp" splits into "a.b" and ".ksp", while ".ksp" gives an empty
    // base name.
    const char* dot = Tools().FindLastChar(fileName, '.');
    const std::size_t baseLength =
        dot != nullptr ? static_cast<std::size_t>(dot - fileName) : std::strlen(fileName);
    if (!CopyPart(entry.folder, sizeof(entry.folder), folder, std::strlen(folder)) ||
        !CopyPart(entry.baseName, sizeof(entry.baseName), fileName, baseLength) ||
        (dot != nullptr &&
         !CopyPart(entry.extension, sizeof(entry.extension), dot, std::strlen(dot)))) {
        return 0;
    }
    return AppendElement(&entry);
}

int PatternCatalogue::GetEntry(std::int32_t index, PathParts& out) {
    out.baseName[0] = '\0';
    return CopyElement(index, &out);
}

int PatternCatalogue::GetEntryName(std::int32_t index, char* out) {
    PathParts entry;
    if (!GetEntry(index, entry)) {
        return 0;
    }
    std::memcpy(out, entry.baseName, sizeof(entry.baseName));
    return 1;
}

std::int32_t PatternCatalogue::FindEntry(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    PathParts entry;
    // GetEntry returns 0 past the last entry, which ends the scan.
    for (std::int32_t i = 0; GetEntry(i, entry); ++i) {
        if (Tools().SameIgnoringAsciiCase(entry.baseName, name)) {
            return i;
        }
    }
    return -1;
}

void PatternCatalogue::EntryLabel(const PathParts& parts, char* out) {
    const char* label = parts.baseName[0] != '\0' ? parts.baseName : kEmptyLabel;
    // Stopping one byte short of the field size leaves room for the terminator in out.
    const std::size_t length = strnlen(label, sizeof(parts.baseName) - 1);
    std::memcpy(out, label, length);
    out[length] = '\0';
}

}  // namespace filigra
