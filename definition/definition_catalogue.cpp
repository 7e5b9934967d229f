// The list of definition files, numbered files included.
#include <cstdint>
#include <cstring>

#include "definition/definition.h"
#include "foundation/toolbox.h"

namespace filigra {
namespace {

// Builds catalogue entries from a folder and a file name and keeps them as fixed-size records in
// the inherited array. Both add operations go through MakeEntry, which zeroes a local entry,
// copies the texts whole or refuses them, and splits off the extension; AppendEntry then stores
// the result. Lookups copy one entry out at a time, while MarkNumbers works on the locked array
// itself and leaves it reordered, so indexes obtained before that call may then name other
// entries.
constexpr std::int64_t kLargestNumber = INT32_MAX;

// Copies the text into a field of `size` bytes; false (field emptied) when it does not
// fit with its terminator.
bool CopyWhole(char* field, std::size_t size, const char* text) {
    std::size_t length = 0;
    while (length < size && text[length] != '\0') {
        ++length;
    }
    // No terminator within the field: a text of exactly size bytes is refused too, since its
    // terminator would have no place.
    if (length == size) {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, text, length + 1);
    return true;
}

// The value of a base name of decimal digits (empty: 0), saturated just above the
// 32-bit range; -1 when it holds anything else.
std::int64_t DigitValue(const char* text) {
    std::int64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return -1;
        }
        // Once past the limit the value stops growing but later characters are still checked.
        // "2147483648" stays 2147483648, above any 32-bit bound; leading zeros do not matter, so
        // "007" gives 7.
        if (value <= kLargestNumber) {
            value = value * 10 + (*p - '0');
        }
    }
    return value;
}

}  // namespace

DefinitionCatalogue::DefinitionCatalogue() {
    SetElementSize(static_cast<std::int32_t>(sizeof(DefinitionEntry)));
    SetGrowthStep(kGrowthStep);
    Allocate();
}

int DefinitionCatalogue::AppendEntry(const DefinitionEntry& entry) { return AppendElement(&entry); }

bool DefinitionCatalogue::MakeEntry(const char* folder, const char* fileName,
                                    DefinitionEntry* entry) const {
    // Gives number its 0 for AddFile, which never sets it.
    std::memset(entry, 0, sizeof *entry);
    if (folder == nullptr || fileName == nullptr ||
        !CopyWhole(entry->folder, sizeof entry->folder, folder) ||
        !CopyWhole(entry->baseName, sizeof entry->baseName, fileName)) {
        return false;
    }
    // The name is split only after it was copied whole, so base name and extension together must
    // fit the baseName field.
    SplitOffExtension(entry->baseName, entry->extension, sizeof entry->extension);
    return true;
}

int DefinitionCatalogue::AddFile(const char* folder, const char* fileName) {
    DefinitionEntry entry;
    if (!MakeEntry(folder, fileName, &entry)) {
        return 0;
    }
    return AppendEntry(entry);
}

std::int32_t DefinitionCatalogue::AddNumberedFile(const char* folder, const char* fileName,
                                                  std::int32_t lowest, std::int32_t highest) {
    DefinitionEntry entry;
    if (!MakeEntry(folder, fileName, &entry)) {
        return kNotANumberedName;
    }
    const std::int64_t value = DigitValue(entry.baseName);
    // The test for a negative value stands apart because lowest may itself be negative: with
    // lowest -5, the -1 of a non-numeric name would otherwise pass as a number.
    if (value < 0 || value < lowest || value > highest) {
        return kNotANumberedName;
    }
    entry.number = static_cast<std::int32_t>(value);
    if (AppendEntry(entry) == 0) {
        return kNoRoom;
    }
    return entry.number;
}

int DefinitionCatalogue::GetEntry(std::int32_t index, DefinitionEntry& out) {
    out.baseName[0] = '\0';
    return CopyElement(index, &out);
}

int DefinitionCatalogue::GetEntryName(std::int32_t index, char* out) {
    DefinitionEntry entry;
    if (GetEntry(index, entry) == 0) {
        return 0;
    }
    std::memcpy(out, entry.baseName, sizeof entry.baseName);
    return 1;
}

std::int32_t DefinitionCatalogue::FindEntry(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    DefinitionEntry entry;
    for (std::int32_t i = 0; GetEntry(i, entry) != 0; ++i) {
        if (Tools().SameIgnoringAsciiCase(entry.baseName, name)) {
            return i;
        }
    }
    return -1;
}

void DefinitionCatalogue::MarkNumbers(unsigned char* marks, std::int32_t first, std::int32_t last) {
    // In 64 bits: the width of a range of extremes does not fit 32.
    const std::int64_t width = std::int64_t{last} - first + 1;
    if (marks != nullptr && width > 0) {
        // Done before the lock, so the marks are cleared even when there are no entries to read.
        std::memset(marks, 0, static_cast<std::size_t>(width));
    }
    const std::int32_t count = GetCount();
    auto* entries = static_cast<DefinitionEntry*>(Lock());
    if (entries == nullptr) {
        return;
    }
    // Selection by swapping: position i gets the first entry with the smallest number
    // among positions i to the end.
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        std::int32_t smallest = i;
        for (std::int32_t j = i + 1; j < count; ++j) {
            // Strictly less keeps the first of equal numbers, yet the swap can still reorder
            // equals: 2a, 2b, 1 becomes 1, 2b, 2a.
            if (entries[j].number < entries[smallest].number) {
                smallest = j;
            }
        }
        if (smallest != i) {
            DefinitionEntry swap = entries[i];
            entries[i] = entries[smallest];
            entries[smallest] = swap;
        }
    }
    if (marks != nullptr) {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t number = entries[i].number;
            if (number >= first && number <= last) {
                // With first 10, number 12 sets marks[2]. Entries from AddFile count as number 0,
                // so they mark 0 when the range includes it.
                marks[std::int64_t{number} - first] = 1;
            }
        }
    }
    Unlock();
}

}  // namespace filigra
