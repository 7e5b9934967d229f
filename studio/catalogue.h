// The catalogue of the served folder: every pattern and definition file with its
// thumbnail drawing, its findings and, for a definition, its parts, comment, width and
// number.
#pragma once

#include "studio/preview.h"
#include "studio/studio_state.h"

namespace filigra::studio {

class Catalogue {
public:
    // A definition's thumbnail is drawn by the preview.
    Catalogue(StudioState& state, Preview& preview) : state_(state), preview_(preview) {}

    json List();

private:
    StudioState& state_;
    Preview& preview_;
};

}  // namespace filigra::studio
