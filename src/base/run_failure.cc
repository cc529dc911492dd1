/*
 * Turns a cause, with or without an error number, into the exception that unwinds the run.
 */
#include "base/run_failure.h"

#include <cerrno>
#include <cstring>

#include "base/end_signal.h"

namespace kudomatic {

void fail(std::string cause) { throw RunFailure{std::move(cause), 0}; }

void failWithError(std::string cause, int error) {
    // Returns when no break or end signal is pending, and the EINTR is then reported like other
    // errors.
    if (error == EINTR) checkBreakOrEnd();
    cause += ": ";
    cause += std::strerror(error);
    throw RunFailure{std::move(cause), error};
}

void failWithErrno(std::string cause) { failWithError(std::move(cause), errno); }

}  // namespace kudomatic
