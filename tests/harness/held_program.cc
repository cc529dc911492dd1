#include "harness/held_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <elf.h>
#include <linux/capability.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// The text at an address of the program, up to its NUL (at most 4096 bytes).
std::string textAt(pid_t pid, unsigned long long address) {
    std::string text;
    char chunk[256];
    while (text.size() < 4096) {
        iovec local{chunk, sizeof chunk}, remote{reinterpret_cast<void*>(address + text.size()), sizeof chunk};
        ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n <= 0) {
            // The chunk may run into an unmapped page: try byte by byte.
            local.iov_len = remote.iov_len = 1;
            if (process_vm_readv(pid, &local, 1, &remote, 1, 0) != 1) break;
            n = 1;
        }
        const char* end = static_cast<const char*>(std::memchr(chunk, 0, size_t(n)));
        text.append(chunk, end ? size_t(end - chunk) : size_t(n));
        if (end) break;
    }
    return text;
}

std::string linkOf(const std::string& path) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// The paths a call names, for the kind of call asked about.
std::vector<std::string> pathsOf(pid_t pid, CallKind kind, const __ptrace_syscall_info& call) {
    const auto nr = long(call.entry.nr);
    const auto* args = call.entry.args;
    std::vector<std::string> paths;
    switch (kind) {
        case CallKind::opening:
#ifdef SYS_open  // not on arm64 or riscv64, which have the *at calls alone
            if (nr == SYS_open) paths.push_back(textAt(pid, args[0]));
#endif
            if (nr == SYS_openat) paths.push_back(textAt(pid, args[1]));
            break;
        case CallKind::reading:
            if (nr == SYS_read || nr == SYS_pread64 || nr == SYS_readv || nr == SYS_preadv)
                paths.push_back(linkOf("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(args[0])));
            break;
        case CallKind::writing:
            if (nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev || nr == SYS_pwritev)
                paths.push_back(linkOf("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(args[0])));
            break;
        case CallKind::renaming:
#ifdef SYS_rename
            if (nr == SYS_rename) paths.push_back(textAt(pid, args[0]));
#endif
#ifdef SYS_renameat
            if (nr == SYS_renameat) paths.push_back(textAt(pid, args[1]));
#endif
            if (nr == SYS_renameat2) paths.push_back(textAt(pid, args[1]));
            break;
        case CallKind::removing:
#ifdef SYS_unlink
            if (nr == SYS_unlink) paths.push_back(textAt(pid, args[0]));
#endif
            if (nr == SYS_unlinkat) paths.push_back(textAt(pid, args[1]));
            break;
    }
    return paths;
}

void noteEnd(ProgramRun& run, int status) {
    run.exited = true;
    run.exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    run.killedBySignal = WIFSIGNALED(status);
}

// The programs held now, and so traced: a further hold goes on from there.
std::set<pid_t> held;

// System-call stops told apart from signals; an exec is an event, not a SIGTRAP.
// A fork is followed: the run that root's program forks off is the one to hold.
constexpr long traceOptions = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC | PTRACE_O_TRACEFORK;

// While a hold steps the program, each stop of a traced process is told by
// SIGCHLD, which wakes the sleep at once rather than at the next look a
// millisecond later: a run of thousands of calls is held in a moment. The
// signal is blocked meanwhile, so that one sent between a look and the sleep
// waits for the sleep instead of being lost.
struct StopWake {
    sigset_t before{};
    struct sigaction actionBefore {};
    StopWake() {
        struct sigaction wake {};
        wake.sa_handler = [](int) {};
        sigemptyset(&wake.sa_mask);
        sigaction(SIGCHLD, &wake, &actionBefore);
        sigset_t childSignal;
        sigemptyset(&childSignal);
        sigaddset(&childSignal, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &childSignal, &before);
    }
    ~StopWake() {
        sigaction(SIGCHLD, &actionBefore, nullptr);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    StopWake(const StopWake&) = delete;
    StopWake& operator=(const StopWake&) = delete;
};

// Sleeps until a child stops or ends, the program writes, or a millisecond
// has passed; then reads what it wrote.
void sleepUntilStopOrOutput(ProgramRun& run, const StopWake& wake) {
    sigset_t childSignalOpen = wake.before;
    sigdelset(&childSignalOpen, SIGCHLD);
    pollfd ready{run.master.get(), POLLIN, 0};
    const timespec aMillisecond{0, 1000000};
    ppoll(&ready, run.outputEnded ? 0 : 1, &aMillisecond, &childSignalOpen);
    readWaitingOutput(run);
}

// Waits for the next stop of a traced process, reading the output meanwhile.
// Patient by the clock, not by the number of looks: a slow machine gets as long.
bool nextStop(ProgramRun& run, pid_t pid, int& status) {
    const StopWake wake;
    auto deadline = Clock::now() + std::chrono::milliseconds(patientMs);
    while (Clock::now() < deadline) {
        pid_t got = waitpid(pid, &status, __WALL | WNOHANG);
        if (got == pid) return WIFSTOPPED(status);
        if (got < 0) return false;
        sleepUntilStopOrOutput(run, wake);
    }
    errno = ETIMEDOUT;
    return false;
}

// Whether we trace the process now (a process id noted as held may be an
// old one's, reused after a test that failed while holding).
bool tracedByUs(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10)) == getpid();
    return false;
}

bool hold(ProgramRun& run, pid_t pid, const CallPoint& point, int timeoutMs) {
    bool stopped = held.erase(pid) > 0 && tracedByUs(pid);
    if (!stopped) {
        if (ptrace(PTRACE_SEIZE, pid, 0, traceOptions) != 0) {
            ADD_FAILURE() << "harness: cannot trace the program: " << std::strerror(errno);
            return false;
        }
        ptrace(PTRACE_INTERRUPT, pid, 0, 0);
    }
    const StopWake wake;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool inMatchingCall = false;
    int seen = 0;
    int deliver = 0;  // a signal that came meanwhile goes on to the program
    for (;;) {
        if (stopped && ptrace(PTRACE_SYSCALL, pid, 0, deliver) != 0) {
            ADD_FAILURE() << "harness: cannot step the program: " << std::strerror(errno);
            return false;
        }
        deliver = 0;
        int status = 0;
        pid_t got;
        // The program may be waiting for us to read what it wrote.
        while ((got = waitpid(pid, &status, __WALL | WNOHANG)) == 0) {
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "the program never made the call on " << point.pathPart << "; its screen:\n"
                              << screenText(run.screen);
                kill(pid, SIGKILL);
                if (waitpid(pid, &status, __WALL) == pid && pid == run.pid) noteEnd(run, status);
                return false;
            }
            sleepUntilStopOrOutput(run, wake);
        }
        if (got < 0) {
            ADD_FAILURE() << "harness: waitpid: " << std::strerror(errno);
            return false;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == run.pid) noteEnd(run, status);
            readOutputFor(run, 200);  // what it said last
            ADD_FAILURE() << "the program ended (wait status " << status << ") before the call on " << point.pathPart
                          << "; its screen:\n"
                          << screenText(run.screen);
            return false;
        }
        stopped = true;
        if (status >> 16 == PTRACE_EVENT_FORK) {
            // The run forked off starts held; the program that forked it goes on untraced.
            unsigned long child = 0;
            int childStatus = 0;
            if (ptrace(PTRACE_GETEVENTMSG, pid, 0, &child) != 0 ||
                waitpid(pid_t(child), &childStatus, __WALL) != pid_t(child) || ptrace(PTRACE_DETACH, pid, 0, 0) != 0) {
                ADD_FAILURE() << "harness: cannot follow the program into its child: " << std::strerror(errno);
                return false;
            }
            pid = pid_t(child);
            run.heldPid = pid;
            continue;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // The first interruption, or a signal on its way to the program.
            if (status >> 16 == 0) deliver = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info call{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) <= 0) continue;
        if (call.op == PTRACE_SYSCALL_INFO_ENTRY) {
            inMatchingCall = false;
            for (const std::string& path : pathsOf(pid, point.kind, call))
                if (path.find(point.pathPart) != std::string::npos) inMatchingCall = true;
        } else if (call.op == PTRACE_SYSCALL_INFO_EXIT && inMatchingCall) {
            inMatchingCall = false;
            if (++seen == point.occurrence) {
                held.insert(pid);
                return true;
            }
        }
    }
}

}  // namespace

bool tracingAllowed() {
    static const bool allowed = [] {
        pid_t child = fork();
        if (child == 0) {
            pause();
            _exit(0);
        }
        bool seized = ptrace(PTRACE_SEIZE, child, 0, PTRACE_O_EXITKILL) == 0;
        kill(child, SIGKILL);
        waitpid(child, nullptr, __WALL);
        return seized;
    }();
    return allowed;
}

bool tracingOtherUsersAllowed() {
    if (!tracingAllowed()) return false;
    if (geteuid() != 0) return true;  // a test that is not root holds only its own runs
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("CapEff:")) return (std::stoull(line.substr(7), nullptr, 16) >> CAP_SYS_PTRACE) & 1;
    return false;
}

pid_t heldProcess(const ProgramRun& run) { return run.heldPid > 0 ? run.heldPid : run.pid; }

bool holdAt(ProgramRun& run, const CallPoint& point, int timeoutMs) {
    return hold(run, heldProcess(run), point, timeoutMs);
}

bool holdProcessAt(ProgramRun& run, pid_t pid, const CallPoint& point, int timeoutMs) {
    return hold(run, pid, point, timeoutMs);
}

bool holdNow(ProgramRun& run) {
    int status = 0;
    const pid_t pid = heldProcess(run);
    if (ptrace(PTRACE_SEIZE, pid, 0, traceOptions) != 0 || ptrace(PTRACE_INTERRUPT, pid, 0, 0) != 0 ||
        !nextStop(run, pid, status)) {
        ADD_FAILURE() << "harness: cannot hold the program: " << std::strerror(errno);
        return false;
    }
    held.insert(pid);
    return true;
}

bool startHeld(ProgramRun& run, const RunOptions& options) {
    // A shell that stops itself before it becomes the program: traced from its first step.
    RunOptions wrapped = options;
    wrapped.program = "/bin/sh";
    wrapped.args = {"-c", "kill -STOP $$ && exec \"$0\" \"$@\"", options.program};
    wrapped.args.insert(wrapped.args.end(), options.args.begin(), options.args.end());
    startProgram(run, wrapped);
    auto deadline = Clock::now() + std::chrono::milliseconds(patientMs);
    while (!isStopped(run.pid)) {
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "harness: the program never stopped at its start";
            return false;
        }
        readOutputFor(run, 1);
    }
    int status = 0;
    if (ptrace(PTRACE_SEIZE, run.pid, 0, traceOptions) != 0) {
        ADD_FAILURE() << "harness: cannot trace the program: " << std::strerror(errno);
        return false;
    }
    kill(run.pid, SIGCONT);
    // The continuing is reported as a signal on its way; from there it is held.
    if (!nextStop(run, run.pid, status)) {
        ADD_FAILURE() << "harness: the program did not go on from its start";
        return false;
    }
    held.insert(run.pid);
    return true;
}

void releaseProgram(ProgramRun& run, int signal) { releaseProcess(heldProcess(run), signal); }

void releaseProcess(pid_t pid, int signal) {
    held.erase(pid);
    // Sent while held, the signal is the first thing the program meets.
    if (signal != 0) kill(pid, signal);
    if (ptrace(PTRACE_DETACH, pid, 0, 0) != 0)
        ADD_FAILURE() << "harness: cannot let the program go: " << std::strerror(errno);
}

// The registers as the system hands them to a debugger (NT_PRSTATUS), and
// the one that says where the next instruction is.
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
using Registers = user_regs_struct;
#elif defined(__s390x__)
using Registers = _user_regs_struct;
#endif

bool faultAtNextStep([[maybe_unused]] ProgramRun& run) {
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__s390x__)
    Registers registers{};
    iovec all{&registers, sizeof registers};
    if (ptrace(PTRACE_GETREGSET, heldProcess(run), NT_PRSTATUS, &all) != 0) {
        ADD_FAILURE() << "harness: cannot read the program's registers: " << std::strerror(errno);
        return false;
    }
#if defined(__x86_64__)
    registers.rip = 0;
#elif defined(__i386__)
    registers.eip = 0;
#elif defined(__aarch64__)
    registers.pc = 0;
#else
    registers.psw.addr = 0;
#endif
    // Set back as many bytes as the system gave (it says so in all.iov_len).
    if (ptrace(PTRACE_SETREGSET, heldProcess(run), NT_PRSTATUS, &all) != 0) {
        ADD_FAILURE() << "harness: cannot set the program's registers: " << std::strerror(errno);
        return false;
    }
    return true;
#else
    ADD_FAILURE() << "harness: no fault can be made on this processor";
    return false;
#endif
}

std::vector<std::string> openFilesOf(pid_t pid) {
    std::vector<std::string> files;
    std::string directory = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(directory.c_str());
    if (!dir) return files;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string target = linkOf(directory + "/" + entry->d_name);
        if (!target.empty() && target[0] == '/') files.push_back(target);
    }
    closedir(dir);
    return files;
}

int openFlagsOf(pid_t pid, const std::string& path) {
    std::string directory = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(directory.c_str());
    if (!dir) return -1;
    int flags = -1;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || linkOf(directory + "/" + entry->d_name) != path) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
        for (std::string line; std::getline(info, line);)
            if (line.rfind("flags:", 0) == 0) flags = int(std::stol(line.substr(6), nullptr, 8));
    }
    closedir(dir);
    return flags;
}

bool holdsAnyLock(pid_t pid) {
    // "1: POSIX  ADVISORY  READ 1234 fd:01:5678 0 EOF": the fifth word is the holder.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, type, mode, access, holder;
        words >> number >> type;
        if (type == "->") words >> type;  // a waiting lock
        words >> mode >> access >> holder;
        if (holder == std::to_string(pid)) return true;
    }
    return false;
}

bool holdsLockOn(pid_t pid, const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return false;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the sixth word ends in the inode.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, type, mode, access, holder, file;
        words >> number >> type;
        if (type == "->") words >> type;
        words >> mode >> access >> holder >> file;
        size_t colon = file.rfind(':');
        if (holder == std::to_string(pid) && colon != std::string::npos &&
            file.substr(colon + 1) == std::to_string(status.st_ino))
            return true;
    }
    return false;
}

bool isStopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t end = line.rfind(')');  // the name may hold blanks
    return end != std::string::npos && end + 2 < line.size() && (line[end + 2] == 'T' || line[end + 2] == 't');
}

namespace {

// The system call the process is blocked in, with its arguments: /proc's
// "number arg1 arg2 ..." ("running" when it is in none).
std::vector<long long> blockedCallOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::vector<long long> words;
    for (std::string word; file >> word;) {
        if (words.empty() && word == "running") return {};
        words.push_back(static_cast<long long>(std::stoull(word, nullptr, 0)));
    }
    return words;
}

// In poll or ppoll of at least one descriptor, with or without a time limit.
bool inKeyboardWait(pid_t pid, bool timeLimited) {
    std::vector<long long> call = blockedCallOf(pid);
    if (call.size() < 4 || call[2] < 1) return false;
    if (call[0] == SYS_ppoll) return (call[3] != 0) == timeLimited;  // the time-out's address, or none
#ifdef SYS_ppoll_time64                                              // 32-bit systems with 64-bit times
    if (call[0] == SYS_ppoll_time64) return (call[3] != 0) == timeLimited;
#endif
#ifdef SYS_poll
    if (call[0] == SYS_poll) return (int(call[3]) >= 0) == timeLimited;
#endif
    return false;
}

bool waitForKeyboardWait(ProgramRun& run, pid_t pid, bool timeLimited, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!inKeyboardWait(pid, timeLimited)) {
        if (!stillRunning(run) || Clock::now() >= deadline) return false;
        readOutputFor(run, 2);
    }
    return true;
}

}  // namespace

bool waitForKeyWait(ProgramRun& run, int timeoutMs) {
    return waitForKeyboardWait(run, heldProcess(run), false, timeoutMs);
}

bool waitForTimedKeyWait(ProgramRun& run, pid_t pid, int timeoutMs) {
    return waitForKeyboardWait(run, pid, true, timeoutMs);
}

pid_t onlyChildOf(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = -1, other = -1;
    children >> child >> other;
    return other == -1 ? child : -1;
}
