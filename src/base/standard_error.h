#pragma once
// The program's one way of telling standard error something: "kudomatic: ",
// the text, ": " and the reason when there is one, as one line in a single
// write, with the journal's prefix where standard error is the journal
// (base/standard_streams.h). Needs no memory and is safe in a signal
// handler, so that a fault or a second end signal can still say why.
#include <string_view>

namespace kudomatic {

void tellStandardError(std::string_view text, const char* reason = nullptr);

}  // namespace kudomatic
