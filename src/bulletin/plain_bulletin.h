#pragma once
// The MONO bulletin: the board's plain-text list of the matched users.
#include "bulletin/bulletin_paths.h"
#include "config/config.h"
#include "scan/match_list.h"

namespace kudomatic {

// Replaces the file at plainBulletinPath as a whole: the header lines, the
// framed list of every listed slot, the credit line and "@PAUSE@". Until the
// new file is complete the old one stays as it was. The path must not name
// one of the kept files (bulletin_paths.h).
void writePlainBulletin(const Config& config, const MatchList& list, const KeptFiles& kept);

}  // namespace kudomatic
