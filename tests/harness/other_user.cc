#include "harness/other_user.h"

#include <string>

RunOptions runAs(RunOptions options, const SystemUser& user) {
    options.args.insert(options.args.begin(),
                        {"--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid), "--clear-groups",
                         options.program});
    options.program = "/usr/bin/setpriv";
    return options;
}
