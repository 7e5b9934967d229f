// The confinement on Windows: not yet. Until names are opened relative to a handle of the
// folder with reparse points refused, no confinement can be switched on, so that nothing
// that needs one (the studio) runs without it; the other calls refuse alike.
#include "platform/confinement.h"

namespace filigra::platform {

bool ConfineTo(const char* /*folder*/, const char* /*privateFolder*/) { return false; }

void EndConfinement() {}

bool Confined() { return false; }

bool ConfineAsAsked() { return true; }

bool ExamineConfined(const char* name, ConfinedEntry* entry) {
    *entry = ConfinedEntry();
    entry->name = name != nullptr ? name : "";
    return false;
}

bool ListConfined(std::vector<ConfinedEntry>* entries) {
    entries->clear();
    return false;
}

bool ReadConfined(const char* /*name*/, std::size_t /*limit*/, std::string* bytes) {
    bytes->clear();
    return false;
}

bool CreateConfined(const char* /*name*/, const std::string& /*bytes*/) { return false; }

bool RenameConfined(const char* /*from*/, const char* /*to*/) { return false; }

ProgramRun RunInFolder(const std::string& /*program*/, const std::vector<std::string>& /*args*/,
                       const std::vector<std::string>& /*environment*/, std::size_t /*limit*/) {
    ProgramRun run;
    run.failure = kOutsideFolder;
    return run;
}

namespace testing {
void WalkComponents(bool /*walk*/) {}
}  // namespace testing

}  // namespace filigra::platform
