// The HatchingDraw export: one ToolBox and one HatchingDrawer per call.
#include <cstdint>
#include <memory>
#include <new>

#include "foundation/toolbox.h"
#include "hatch/hatch.h"

extern "C" std::int32_t FILIGRA_CALL HatchingDraw(HatchingParams* params) {
    try {
        // Declared first so that it is destroyed last.
        std::unique_ptr<filigra::ToolBox> tools(new (std::nothrow) filigra::ToolBox);
        if (tools == nullptr) {
            return 0;
        }
        std::unique_ptr<filigra::HatchingDrawer> drawer(new (std::nothrow) filigra::HatchingDrawer);
        if (drawer == nullptr) {
            return 0;
        }
        return drawer->Draw(params);
    } catch (...) {
        // Nothing thrown may reach the host.
        return 0;
    }
}
