/*
 * Reads the user file in blocks of whole records, compares every record's security level with the
 * configured ones and sends a match to the list files. One totals object collects the counts; the
 * guard for the status rows holds a reference to it, so each drawing shows the counts of that
 * moment. A record that cannot be extracted ends the scan by an exception, which skips closing the
 * lists but still runs the guard.
 */
#include "scan/scan.h"

#include <cstring>
#include <string>

#include "base/run_failure.h"
#include "console/terminal.h"
#include "scan/match_list.h"
#include "scan/scan_internal.h"
#include "scan/status_screen.h"

namespace kudomatic {

namespace {

// Leaves the status rows as the records finished so far left them, also when
// the scan ends early through a failure or a keyboard break, so that what the
// terminal shows then is what every record's redraw would have left.
struct StatusRowsAtEnd {
    Console& console;
    const ScanTotals& totals;
    ~StatusRowsAtEnd() {
        if (totals.recordsDone > 0) showStatusRows(console, totals);
    }
};

// Called only once extraction has failed. A NUL within the name field clears the name, which
// leaves the city as the field at fault.
[[noreturn]] void failOnRecord(const UserFile& file, uint32_t number, const char* bytes) {
    const char* field = std::memchr(bytes + nameOffset, 0, textFieldWidth) ? "city" : "name";
    fail("Cannot read record " + std::to_string(number) + " of user file " + file.path + ": its " + field +
         " field holds no NUL byte");
}

}  // namespace

LevelHits levelHits(int16_t securityLevel, const Config& config) {
    LevelHits hits;
    hits.level1 = securityLevel == config.level1;
    hits.level2 = config.level2 > 0 && securityLevel == config.level2;
    hits.level3 = config.level3 > 0 && securityLevel == config.level3;
    return hits;
}

bool matchesSearch(const LevelHits& hits) { return hits.level1 || hits.level2 || hits.level3; }

int16_t percentOfUsers(uint32_t found, uint64_t sizeInBytes) {
    if (sizeInBytes == 0) return 0;
    // The product needs 64 bits: from 167,773 users on, 25600 * found exceeds 32. With 3 found in
    // 1000 bytes, 76800 / 1000 gives 76.
    return static_cast<int16_t>(uint64_t(25600) * found / sizeInBytes);
}

ScanTotals runScan(Console& console, const Config& config, UserFile& file, MatchListFiles& lists) {
    ScanTotals totals;
    totals.totalUsers = file.recordCount;
    totals.sizeInBytes = file.sizeInBytes;
    startMatchListFiles(lists);
    StatusRowsAtEnd statusRows{console, totals};
    // Record numbers are 1-based. 10,000 records make blocks starting at 1, 4097 and 8193, the
    // last one cut to 1808 records.
    for (uint32_t first = 1; first <= file.wholeRecords; first += recordsPerBlock) {
        uint32_t count = file.wholeRecords - first + 1;
        if (count > recordsPerBlock) count = recordsPerBlock;
        readRecordBlock(file, first, count);
        const char* bytes = file.block.get();
        for (uint32_t i = 0; i < count; ++i, bytes += recordSize) {
            UserRecord record;
            if (!extractRecord(bytes, record)) failOnRecord(file, first + i, bytes);
            LevelHits hits = levelHits(record.securityLevel, config);
            if (matchesSearch(hits)) appendMatch(lists, record.name, record.city);
            totals.found1 += hits.level1;
            totals.found2 += hits.level2;
            totals.found3 += hits.level3;
            // Raised last, so a record that fails on the way is not counted as done.
            ++totals.recordsDone;
        }
        if (frameDueNow(console)) {
            showStatusRows(console, totals);
            showNow(console);
        }
    }
    closeMatchListFiles(lists);
    return totals;
}

}  // namespace kudomatic
