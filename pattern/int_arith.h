// Integer arithmetic of the shapes as a 32-bit machine does it, without undefined
// behaviour: sums and products wrap, and a real that no int32 holds (or NaN)
// truncates to the "integer indefinite" value INT32_MIN, as the x86 conversion gives.
#pragma once

#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/toolbox.h"

namespace filigra::detail {

inline std::int32_t Wrap32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

inline std::int32_t AddWrap(std::int32_t a, std::int32_t b) {
    return Wrap32(static_cast<std::int64_t>(a) + b);
}

inline std::int32_t MulWrap(std::int32_t a, std::int32_t b) {
    return Wrap32(static_cast<std::int64_t>(a) * b);
}

// Integer division toward zero; INT32_MIN / -1 wraps to INT32_MIN.
inline std::int32_t DivWrap(std::int32_t a, std::int32_t b) {
    return Wrap32(static_cast<std::int64_t>(a) / b);
}

inline std::int32_t TruncToInt32(double value) {
#if defined(__SSE2__)
    // The x86 conversion itself: INT32_MIN for NaN and for what no int32 holds, without
    // the compares and branches of the portable form.
    return _mm_cvttsd_si32(_mm_set_sd(value));
#else
    if (TruncatesToInt32(value)) {
        return static_cast<std::int32_t>(value);
    }
    return std::numeric_limits<std::int32_t>::min();
#endif
}

}  // namespace filigra::detail
