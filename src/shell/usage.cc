/*
 * Writes the usage text or the version line to standard output through one shared helper, which
 * turns a failed write into a message on standard error and a failing exit status.
 */
#include "shell/usage.h"

#include <cstring>
#include <string_view>

#include "base/standard_error.h"
#include "files/system_file.h"
#include "shell/entry.h"
#include "version.h"

namespace kudomatic {

namespace {

int printText(std::string_view text) {
    const Written written = writeAll(1, text);
    if (written.error == 0) return exitSuccess;
    tellStandardError("Cannot write to standard output", std::strerror(written.error));
    return exitFailure;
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

// The pieces are joined as adjacent string literals, so KUDOMATIC_VERSION must be a macro that
// expands to a literal, not a variable.
int printVersion() { return printText("kudomatic " KUDOMATIC_VERSION "\n"); }

}  // namespace kudomatic
