// Millisecond clock and sleep: timeGetTime/Sleep in the program, a clock that
// tests can drive in the native build.
#pragma once
#include <cstdint>

uint32_t ClockMs();
void SleepMs(uint32_t ms);

// Native build only: when set, ClockMs returns *g_TestClock and SleepMs
// advances it instead of sleeping.
extern uint32_t* g_TestClock;
// Sleeps for real whatever the test clock: a wait for another thread (the
// sound thread's done flags) is not script time.
void SleepRealMs(uint32_t ms);
