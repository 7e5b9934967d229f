// The overwrite question on posix is answered by the host's handler; with none, Cancel.
#include <cstdint>  // host/drawlib.h uses std::int32_t

#include "platform/dialog.h"
#include "platform/posix/posix_host.h"

namespace {
FiligraQuestionHandler g_handler = nullptr;
void* g_context = nullptr;
}  // namespace

extern "C" void FiligraSetQuestionHandler(FiligraQuestionHandler handler, void* context) {
    g_handler = handler;
    g_context = context;
}

namespace filigra::platform {

int AskOkCancel(const char* text, const char* caption) {
    if (g_handler == nullptr) {
        return 0;
    }
    return g_handler(g_context, text, caption) == 1 ? 1 : 0;
}

}  // namespace filigra::platform
