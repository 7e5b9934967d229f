// Failures on demand, for the tests of what the library does when the system fails it.
// Only counters: while nothing is armed, the file calls behave as always. Implemented by
// the posix layer; the library itself never calls these.
#pragma once

#include <cstdint>

namespace filigra::platform::testing {

// From now on the first `n` calls of WriteTo succeed as usual and every later one fails
// having written nothing, as on a full disk. A negative n disarms it.
void FailWritesAfter(std::int64_t n);

// While set, ReplaceFileWith fails and moves nothing.
void FailReplacements(bool fail);

// While set, waiting for a file's data to reach the disk (SyncFile) fails, as on a disk
// that reports an error.
void FailSyncs(bool fail);

// While set, FileSize reports that the size cannot be had.
void FailSizeQueries(bool fail);

// While `error` is not 0, the lock that an open takes on its file fails with that system
// error (posix errno), as it does where the system has no room for one more lock. 0
// disarms it.
void FailLocksWith(int error);

// Disarms everything above.
void ClearFaults();

// Disarms everything when it goes out of scope, so that one test cannot leave a fault
// armed for the next.
class FaultScope {
public:
    FaultScope() = default;
    ~FaultScope() { ClearFaults(); }
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;
};

}  // namespace filigra::platform::testing
