#pragma once
// The signal that asked the run to end (SIGTERM, a hang-up, a CPU limit…),
// noted by its handler and looked at wherever the run may stop short, so
// that the run unwinds as a failure does and then ends by that signal. Here
// at the bottom, so that every layer may look, not only the console's.
//
// The first signal noted counts; noting is safe in a signal handler.

namespace kudomatic {

void noteEndSignal(int signalNumber);

// The signal noted, 0 while none came.
int endSignalNoted();

// Raises EndRequest once a signal asked the run to end.
void checkEndSignal();

}  // namespace kudomatic
