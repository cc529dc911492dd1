#pragma once
// For the unit tests of steps that raise the program's one failure.
#include <functional>
#include <string>

#include "base/run_failure.h"

// The cause of the RunFailure that `action` raises, or "(no failure)".
inline std::string failureCause(const std::function<void()>& action) {
    try {
        action();
    } catch (const kudomatic::RunFailure& failure) {
        return failure.cause;
    }
    return "(no failure)";
}
