#pragma once
// The scan: every whole record of the user file in turn, matched against the
// configured levels, the matched names and cities into the match-list files,
// the counts on the status screen.
#include <cstdint>

#include "config/config.h"
#include "console/console.h"
#include "scan/match_list.h"
#include "scan/user_file.h"

namespace kudomatic {

struct ScanTotals {
    float totalUsers = 0;      // the user file's record count, fraction kept
    uint64_t sizeInBytes = 0;  // of the user file, for the percentages
    uint32_t recordsDone = 0;  // records finished so far
    uint32_t found1 = 0;       // users counted at level1
    uint32_t found2 = 0;       // at level2, when it is above 0
    uint32_t found3 = 0;       // at level3, when it is above 0
};

// A count's share of the users in whole percent, rounded down and exact:
// 100 * found / (size / 256) = 25600 * found / size. 0 for an empty file.
int16_t percentOfUsers(uint32_t found, uint64_t sizeInBytes);

// Scans the open user file from its first record to its last whole one.
// The match-list files start empty and at every end hold the lines of every
// record finished; the status rows show the counts of those records. `lists`
// stays the caller's, for the bulletins and for removing the files after them.
ScanTotals runScan(Console& console, const Config& config, UserFile& file, MatchListFiles& lists);

}  // namespace kudomatic
