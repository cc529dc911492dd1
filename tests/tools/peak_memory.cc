// kudo-peak-memory FILE PROGRAM [ARG...]: runs the program as its child, on
// the same terminal and descriptors, then writes the child's peak resident
// memory in KiB to FILE and ends as the child ended. The tests' own process
// is far larger than the program; a child of this small one starts small, so
// the figure is the program's own.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kudo-peak-memory FILE PROGRAM [ARG...]\n");
        return 2;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return 125;
    if (FILE* out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
