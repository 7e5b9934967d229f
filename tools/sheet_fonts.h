// The font system behind the sheet's names, released once the sheet is drawn.
#pragma once

namespace filigra::tools {

// Gives back what the font system keeps after Cairo's toy text API used it.
void ReleaseSheetFonts();

}  // namespace filigra::tools
