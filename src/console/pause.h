#pragma once
#include "console/console.h"

// The wait in ticks of the PC clock (18.2 a second) for a number of seconds:
// 18 a second plus seconds / 5 rounded (a remainder of 3 or 4 rounds up).
long pauseTicks(int seconds);

// Waits the given seconds or until a key is pressed, whichever comes first.
// The key is left waiting for whatever reads the keyboard next; keys already
// waiting when the pause begins do not end it.
void pause(Console& console, int seconds);
