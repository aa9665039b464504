// What the Direct3D side asks of the roof, in one record: the monitor
// rectangle the full-screen code keeps (left, top, width, height), read and
// written back when the adapter is chosen, and the roof's request that the
// next frame re-create the device. Only the program's wiring
// (app/engine_wiring.cpp) fills it; an empty entry is the safe default: the
// renderer keeps its own rectangle and nobody asks for a re-creation.
#pragma once
#include <cstdint>

struct GpuHost {
  // Copies the kept rectangle into rect; false when there is none to read.
  bool (*readMonitorRect)(int32_t rect[4]);
  void (*keepMonitorRect)(const int32_t rect[4]);
  // True once for each request; taking it clears it.
  bool (*takeDeviceResetRequest)();
};
extern GpuHost g_GpuHost;
