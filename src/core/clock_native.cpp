#include "core/clock.h"
#include <time.h>

// <chrono> cannot be used in this tree: its C++20 "µs" suffix has no code
// page 932 form, so the Shift-JIS build of the header fails.
uint32_t SystemClockMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

void SystemSleepMs(uint32_t ms) {
  timespec ts{(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}
