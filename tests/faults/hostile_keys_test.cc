// Any bytes at all from the keyboard: broken escape sequences, stray UTF-8,
// every control byte, Enter at random. Setup neither crashes nor hangs, and
// whatever it writes as kudomat.cfg is a file the bulletin run loads.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "harness/fault_checks.h"
#include "harness/program_run.h"
#include "harness/setup_session.h"
#include "harness/terminal_screen.h"
#include "support/bulletin_board.h"
#include "support/scratch_dir.h"

namespace {

// The same bytes on every run: a plain linear congruential generator.
std::string randomKeys(uint32_t seed, size_t count) {
    std::string keys;
    while (keys.size() < count) {
        seed = seed * 1664525u + 1013904223u;
        char byte = static_cast<char>(seed >> 24);
        if (byte == '\x03') continue;  // Ctrl+C ends the run; it comes last
        // Ctrl+Z between two answers suspends the run and hands the terminal
        // back for a moment, in which the keys still coming are the terminal's
        // own (Ctrl+\ would quit); as a character it is refused in texts, a case
        // of the setup questionnaire's own tests.
        if (byte == '\x1a') continue;
        keys += byte;
    }
    return keys;
}

// Keys are typed only while setup waits for them in its line input, every
// key typed before read: out of it (between two questions, once setup has
// ended and handed the terminal back) Ctrl+\ or Ctrl+Z typed at random would
// be signals from the terminal.
bool readsLineInput(ProgramRun& run) { return (currentModes(run).c_lflag & ISIG) == 0; }

// Where the keys typed at one go end: after the next key that may end the
// line (CR, or the M of the keypad's Enter, ESC O M), so that every key
// before it reaches the terminal while setup still reads; at most 500.
size_t endOfTyping(const std::string& keys, size_t at) {
    size_t limit = std::min(at + 500, keys.size());
    size_t lineEnd = keys.find_first_of("\rM", at);
    return lineEnd < limit ? lineEnd + 1 : limit;
}

TEST(HostileKeys, AnyBytesTypedIntoSetup) {
    if (!emulatorOfPrograms().empty())
        GTEST_SKIP() << "run by " << emulatorOfPrograms()
                     << ": /proc/PID/syscall shows its system calls, so no wait for a key can be seen";
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ScratchDir board;
        ProgramRun run;
        startSetup(run, board.path);
        ASSERT_TRUE(waitForQuestion(run, 1));
        std::string keys = randomKeys(seed, 20000);
        // Setup waits at its first question: a harness that cannot see that wait fails here, at once.
        ASSERT_TRUE(waitForInputSleep(run)) << "setup never waited for a key:\n" << screenText(run.screen);
        bool reading = readsLineInput(run);
        for (size_t at = 0; reading && at < keys.size();) {
            size_t end = endOfTyping(keys, at);
            reading = typeAndWaitUntilRead(run, keys.substr(at, end - at)) && readsLineInput(run);
            at = end;
        }
        if (reading) sendKeys(run, "\x03");
        int status = pressKeyUntilExit(run, " ");
        EXPECT_TRUE(status == 0 || status == 130) << status << "\n" << screenText(run.screen);
        expectTerminalGivenBack(run);
        if (!fileExists(board.file("kudomat.cfg"))) continue;

        // What setup wrote loads: the run gets past the configuration.
        ProgramRun bulletinRun;
        startProgram(bulletinRun, kudomaticIn(board.path));
        waitForText(bulletinRun, 13, 18, "ERROR:");  // if it fails: the key once its pause can take it
        int bulletinStatus = pressKeyUntilExit(bulletinRun, " ");
        EXPECT_TRUE(bulletinStatus == 0 || bulletinStatus == 1) << bulletinStatus;
        std::string cause = rowText(bulletinRun.screen, 15);
        for (const char* unread : {"of kudomat.cfg:", "kudomat.cfg ends", "kudomat.cfg holds", "kudomat.cfg's"})
            EXPECT_EQ(cause.find(unread), std::string::npos) << "kudomat.cfg did not load: " << cause;
    }
}

}  // namespace
