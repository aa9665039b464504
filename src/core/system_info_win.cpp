/*
 * Answers both questions from Win32, copying the fields into the header's types.
 */
#include "core/system_info.h"
#include <windows.h>

void ReadMemoryStatus(MemoryStatus* out) {
  MEMORYSTATUS ms = {};
  ms.dwLength = sizeof ms;
  GlobalMemoryStatus(&ms);
  out->totalPhysical = ms.dwTotalPhys;
  out->availablePhysical = ms.dwAvailPhys;
  out->loadPercent = ms.dwMemoryLoad;
}

void ReadLocalTime(uint16_t out[8]) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  // Listed by name because SYSTEMTIME stores the day of week before the day, the reverse of the
  // order in out.
  const uint16_t fields[8] = {st.wYear, st.wMonth, st.wDay, st.wDayOfWeek,
                              st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
  for (int i = 0; i < 8; ++i) out[i] = fields[i];
}
