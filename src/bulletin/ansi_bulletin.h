#pragma once
// The ANSI bulletin: the same list as the MONO one, with colours and with the
// header, the title and every user row on a fixed screen row.
#include "bulletin/bulletin_paths.h"
#include "config/config.h"
#include "scan/match_list.h"

namespace kudomatic {

// Replaces the file at ansiBulletinPath as a whole. Slot k stands on screen
// row k + 5, red when k is odd and white when it is even, whether or not the
// slots around it are listed. Until the new file is complete the old one
// stays as it was. The path must not name one of the kept files
// (bulletin_paths.h).
void writeAnsiBulletin(const Config& config, const MatchList& list, const KeptFiles& kept);

}  // namespace kudomatic
