/*
 * Sends a fixed text to descriptor 1 with plain write calls and hands the outcome back as the exit
 * status.
 */
#include "shell/usage.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "shell/entry.h"
#include "version.h"

namespace {

int printText(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(1, text.data(), text.size());
        // Nothing was written when a signal interrupts the call, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 sets no errno, so it is reported as EIO; retrying it could loop forever.
        if (n <= 0) {
            tellStandardError("Cannot write to standard output", std::strerror(n < 0 ? errno : EIO));
            return exitFailure;
        }
        // A pipe may take only part of the text; the rest goes out next round.
        text.remove_prefix(size_t(n));
    }
    return exitSuccess;
}

}  // namespace

int printUsage() {
    return printText(
        "Usage: kudomatic             write the bulletins that kudomat.cfg describes\n"
        "       kudomatic SETUP       answer ten questions and write kudomat.cfg\n"
        "       kudomatic --help      show this text\n"
        "       kudomatic --version   show the program's name and version\n"
        "\n"
        "kudomat.cfg is read from the current directory. SETUP may be written in\n"
        "any letter case; any other command line is a bulletin run.\n"
        "See kudomatic(1) for the whole story.\n");
}

int printVersion() { return printText("kudomatic " KUDOMATIC_VERSION "\n"); }
