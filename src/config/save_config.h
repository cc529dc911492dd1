#pragma once
// Writing kudomat.cfg from the setup answers (saveConfig, in config.h), and
// the check that setup makes before its first question.
#include <string>

#include "config/config.h"

// Raises RunFailure unless the file at path could be replaced by a new one
// written beside it: an existing file must be a regular file that is not
// read-only, and a file must be creatable in its directory. The checks hold
// for every user, root included, whom permissions would not stop.
void checkConfigReplaceable(const std::string& path);

// saveConfig to another path than kudomat.cfg in the current directory. The
// old file stays as it was until the new one is complete, then the new one
// takes its name (and its permission bits).
void saveConfigTo(const std::string& path, const SetupAnswers& answers);
