#pragma once
// How long a test waits for what it is owed before it calls it a hang.

// Waits long enough for anything a healthy program does, short of a hang.
constexpr int patientMs = 15000;
