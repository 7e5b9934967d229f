// The foundation: ToolBox, RecordArray and KeywordTable, FilePath and PathParts,
// BufferedFile.
#pragma once

#include "foundation/buffered_file.h"
#include "foundation/file_path.h"
#include "foundation/record_array.h"
#include "foundation/toolbox.h"
