// The KazariSenDraw export: one ToolBox and one KazariSenDrawer per call.
#include <cstdint>
#include <memory>
#include <new>

#include "foundation/toolbox.h"
#include "kazarisen/kazarisen.h"
#include "kazarisen/kazarisen_drawer.h"

extern "C" std::int32_t FILIGRA_CALL KazariSenDraw(KazariSenParams* params) {
    try {
        // Declared first so that it is destroyed last; it is the call's current one.
        std::unique_ptr<filigra::ToolBox> tools(new (std::nothrow) filigra::ToolBox);
        if (tools == nullptr) {
            return 0;
        }
        std::unique_ptr<filigra::KazariSenDrawer> drawer(new (std::nothrow)
                                                             filigra::KazariSenDrawer);
        if (drawer == nullptr) {
            return 0;
        }
        return drawer->Draw(params);
    } catch (...) {
        // Nothing thrown may reach the host.
        return 0;
    }
}
