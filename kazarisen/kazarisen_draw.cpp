// Placeholder export until the decorative-line worker lands.
#include "kazarisen/kazarisen.h"

extern "C" std::int32_t FILIGRA_CALL KazariSenDraw(KazariSenParams*) { return 0; }
