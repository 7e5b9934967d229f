/*
 * Turns a record's mode, folder and name into one definition path, testing exact modes before the
 * numbered range, and returns no status.
 */
#include "kazarisen/definition_modes.h"

#include "foundation/toolbox.h"

namespace filigra {

void FormDefinitionPath(const KazariSenParams& record, FilePath& path) {
    const std::int32_t mode = record.definitionMode;
    if (mode == kModeNameInFolder) {
        path.SetFolderAndName(record.folder, record.definitionName);
    } else if (mode == kModeNameWithoutExtension) {
        path.SetFolder(record.folder);
        path.SetName(record.definitionName);
        path.AppendExtension(kDefinitionExtension);
        path.JoinFull();
    } else if (mode < kFirstNumberedMode) {
        // Zero and negative modes also end here, so the remainder below is never negative.
        path.SetFull(record.definitionName);
    } else {
        char name[ToolBox::kIntTextSize];
        path.SetFolder(record.folder);
        // Mode 3012 gives 12 here; ChooseDefinitionFile reads the 3 separately.
        path.SetName(Tools().FormatInt(mode % kNumberedModeRange, name));
        path.AppendExtension(kDefinitionExtension);
        path.JoinFull();
    }
}

}  // namespace filigra
