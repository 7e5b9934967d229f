// The decorative line's export.
#pragma once

#include <cstdint>

#include "host/host_records.h"

// Draws a decorative line along the record's polyline. 1 when the definition file was
// read and names all three patterns, else 0; the line may be drawn in both cases.
extern "C" FILIGRA_EXPORT std::int32_t FILIGRA_CALL KazariSenDraw(KazariSenParams* params);
