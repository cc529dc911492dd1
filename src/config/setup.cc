#include "config/setup.h"

void runSetup(Console&) {}
