/*
 * Backs the system clock with timeGetTime and the sleep with Sleep.
 */
#include "core/clock.h"
#include <windows.h>
#include <mmsystem.h>

uint32_t SystemClockMs() { return timeGetTime(); }
void SystemSleepMs(uint32_t ms) { Sleep(ms); }
