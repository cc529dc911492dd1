// A bulletin run under a limit on its memory (ulimit -v), from the smallest
// limit at which the program can be loaded at all up to one where the whole
// run fits. Wherever memory runs out (before the program proper starts, at
// its start, in the scan, while a bulletin is written) the run ends at the
// error screen with "Out of memory", exit status 1, or it completes; it
// never aborts, and the terminal is always given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/fault_checks.h"
#include "harness/held_program.h"
#include "harness/program_run.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/sanitizer_build.h"
#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace {

// The program in a shell that first limits the memory it may map.
RunOptions limitedTo(long kilobytes, const std::string& directory) {
    RunOptions options = kudomaticIn(directory);
    options.program = "/bin/sh";
    options.args = {"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\"", KUDOMATIC_BINARY};
    return options;
}

// The smallest limit at which the system can load the program: below it the
// loader fails (status 127) before anything of the program runs. Whatever
// --version then does, an abort included, the program has started.
long smallestLoadableLimit() {
    long low = 1024, high = 1 << 20;  // in KiB; the program loads with 1 GiB
    while (high - low > 4) {
        long middle = (low + high) / 2;
        CommandResult result = runCommand("ulimit -v " + std::to_string(middle) + " && exec " +
                                          shellQuote(KUDOMATIC_BINARY) + " --version");
        (result.status != 127 ? high : low) = middle;
    }
    return high;
}

// Whether a run under this limit that ended by a signal was ended in the
// system's loader, before the program itself ever ran: some loaders (i386's)
// fault where a map fails instead of failing with status 127. The loader
// says where it hands over to the program when asked (LD_DEBUG).
bool endedInTheLoader(long kilobytes, const std::string& directory) {
    ScratchDir trace;
    CommandResult rerun = runCommand("cd " + shellQuote(directory) + " && ulimit -v " + std::to_string(kilobytes) +
                                     " && LD_DEBUG=files LD_DEBUG_OUTPUT=" + shellQuote(trace.file("ld")) + " exec " +
                                     shellQuote(KUDOMATIC_BINARY) + " </dev/null >/dev/null 2>&1");
    if (rerun.status <= 128) return false;
    std::string said;
    for (const std::string& name : fileNames(trace.path)) said += readFile(trace.file(name));
    return !said.empty() && said.find("transferring control: " KUDOMATIC_BINARY) == std::string::npos;
}

const std::vector<BoardUser> users = {{"ANN", "ROME", 20}, {"BOB", "OSLO", 30}};

// A run that reaches the error screen has its pause ended by a key, typed
// once the pause waits for keys (one typed before would be a key already
// waiting, which does not end it). Where that wait cannot be seen (no
// tracing), or the run ends first, nothing is typed and the run ends by itself.
void endThePauseOnceItWaits(ProgramRun& run) {
    if (tracingAllowed() && waitForTimedKeyWait(run, run.pid)) sendKeys(run, " ");
}

TEST(MemoryLimit, EveryShortageEndsAtTheErrorScreen) {
#ifdef KUDOMATIC_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory needs far more than any limit tried here";
#endif
    if (!emulatorOfPrograms().empty())
        GTEST_SKIP() << "run by " << emulatorOfPrograms() << ": ulimit -v would limit the emulator's own memory";
    long smallest = smallestLoadableLimit();
    ASSERT_LT(smallest, 1L << 20);
    // Page by page where the program is loaded and starts (its objects made
    // before main among it), coarse steps over the run.
    std::vector<long> limits;
    for (long extra = 0; extra < 256; extra += 4) limits.push_back(smallest + extra);
    for (long extra = 256; extra <= 4096; extra += 256) limits.push_back(smallest + extra);

    int outOfMemory = 0, completed = 0;
    constexpr size_t together = 16;  // each may wait out the error screen's pause where it cannot be watched
    for (size_t first = 0; first < limits.size(); first += together) {
        size_t count = std::min(together, limits.size() - first);
        std::vector<ScratchDir> boards(count);
        std::vector<ProgramRun> runs(count);
        for (size_t i = 0; i < count; ++i) {
            writeFile(boards[i].file("kudomat.cfg"), configBytes(BoardConfig{}));
            writeFile(boards[i].file("USERS.DAT"), userFileBytes(users));
            startProgram(runs[i], limitedTo(limits[first + i], boards[i].path));
        }
        for (size_t i = 0; i < count; ++i) {
            ProgramRun& run = runs[i];
            SCOPED_TRACE("ulimit -v " + std::to_string(limits[first + i]));
            endThePauseOnceItWaits(run);
            int status = waitForExit(run);
            if (status == 127 && hasText(run.screen, 0, 0, "error while loading shared libraries"))
                continue;  // the system could not load it here after all: the program never ran
            if (status > 128 && run.screen.received.empty() && endedInTheLoader(limits[first + i], boards[i].path))
                continue;  // the same, said by the loader's fault
            EXPECT_FALSE(hasText(run.screen, 0, 0, "terminate")) << screenText(run.screen);
            EXPECT_TRUE(status == 0 || status == 1) << status << "\n" << screenText(run.screen);
            if (status == 1) {
                ++outOfMemory;
                expectErrorScreen(run, "Out of memory");
            } else if (status == 0) {
                ++completed;
                EXPECT_TRUE(hasText(run.screen, 19, 32, "Creating ANSI screen.")) << screenText(run.screen);
                EXPECT_TRUE(fileExists(boards[i].file("BULLET8.ANS")));
            }
            expectTerminalGivenBack(run);
        }
    }
    EXPECT_GT(outOfMemory, 0) << "no limit was tight enough to matter";
    EXPECT_GT(completed, 0) << "no limit left room for the whole run";
}

}  // namespace
