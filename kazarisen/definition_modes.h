// How a decorative-line record's definitionMode names its definition file: the name with
// its own extension in the folder, the name in the folder with "KZS" appended, and from 100
// on a numbered file "<mode % 1000>.KZS" in the folder with the alignment in the
// thousands. Any other mode takes the name as a full path.
#pragma once

#include <cstdint>

#include "foundation/file_path.h"
#include "host/host_records.h"

namespace filigra {

constexpr std::int32_t kModeNameInFolder = 2;
constexpr std::int32_t kModeNameWithoutExtension = 3;
constexpr std::int32_t kFirstNumberedMode = 100;
// A numbered mode names the file of its last three digits; the thousands above them choose
// the alignment, and numbers from this on belong to no mode.
constexpr std::int32_t kNumberedModeRange = 1000;
// Thousands of a numbered mode: centred (1 or any other), on the opposite side, on the
// offset side of the path.
constexpr std::int32_t kThousandsCentred = 1;
constexpr std::int32_t kThousandsOppositeSide = 2;
constexpr std::int32_t kThousandsOffsetSide = 3;
constexpr char kDefinitionExtension[] = "KZS";

// Forms in `path` the definition file that the record's mode names. A name or folder too
// long for the path's fields leaves a path that names no file.
void FormDefinitionPath(const KazariSenParams& record, FilePath& path);

}  // namespace filigra
