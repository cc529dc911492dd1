/*
 * Gathers the parts of a message where they lie and hands them to one writev call, so nothing is
 * joined in memory.
 */
#include "base/standard_error.h"

#include <sys/uio.h>

#include <cstring>

#include "base/standard_streams.h"

namespace kudomatic {

void tellStandardError(std::string_view text, const char* reason) {
    static const char name[] = "kudomatic: ", separator[] = ": ", newline[] = "\n";
    const char* prefix = standardErrorPrefix();
    // Without a reason, the separator and reason have length 0 and add nothing: "x" with reason
    // "y" gives "kudomatic: x: y", without it "kudomatic: x".
    iovec pieces[6] = {{const_cast<char*>(prefix), std::strlen(prefix)},
                       {const_cast<char*>(name), sizeof name - 1},
                       {const_cast<char*>(text.data()), text.size()},
                       {const_cast<char*>(separator), reason ? sizeof separator - 1 : 0},
                       {const_cast<char*>(reason ? reason : ""), reason ? std::strlen(reason) : 0},
                       {const_cast<char*>(newline), 1}};
    (void)!writev(2, pieces, 6);
}

}  // namespace kudomatic
