// Millisecond clock and sleep: timeGetTime/Sleep in the program, a clock that
// tests can drive.
#pragma once
#include <cstdint>

uint32_t ClockMs();
void SleepMs(uint32_t ms);

// When set (by a test), ClockMs returns *g_TestClock and SleepMs advances
// it instead of sleeping.
extern uint32_t* g_TestClock;

// The system's own clock and sleep (clock_win.cpp, clock_native.cpp),
// whatever the test clock: a wait for another thread (the sound thread's
// done flags) is not script time.
uint32_t SystemClockMs();
void SystemSleepMs(uint32_t ms);
