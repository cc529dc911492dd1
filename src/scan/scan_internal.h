#pragma once
// How the scan counts one record; its tests use it too.
#include <cstdint>

#include "config/config.h"

namespace kudomatic {

// The levels a security level counts at. A second or third level of 0 or
// less stands for none and counts nobody; the first always takes part.
struct LevelHits {
    bool level1 = false;
    bool level2 = false;
    bool level3 = false;
};
LevelHits levelHits(int16_t securityLevel, const Config& config);

// Whether a user with these hits goes into the match lists: once, however
// many of the levels it equals.
bool matchesSearch(const LevelHits& hits);

}  // namespace kudomatic
