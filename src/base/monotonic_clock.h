#pragma once
// The one clock the program measures waits and frame intervals by: it only
// goes forward, whatever the system's date does meanwhile.
#include <cstdint>

namespace kudomatic {

// Nanoseconds since some fixed moment; safe in a signal handler.
int64_t monotonicNanos();

// The same in whole milliseconds, cut down.
inline int64_t monotonicMillis() { return monotonicNanos() / 1'000'000; }

}  // namespace kudomatic
