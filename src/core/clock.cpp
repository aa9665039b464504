#include "core/clock.h"

// The one place the driven clock of the tests is looked at; the system's
// clock and sleep stay free of it.
uint32_t* g_TestClock = nullptr;

uint32_t ClockMs() { return g_TestClock ? *g_TestClock : SystemClockMs(); }

void SleepMs(uint32_t ms) {
  if (g_TestClock) {
    *g_TestClock += ms;
    return;
  }
  SystemSleepMs(ms);
}
