// The catalogue's file requests: rename, duplicate and delete a pattern or a definition of
// the folder. The files are changed by the checked-files room (`FolderFiles`), which judges
// every name again when it acts; the open documents of a file follow it: a renamed one
// keeps its edits under the new name, a deleted one stays open, marked as changed and no
// longer on disk, so that a save writes it again.
#pragma once

#include "studio/studio_state.h"

namespace filigra::studio {

class FileRequests {
public:
    explicit FileRequests(StudioState& state) : state_(state) {}

    // `kind` ("pattern" or "definition"), `name`, `to`: never onto an existing name.
    json Rename(const json& body);
    json Duplicate(const json& body);
    // `kind`, `name`, `confirm` (true: the page has asked).
    json Delete(const json& body);

private:
    // The open documents of the name (their ids), of the kind.
    json Documents(FileKind kind, const CheckedName& name) const;

    StudioState& state_;
};

}  // namespace filigra::studio
