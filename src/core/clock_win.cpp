#include "core/clock.h"
#include <windows.h>
#include <mmsystem.h>

uint32_t* g_TestClock = nullptr;

uint32_t ClockMs() { return g_TestClock ? *g_TestClock : timeGetTime(); }
void SleepMs(uint32_t ms) {
  if (g_TestClock) { *g_TestClock += ms; return; }
  Sleep(ms);
}
void SleepRealMs(uint32_t ms) { Sleep(ms); }
