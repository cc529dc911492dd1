/*
 * Folds CLOCK_MONOTONIC into one 64-bit count: 2 s and 5 ns give 2,000,000,005.
 */
#include "base/monotonic_clock.h"

#include <time.h>

namespace kudomatic {

int64_t monotonicNanos() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace kudomatic
