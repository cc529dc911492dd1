/*
 * Turns run options into the same run under another uid and gid, with setpriv as the program and
 * the original one moved into its arguments. Where that user cannot execute the program, a copy
 * under /tmp takes its place; copies are kept by path, so later calls share one.
 */
#include "harness/other_user.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The copies made for other users, each in a directory of its own that
// anyone may search, removed when the test ends.
struct ReachableCopies {
    std::map<std::string, std::string> copyOf;  // the program's path, its copy's
    std::vector<std::string> directories;
    ~ReachableCopies() {
        std::error_code ignored;
        for (const std::string& directory : directories) fs::remove_all(directory, ignored);
    }
};

std::string reachableCopy(const std::string& program) {
    static ReachableCopies copies;
    auto known = copies.copyOf.find(program);
    if (known != copies.copyOf.end()) return known->second;
    char name[] = "/tmp/kudomatic-program-XXXXXX";
    // mkdtemp makes the directory with mode 0700, which would shut the other user out again.
    if (mkdtemp(name) == nullptr || ::chmod(name, 0755) != 0) return program;
    // Noted before the copying, so that a failed copy's directory is removed too.
    copies.directories.push_back(name);
    // The same name, as the process list shows it.
    std::string copy = std::string(name) + "/" + fs::path(program).filename().string();
    std::error_code error;
    fs::copy_file(program, copy, error);
    if (error || ::chmod(copy.c_str(), 0755) != 0) return program;
    copies.copyOf[program] = copy;
    return copy;
}

}  // namespace

std::string programTheUserMayRun(const std::string& program, uid_t uid, gid_t gid) {
    if (asUser(uid, gid, [&] { return ::access(program.c_str(), X_OK) == 0; })) return program;
    return reachableCopy(program);
}

RunOptions runAs(RunOptions options, uid_t uid, gid_t gid) {
    options.program = programTheUserMayRun(options.program, uid, gid);
    // With uid 1000 and gid 100 the run becomes setpriv --reuid=1000 --regid=100 --clear-groups,
    // the program, then its own arguments. The path is copied here, before the next statement
    // overwrites it.
    options.args.insert(options.args.begin(), {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                               "--clear-groups", options.program});
    options.program = "/usr/bin/setpriv";
    return options;
}

RunOptions runAs(RunOptions options, const SystemUser& user) { return runAs(std::move(options), user.uid, user.gid); }
