#pragma once
#include "console/console.h"

namespace kudomatic {

// Waits the given seconds or until a key is pressed, whichever comes first:
// as long as the PC clock's ticks (18.2 a second) of those seconds. The key
// is left waiting for whatever reads the keyboard next; keys already waiting
// when the pause begins do not end it. Seconds of 0 or less, or of 131072 or
// more, wait for a key alone.
void pause(Console& console, int seconds);

}  // namespace kudomatic
