/*
 * Reads memory through Linux sysinfo and the time through the C library's clock calls, converting
 * both to the units of the header.
 */
#include "core/system_info.h"
#include <sys/sysinfo.h>
#include <time.h>

void ReadMemoryStatus(MemoryStatus* out) {
  struct sysinfo si = {};
  sysinfo(&si);
  out->totalPhysical = (uint64_t)si.totalram * si.mem_unit;
  out->availablePhysical = (uint64_t)si.freeram * si.mem_unit;
  // With 2 GiB free of 8 this gives 100 - 25 = 75; a total of 0, which the zeroed si leaves if
  // sysinfo fails, must not be a divisor.
  out->loadPercent = out->totalPhysical
                         ? (uint32_t)(100 - out->availablePhysical * 100 / out->totalPhysical)
                         : 0;
}

void ReadLocalTime(uint16_t out[8]) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  struct tm t;
  localtime_r(&secs, &t);
  // struct tm counts years from 1900 and months from 0.
  const uint16_t fields[8] = {(uint16_t)(t.tm_year + 1900), (uint16_t)(t.tm_mon + 1), (uint16_t)t.tm_mday,
                              (uint16_t)t.tm_wday,          (uint16_t)t.tm_hour,      (uint16_t)t.tm_min,
                              (uint16_t)t.tm_sec,           (uint16_t)(ts.tv_nsec / 1000000)};
  for (int i = 0; i < 8; ++i) out[i] = fields[i];
}
