#pragma once
#include "console/console.h"

// The setup questionnaire: ten questions, then a new kudomat.cfg.
void runSetup(Console& console);
