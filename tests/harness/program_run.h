#pragma once
// One start of a program in a pseudo-terminal, as a user at an xterm would
// start it: keys go in through the terminal, the screen is read back through
// a terminal emulator (see terminal_screen.h), standard input and output can
// be redirected as a shell would. Failures of the harness itself and waits
// that run out on the program's end are reported as test failures.
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "harness/terminal_screen.h"
#include "support/patience.h"

enum class Input { terminal, nullDevice, pipe };  // pipe: written with sendKeys, ended with closeInput
enum class Output {
    terminal,
    file,
    closedPipe
};  // file: read with redirectedOutput
    // closedPipe: a pipe nobody reads, its reading end closed

struct RunOptions {
    std::string program = KUDOMATIC_BINARY;
    std::vector<std::string> args;
    std::string directory;  // the program's working directory; empty: ours
    int rows = 25, columns = 80;
    Input input = Input::terminal;
    Output output = Output::terminal;
    std::string outputPath;                     // Output::file at this path (made or emptied) instead of a scratch file
    Output errors = Output::terminal;           // standard error: the terminal, or a file read with redirectedErrors
    std::string errorsPath;                     // Output::file at this path (made or emptied) instead of a scratch file
    std::vector<std::string> extraEnvironment;  // "NAME=value", over TERM=xterm-256color, LANG=C.UTF-8, PATH
    std::string earlierOutput;  // already on the terminal when the program starts; not counted as its output
};

struct ProgramRun {
    pid_t pid = -1;
    pid_t heldPid = -1;  // the process a hold followed into: the run that root's program forked off, or -1
    // Closed in the reverse of this order, after the destructor has killed a
    // program still running: the pidfd, our end of the pseudo-terminal, the
    // input pipe, the output files.
    kudomatic::Descriptor errorFile;   // the program's standard error (errors = Output::file)
    kudomatic::Descriptor outputFile;  // its standard output (Output::file)
    kudomatic::Descriptor inputPipe;   // our end of the program's standard input (Input::pipe)
    kudomatic::Descriptor master;      // our end of the pseudo-terminal
    kudomatic::Descriptor pidfd;       // readable once it has ended; none where the kernel has no pidfd_open
    TerminalScreen screen;
    bool outputEnded = false;  // every holder of the terminal's far end has closed it
    bool exited = false;
    int exitStatus = -1;          // the exit code, or 128 + the signal that ended it
    bool killedBySignal = false;  // ended by a signal's default action, not by an exit
    termios modesBefore{};        // the terminal's modes as the program found them
    termios modesAfter{};         // and as it left them (read once it has ended)

    ProgramRun() = default;
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun();  // kills a program still running, then its descriptors close
};

// Kudomatic started in the given working directory with the given arguments.
RunOptions kudomaticIn(const std::string& directory, std::vector<std::string> args = {});

// The modes of a fresh xterm: cooked input with echo and signals, CR to NL
// on input, NL to CR NL on output, UTF-8.
termios freshTerminalModes();

void startProgram(ProgramRun& run, const RunOptions& options);

// Types bytes on the terminal, or with Input::pipe writes them to the pipe.
void sendKeys(ProgramRun& run, std::string_view bytes);
// Ends the program's standard input (Input::pipe).
void closeInput(ProgramRun& run);

// Each wait reads the program's output into the screen until its condition
// holds (true), or the time runs out or the output ends without it (false).
// Row or column 0 means any. A state that one batch of output both makes
// and overdraws is never seen: replay screen.received with piecesAtEscapes.
bool waitForText(ProgramRun& run, int row, int column, std::string_view text, int timeoutMs = patientMs);
bool waitForCursor(ProgramRun& run, int row, int column, int timeoutMs = patientMs);
bool waitForCursorVisible(ProgramRun& run, bool visible, int timeoutMs = patientMs);
// Until the terminal's modes differ from modesBefore: the program has taken over the keyboard.
bool waitForModesChanged(ProgramRun& run, int timeoutMs = patientMs);
// Until the program sleeps waiting for a key (in a read or poll of the
// terminal, which sleeps only when nothing is left to read): true; false once
// it has exited or the time runs out.
bool waitForInputSleep(ProgramRun& run, int timeoutMs = patientMs);
// Types the keys, then waits until the program has read every one of them
// and sleeps waiting for more: true; false once it has exited or the time
// runs out. The keys read are counted in the bytes the program has read, so
// it must read nothing else meanwhile (as at a question).
bool typeAndWaitUntilRead(ProgramRun& run, std::string_view keys, int timeoutMs = patientMs);
// Reads whatever the program sends during the given time.
void readOutputFor(ProgramRun& run, int ms);
// Reads whatever output waits now, without sleeping.
void readWaitingOutput(ProgramRun& run);

// Reads output until it ends and the program has exited; returns exitStatus.
// On time-out the program is killed, the test fails and -1 is returned.
int waitForExit(ProgramRun& run, int timeoutMs = patientMs);

// Reads the output of every run until each has exited and closed the
// terminal, or the time runs out: for cases that each wait out a pause no
// key can end, run side by side in one test. Then waitForExit gives each
// run's status at once.
void waitForAllToEnd(const std::vector<ProgramRun*>& runs, int timeoutMs = patientMs);

// Presses the key again and again, a moment apart, until the program ends:
// for a wait that first empties the keyboard buffer. Returns waitForExit.
int pressKeyUntilExit(ProgramRun& run, std::string_view key, int timeoutMs = patientMs);

// Whether the program has not exited yet; reads no output.
bool stillRunning(ProgramRun& run);

// Total bytes that reached the terminal from its far end: the program's
// output and the echo of typed keys.
size_t bytesFromProgram(const ProgramRun& run);
// Every byte the program wrote to its redirected standard output.
std::string redirectedOutput(const ProgramRun& run);
// Every byte it wrote to its redirected standard error.
std::string redirectedErrors(const ProgramRun& run);

// The terminal's modes now, read through our end of the pair.
termios currentModes(const ProgramRun& run);
// Modes as readable text, so that two sets compare with a useful message.
std::string modesText(const termios& modes);

// Resizes the terminal as a window would: the emulator, the pair's size, SIGWINCH.
void resize(ProgramRun& run, int rows, int columns);
void sendSignal(ProgramRun& run, int signal);

// The emulator that runs the programs this test starts (qemu-user through
// binfmt_misc, when the tests were built for another processor), or empty
// when they run natively. Under one, /proc shows the emulator's own system
// calls (by the host's numbers) and ulimit -v limits the emulator's memory,
// not the program's: the tests that look at those skip, naming it.
std::string emulatorOfPrograms();
