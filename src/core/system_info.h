// What the operating system tells about the machine at the moment of asking:
// the memory status and the local date and time with its milliseconds.
#pragma once
#include <cstdint>

struct MemoryStatus {
  uint64_t totalPhysical;
  uint64_t availablePhysical;
  uint32_t loadPercent;
};
void ReadMemoryStatus(MemoryStatus* out);

// Local time as the scripts see it: year, month, day, day of week (0 Sunday),
// hour, minute, second, milliseconds.
void ReadLocalTime(uint16_t out[8]);
